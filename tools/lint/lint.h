// SPDX-License-Identifier: ISC
// The linter for board descriptions: it reads a file as the library does and
// gives each finding, as data, to a sink. What is done with the findings (the
// command's text, JSON, SARIF and GitHub formats, a binding's reply) is the
// sink's business: nothing here writes output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules.h"
#include "scan.h"

namespace vostrel {
struct board_paths;
}

namespace tool {

struct check_options {
	bool strict = false;        // warnings fail too
	std::uint64_t excluded = 0; // rules left out: bit N for rule N (see rules.h)
	tool::profile profile = tool::profile::library;
	// The installed files to check: NULL for the library's own paths (a
	// binding gives the files it reads, which are its own choice).
	const vostrel::board_paths *installed = nullptr;
};

// A way to mend a finding: the text that replaces its span.
struct fix {
	const char *description;
	const char *text;
};

// One finding. Its texts are valid only while the sink's take() runs.
struct finding {
	rule_id rule;
	level lvl;
	int file;          // the file's number, as the sink's file() was told
	span at;           // line 0: the file as a whole, or no place known
	const char *path;  // the JSON path; "" for the file or document as a whole; a
			   // run of entries as "ports[64..299]"
	std::size_t count; // entries it stands for: a run of neighbours is one finding
	const char *message;
	const fix *mend;   // NULL when there is none
};

// A finding's texts kept past take(): copies of its path, message, and its
// fix's description and text (NULL where it has none), in that order, in one
// block that starts with the path's copy, released with free(copies[0]).
// False, nothing allocated, without memory.
bool copy_texts(const finding &f, char *copies[4]) VOSTREL_TOOLS_NAME(copy_texts);

// Where the findings go. file() names each file before its findings (file
// numbers count from 0, in the order checked); take() gets each finding
// once, in the order the linter finds them (a file's text before its
// document; use the position to order them as the file does).
struct finding_sink {
	void (*file)(void *context, int file, const char *name);
	void (*take)(void *context, const finding &f);
	void *context;
};

// A file to check: what to open, and the name to show for it.
struct lint_file {
	const char *path;
	const char *shown;
};

// The statuses of a run, as the command exits with them.
enum lint_status : int {
	LINT_CLEAN = 0,       // no finding at the failing level
	LINT_FINDINGS = 1,    // errors, or warnings when strict
	LINT_UNREADABLE = 3,  // a file cannot be read at all
};

// Checks each of count files, each as the library would read it in place of
// its primary file, or, when count is 0, the files the profile's readers
// read: the library's two and which of them it would use, or OpenWrt's one
// (/etc/board.json). Every finding goes to out. Returns the run's status.
int lint(const lint_file *files, int count, const check_options &opt, const finding_sink &out)
	VOSTREL_TOOLS_NAME(lint);

} // namespace tool
