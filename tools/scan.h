// Reading a board file's own text: json-c keeps no positions, so check finds
// them here, with what json-c accepts and strict JSON parsers do not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tool {

enum class level { error, warning, note };

// Where the values of a document start in its text, by their JSON path as
// check writes it (see put_path_name). Paths are kept as 64-bit hashes.
class position_index {
public:
	position_index() = default;
	~position_index();
	position_index(const position_index &) = delete;
	position_index &operator=(const position_index &) = delete;

	void clear();
	// Records path at line:column. A later position of the same path
	// replaces an earlier one: json-c keeps the later value.
	void insert(const char *path, std::size_t len, unsigned long line, unsigned long column);
	bool find(const char *path, std::size_t len, unsigned long *line, unsigned long *column) const;

private:
	struct entry {
		std::uint64_t hash;
		std::uint32_t line, column;
	};
	bool grow();
	entry *slots_ = nullptr;
	std::size_t capacity_ = 0, used_ = 0;
	bool full_ = false;
};

// What the text scan reports besides positions: report(context, ...).
struct scan_sink {
	void (*report)(void *context, level lvl, const char *path, unsigned long line,
		       unsigned long column, const char *message);
	void *context;
	// The longest key of the text (decoded length) and where it starts.
	std::size_t longest_key = 0;
	unsigned long longest_line = 0, longest_column = 0;
};

// Reads text as json-c's parser reads it and records where each value
// starts in index; reports what strict JSON parsers reject (comments, commas
// before a closing bracket, data after the document, single quotes, NaN and
// such words) and every repeated key (keys compared as json-c keeps them:
// decoded, cut at the first NUL). It stops quietly where it cannot follow the
// text: json-c's own verdict on the file stands either way. text[len] must
// be a NUL.
void scan_json(const char *text, std::size_t len, position_index &index, scan_sink &sink);

} // namespace tool
