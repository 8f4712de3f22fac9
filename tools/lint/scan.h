// SPDX-License-Identifier: ISC
// Reading a board file's own text: json-c keeps no positions, so check finds
// them here, with what json-c accepts and strict JSON parsers do not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules.h"

namespace tool {

// A place in a file's text: line and column from 1, 0 when unknown. An end
// is the place just after the last character.
struct span {
	unsigned long line = 0, column = 0, end_line = 0, end_column = 0;
};


// Where the values of a document are in its text, by their JSON path as
// check writes it (see put_path_name): from the start of a member's key, or
// of an element, to the end of its value. Paths are kept as 64-bit hashes.
class position_index {
public:
	position_index() = default;
	~position_index();
	position_index(const position_index &) = delete;
	position_index &operator=(const position_index &) = delete;

	void clear();
	// Records that path starts at line:column. A later position of the
	// same path replaces an earlier one: json-c keeps the later value.
	void insert(const char *path, std::size_t len, unsigned long line, unsigned long column);
	// Records where the value at path ends.
	void set_end(const char *path, std::size_t len, unsigned long line, unsigned long column);
	bool find(const char *path, std::size_t len, span *at) const;

private:
	// The path's 64-bit hash in two halves, the low one first: it places
	// the entry (nonzero; 0 marks a free slot).
	struct entry {
		std::uint32_t hash, high;
		std::uint32_t line, column, end_line, end_column;
	};
	bool grow();
	entry *probe(std::uint64_t h) const;
	entry *slot(const char *path, std::size_t len) const;
	entry *slots_ = nullptr;
	std::size_t capacity_ = 0, used_ = 0;
	bool full_ = false;
};

// What the text scan reports besides positions: report(context, ...).
struct scan_sink {
	void (*report)(void *context, rule_id rule, const char *path, const span &at,
		       const char *message);
	void *context;
	// The longest key of the text (as json-c keeps it) and where it starts.
	std::size_t longest_key = 0;
	unsigned long longest_line = 0, longest_column = 0;
	// Where the document ends when data follows it (line 0: it does not).
	span ended_early;
	// Where the scan could not follow the text (expected NULL: it could),
	// why, as a phrase that says what belongs there, and the path of the
	// value it was in.
	struct {
		const char *expected;
		unsigned long line, column;
		char path[1024];
	} stop;
};

// Reads text as json-c's parser reads it and records where each value is in
// index; reports what strict JSON parsers reject (comments, commas before a
// closing bracket, single quotes, NaN and such words), data after the
// document (which json-c ignores) and every repeated key (keys compared as
// json-c keeps them: decoded, cut at the first NUL). Columns count
// characters (UTF-8 code points). It stops quietly where it cannot follow
// the text: json-c's own verdict on the file stands either way. text[len]
// must be a NUL.
void scan_json(const char *text, std::size_t len, position_index &index, scan_sink &sink);

} // namespace tool
