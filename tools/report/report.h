// SPDX-License-Identifier: ISC
// The findings of `vostrel check` as the command reports them: every finding
// of a run kept and put in file order, then written as text, JSON, SARIF or
// GitHub workflow commands.
#pragma once

#include <cstddef>
#include <cstdio>

#include "json_out.h"
#include "lint/lint.h"

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

// One finding of a report, with texts of its own.
struct reported {
	rule_id rule;
	level lvl;
	int file;
	span at;
	unsigned long seq; // the order in which it was found
	std::size_t count;
	char *path;    // the block that holds the texts: freed alone
	char *message;
	char *fix_text; // NULL when there is no fix
	char *fix_what;
};

// Every finding of a run, and the names of its files.
struct report {
	reported *items = nullptr;
	std::size_t count = 0, capacity = 0;
	const char *files[64];
	int file_count = 0;

	report() = default;
	~report();
	report(const report &) = delete;
	report &operator=(const report &) = delete;

	// The sink that fills this report. File names must outlive it.
	finding_sink sink();
	// Orders the findings of each file by position, as compilers print
	// them; those of the file as a whole first.
	void sort();
};

void write_text(FILE *f, const report &r);
void write_json(json_writer &w, const report &r);
// version: the tool's, for the log's driver.
void write_sarif(FILE *f, const report &r, const char *version);
void write_github(FILE *f, const report &r);

// Every rule with its level, profiles and summary, one a line.
void list_rules(FILE *f);

// Checks each of paths (count of them, or the library's two files when count
// is 0) and writes the findings to f as one JSON array, as --format json
// does. Returns the run's status.
int check_json(FILE *f, const char *const *paths, int count, const check_options &opt);

#pragma GCC visibility pop

} // namespace tool
