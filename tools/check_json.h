// SPDX-License-Identifier: ISC
// The findings of check, for other code that reports them (the bindings).
#pragma once

#include <cstdint>
#include <cstdio>

#include "json_out.h"
#include "rules.h"

namespace tool {

struct check_options {
	bool strict = false;      // warnings fail too
	std::uint64_t excluded = 0; // rules left out: bit N for rule N (see rules.h)
	tool::profile profile = tool::profile::library;
};

// Checks each file of paths (count of them; "-" is standard input), or the
// library's two files when count is 0, and writes every finding as one JSON
// array to w: objects {"file", "line", "column", "end_line", "end_column",
// "level", "rule", "path", "message", "count", "fix"}; the positions are
// omitted when unknown (columns count characters, the end is just after the
// last one), count is the number of entries a collapsed finding stands for,
// fix ({"description", "text"}: the text that replaces the span) is there
// only where there is one. Returns the exit status of check:
// 0, 1 (errors, or warnings when strict), 3 (a file cannot be read at all).
int check_json(json_writer &w, const char *const *paths, int count, const check_options &opt);
// The same, as one document ending in a newline, to f.
int check_json(FILE *f, const char *const *paths, int count, const check_options &opt);

} // namespace tool
