// The findings of check, for other code that reports them (the rpcd plugin).
#pragma once

#include <cstdio>

#include "json_out.h"

namespace tool {

struct check_options {
	bool strict = false; // warnings fail too
};

// Checks each file of paths (count of them; "-" is standard input), or the
// library's two files when count is 0, and writes every finding as one JSON
// array to w: objects {"file", "line", "column", "level", "path", "message",
// "count"}; line and column are omitted when unknown, count is the number of
// entries a collapsed finding stands for. Returns the exit status of check:
// 0, 1 (errors, or warnings when strict), 3 (a file cannot be read at all).
int check_json(json_writer &w, const char *const *paths, int count, const check_options &opt);
// The same, as one document ending in a newline, to f.
int check_json(FILE *f, const char *const *paths, int count, const check_options &opt);

} // namespace tool
