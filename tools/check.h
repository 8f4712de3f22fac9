// SPDX-License-Identifier: ISC
// `vostrel check`: what its files share. The findings of a run (check_findings.cpp:
// collected, collapsed, ordered and written in every format), the rules of
// the board format (check_rules.cpp) and the driver over files
// (check.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli.h"
#include "internal.h"
#include "rules.h"
#include "scan.h"

namespace tool {

// A way to mend a finding: the text that replaces its span.
struct fix {
	const char *description;
	const char *text;
};

struct finding {
	rule_id rule;
	int file;          // index into the run's file names
	span at;
	unsigned long seq; // the order in which it was found
	char *path;
	char *message;
	char *fix_text;      // NULL when there is no fix
	char *fix_what;      // what the fix does
	std::size_t count;   // entries it stands for: a run of neighbours collapses into one
	std::size_t prefix;  // the length of path before its last index, or its length
	long first, last;    // that index for the first and last entry, -1 for none
	std::size_t key_len; // the length of message without its hint
	level lvl() const { return rules[static_cast<int>(rule)].lvl; }
};

struct check_run {
	finding *items = nullptr;
	std::size_t count = 0, capacity = 0;
	const char *files[64];
	int file_count = 0;
	int status = EXIT_YES;
	check_options options;
	bool stdin_seen = false; // standard input is checked once

	check_run() = default;
	~check_run();
	check_run(const check_run &) = delete;
	check_run &operator=(const check_run &) = delete;
};

// A message may end in a hint that names the entry ("write {"name": "lan1"}
// for "lan1""), after this separator: neighbours are compared without it,
// and a run of them keeps the first one's.
constexpr char hint_mark = '\x1f';

// Adds a finding, or widens the one before when this is its next neighbour:
// the same file, rule and message at the next index of the same list. A rule
// the run excludes adds nothing.
void add_finding(check_run &run, rule_id rule, int file, const char *path, const span &at,
		 const char *text, const fix *mend = nullptr);

// Orders the findings of each file by position and sets the run's status.
void finish_run(check_run &run);

enum class output_format { text, json, sarif, github };

void write_text(FILE *f, const check_run &run);
void write_json(json_writer &w, const check_run &run);
void write_sarif(FILE *f, const check_run &run);
void write_github(FILE *f, const check_run &run);
void list_rules(FILE *f);

// --- The rules over a document.

// Checks the blob of one document. index gives the positions in the text
// (NULL: none); rejected says what a missing or mistyped required section
// leads to; ended_early, when set, where the text's document ends before
// its end (what follows is ignored).
void check_document(check_run &run, int file, const position_index *index, const char *rejected,
		    const span *ended_early, const blob_attr *doc);

// The serial vocabulary the rules hold lists against, set up once a run.
void set_up_rules();

} // namespace tool
