// The text of a board file, read the way json-c's parser reads it, for what
// json-c does not keep: where each value starts, which keys repeat, and what
// it accepts that strict JSON parsers reject.

#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "cli.h"

namespace tool {

// --- Positions by path.

namespace {

std::uint64_t hash_path(const char *path, std::size_t len)
{
	std::uint64_t h = 14695981039346656037ull; // FNV-1a
	for (std::size_t i = 0; i < len; i++) {
		h ^= static_cast<unsigned char>(path[i]);
		h *= 1099511628211ull;
	}
	return h | 1; // 0 marks a free slot
}

// Enough for every value of any board the library can hold as a blob twice
// over; past it the positions of later values are not kept (findings there
// fall back to an enclosing value's position).
constexpr std::size_t max_capacity = std::size_t{1} << 21;

} // namespace

position_index::~position_index()
{
	std::free(slots_);
}

void position_index::clear()
{
	std::free(slots_);
	slots_ = nullptr;
	capacity_ = used_ = 0;
	full_ = false;
}

bool position_index::grow()
{
	const std::size_t capacity = capacity_ ? capacity_ * 2 : 1024;
	if (capacity > max_capacity)
		return false;
	auto *slots = static_cast<entry *>(std::calloc(capacity, sizeof(entry)));
	if (!slots)
		return false;
	for (std::size_t i = 0; i < capacity_; i++) {
		if (!slots_[i].hash)
			continue;
		std::size_t at = slots_[i].hash & (capacity - 1);
		while (slots[at].hash)
			at = (at + 1) & (capacity - 1);
		slots[at] = slots_[i];
	}
	std::free(slots_);
	slots_ = slots;
	capacity_ = capacity;
	return true;
}

bool position_index::insert(const char *path, std::size_t len, unsigned long line,
			    unsigned long column, unsigned long object, unsigned long *old_line,
			    unsigned long *old_column)
{
	if (full_)
		return false;
	if ((used_ + 1) * 2 > capacity_ && !grow()) {
		full_ = true;
		return false;
	}
	const std::uint64_t h = hash_path(path, len);
	std::size_t at = h & (capacity_ - 1);
	while (slots_[at].hash && slots_[at].hash != h)
		at = (at + 1) & (capacity_ - 1);
	entry &e = slots_[at];
	const bool repeated = e.hash == h && e.object == static_cast<std::uint32_t>(object);
	if (repeated) {
		*old_line = e.line;
		*old_column = e.column;
	}
	if (!e.hash)
		used_++;
	e = entry{h, static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column),
		  static_cast<std::uint32_t>(object)};
	return repeated;
}

bool position_index::find(const char *path, std::size_t len, unsigned long *line,
			  unsigned long *column) const
{
	if (!capacity_)
		return false;
	const std::uint64_t h = hash_path(path, len);
	for (std::size_t at = h & (capacity_ - 1); slots_[at].hash; at = (at + 1) & (capacity_ - 1)) {
		if (slots_[at].hash == h) {
			*line = slots_[at].line;
			*column = slots_[at].column;
			return true;
		}
	}
	return false;
}

// --- The scan.

namespace {

constexpr int max_depth = 200;

struct scanner {
	const char *text;
	std::size_t len;
	std::size_t pos = 0;
	unsigned long line = 1;
	std::size_t line_start = 0;
	position_index &index;
	scan_sink &out;
	char path[1024];
	std::size_t path_len = 0;
	bool path_cut = false; // the current path did not fit: nothing below it is indexed
	unsigned long objects = 0;
	bool failed = false;

	unsigned long column_at(std::size_t at) const { return at - line_start + 1; }

	void note(level lvl, std::size_t at, const char *message)
	{
		// A position before at on the same line is all a scan that has
		// moved on can give; the callers pass the start of what they report.
		out.report(out.context, lvl, path, line_of(at), column_of(at), message);
	}

	// Lines and columns of an earlier position, counted back from here.
	unsigned long line_of(std::size_t at) const
	{
		unsigned long l = line;
		for (std::size_t i = pos; i > at; i--)
			if (text[i - 1] == '\n')
				l--;
		return l;
	}
	unsigned long column_of(std::size_t at) const
	{
		std::size_t start = at;
		while (start > 0 && text[start - 1] != '\n')
			start--;
		return at - start + 1;
	}

	void advance()
	{
		if (text[pos] == '\n') {
			line++;
			line_start = pos + 1;
		}
		pos++;
	}

	// White space and comments; each comment is a note.
	void skip_space()
	{
		while (pos < len) {
			const char c = text[pos];
			if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
				advance();
			} else if (c == '/' && pos + 1 < len && (text[pos + 1] == '/' || text[pos + 1] == '*')) {
				const unsigned long l = line, col = column_at(pos);
				const bool block = text[pos + 1] == '*';
				advance();
				advance();
				if (block) {
					while (pos + 1 < len && !(text[pos] == '*' && text[pos + 1] == '/'))
						advance();
					if (pos + 1 >= len) {
						failed = true;
						return;
					}
					advance();
					advance();
				} else {
					while (pos < len && text[pos] != '\n')
						advance();
				}
				out.report(out.context, level::note, path, l, col,
					   "a comment: json-c skips it, strict JSON parsers (jq, Python, most editors) reject the file");
			} else {
				return;
			}
		}
	}

	bool at_end() { return pos >= len; }

	// A string in double or single quotes, decoded into buf (cut at n - 1
	// bytes, *cut set); *length is the whole decoded length.
	bool string(char *buf, std::size_t n, std::size_t *length, bool *cut)
	{
		const char quote = text[pos];
		if (quote == '\'')
			note(level::note, pos,
			     "a string in single quotes: json-c reads it, strict JSON parsers reject the file");
		advance();
		std::size_t out_len = 0;
		*cut = false;
		auto put = [&](unsigned char c) {
			if (buf && out_len + 1 < n)
				buf[out_len] = static_cast<char>(c);
			else
				*cut = true;
			out_len++;
		};
		while (pos < len && text[pos] != quote) {
			char c = text[pos];
			if (c != '\\') {
				put(static_cast<unsigned char>(c));
				advance();
				continue;
			}
			advance();
			if (pos >= len)
				break;
			c = text[pos];
			advance();
			switch (c) {
			case 'b': put('\b'); break;
			case 'f': put('\f'); break;
			case 'n': put('\n'); break;
			case 'r': put('\r'); break;
			case 't': put('\t'); break;
			case 'u': {
				unsigned long cp = 0;
				if (!hex4(&cp))
					return false;
				if (cp >= 0xD800 && cp < 0xDC00 && pos + 1 < len && text[pos] == '\\' &&
				    text[pos + 1] == 'u') {
					const std::size_t back = pos;
					advance();
					advance();
					unsigned long lo = 0;
					if (hex4(&lo) && lo >= 0xDC00 && lo < 0xE000)
						cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
					else
						pos = back;
				}
				if (cp < 0x80) {
					put(static_cast<unsigned char>(cp));
				} else if (cp < 0x800) {
					put(static_cast<unsigned char>(0xC0 | cp >> 6));
					put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
				} else if (cp < 0x10000) {
					put(static_cast<unsigned char>(0xE0 | cp >> 12));
					put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
					put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
				} else {
					put(static_cast<unsigned char>(0xF0 | cp >> 18));
					put(static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F)));
					put(static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F)));
					put(static_cast<unsigned char>(0x80 | (cp & 0x3F)));
				}
				break;
			}
			default: put(static_cast<unsigned char>(c)); break;
			}
		}
		if (pos >= len)
			return false;
		advance();
		if (buf && n)
			buf[out_len < n ? out_len : n - 1] = '\0';
		*length = out_len;
		return true;
	}

	bool hex4(unsigned long *cp)
	{
		for (int i = 0; i < 4; i++) {
			if (pos >= len)
				return false;
			const char c = text[pos];
			int v;
			if (c >= '0' && c <= '9')
				v = c - '0';
			else if (c >= 'a' && c <= 'f')
				v = c - 'a' + 10;
			else if (c >= 'A' && c <= 'F')
				v = c - 'A' + 10;
			else
				return false;
			*cp = *cp << 4 | static_cast<unsigned long>(v);
			advance();
		}
		return true;
	}

	// A number or a bare word (true, false, null and json-c's extras).
	bool scalar()
	{
		const std::size_t start = pos;
		while (pos < len) {
			const char c = text[pos];
			const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
					  (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
			if (!word)
				break;
			advance();
		}
		const std::size_t n = pos - start;
		if (n == 0)
			return false;
		const char *w = text + start;
		auto is = [&](const char *s) { return std::strlen(s) == n && std::memcmp(w, s, n) == 0; };
		if (is("true") || is("false") || is("null"))
			return true;
		const char *magnitude = w[0] == '-' ? w + 1 : w;
		const std::size_t mlen = n - static_cast<std::size_t>(magnitude - w);
		if ((mlen == 3 && strncasecmp(magnitude, "nan", 3) == 0) ||
		    (mlen == 8 && strncasecmp(magnitude, "infinity", 8) == 0)) {
			note(level::note, start,
			     "NaN or Infinity is no JSON: json-c reads it, strict JSON parsers reject the file");
			return true;
		}
		if (w[0] == '-' || (w[0] >= '0' && w[0] <= '9')) {
			const char *digits = w[0] == '-' ? w + 1 : w;
			if (digits < w + n && digits[0] == '0' && digits + 1 < w + n && digits[1] >= '0' &&
			    digits[1] <= '9')
				note(level::note, start,
				     "a number with a leading zero: json-c reads it, strict JSON parsers reject the file");
			return true;
		}
		note(level::note, start,
		     "a word that is no JSON literal (true, false and null are written in lower case): "
		     "json-c reads it, strict JSON parsers reject the file");
		return true;
	}

	void value(int depth)
	{
		skip_space();
		if (failed || at_end() || depth > max_depth) {
			failed = true;
			return;
		}
		const char c = text[pos];
		if (c == '{') {
			object(depth);
		} else if (c == '[') {
			array(depth);
		} else if (c == '"' || c == '\'') {
			std::size_t n;
			bool cut;
			if (!string(nullptr, 0, &n, &cut))
				failed = true;
		} else if (!scalar()) {
			failed = true;
		}
	}

	void comma_before_close(std::size_t comma)
	{
		note(level::note, comma,
		     "a comma before a closing } or ]: json-c accepts it, strict JSON parsers reject the file");
	}

	// At the top of a container's loop, after the comma (its position, 0
	// for none) that followed the last member: true when the container ends
	// here, its closing byte read, or the text breaks off (failed is set,
	// also for two members without a comma between them); false when a
	// member follows.
	bool container_ends(char close, std::size_t comma, bool first)
	{
		skip_space();
		if (failed || at_end()) {
			failed = true;
			return true;
		}
		if (text[pos] == close) {
			if (comma)
				comma_before_close(comma);
			advance();
			return true;
		}
		if (!first && !comma) {
			failed = true;
			return true;
		}
		return false;
	}

	// After a member's value: the container's own path back, and the
	// position of the comma that follows, if any (else 0). false when the
	// value failed.
	bool after_member(std::size_t base, bool base_cut, std::size_t &comma)
	{
		path_len = base;
		path[base] = '\0';
		path_cut = base_cut;
		if (failed)
			return false;
		comma = 0;
		skip_space();
		if (!at_end() && text[pos] == ',') {
			comma = pos;
			advance();
		}
		return true;
	}

	void object(int depth)
	{
		const unsigned long id = ++objects;
		advance(); // {
		const std::size_t base = path_len;
		const bool base_cut = path_cut;
		std::size_t comma = 0;
		bool any = false;
		for (;;) {
			if (container_ends('}', comma, !any))
				return;
			if (text[pos] != '"' && text[pos] != '\'') {
				failed = true;
				return;
			}
			const unsigned long key_line = line, key_column = column_at(pos);
			char key[512];
			std::size_t key_len;
			bool key_cut;
			if (!string(key, sizeof(key), &key_len, &key_cut)) {
				failed = true;
				return;
			}
			if (key_len > out.longest_key) {
				out.longest_key = key_len;
				out.longest_line = key_line;
				out.longest_column = key_column;
			}
			// The member's path: the container's and this key.
			sink s{nullptr, path, sizeof(path), base, false};
			if (!key_cut && std::memchr(key, '\0', key_len) == nullptr)
				put_path_name(s, key, base == 0);
			else
				s.cut = true;
			path_len = s.len;
			path_cut = base_cut || s.cut;
			if (!path_cut) {
				unsigned long old_line, old_column;
				if (index.insert(path, path_len, key_line, key_column, id, &old_line, &old_column)) {
					char message[160];
					std::snprintf(message, sizeof(message),
						      "repeats the key of line %lu, column %lu: json-c keeps only "
						      "this later value, the earlier one is ignored",
						      old_line, old_column);
					out.report(out.context, level::warning, path, key_line, key_column, message);
				}
			}
			skip_space();
			if (failed || at_end() || text[pos] != ':') {
				failed = true;
				return;
			}
			advance();
			value(depth + 1);
			if (!after_member(base, base_cut, comma))
				return;
			any = true;
		}
	}

	void array(int depth)
	{
		const unsigned long id = ++objects;
		advance(); // [
		const std::size_t base = path_len;
		const bool base_cut = path_cut;
		std::size_t comma = 0;
		std::size_t i = 0;
		for (;;) {
			if (container_ends(']', comma, i == 0))
				return;
			sink s{nullptr, path, sizeof(path), base, false};
			put_path_index(s, i);
			path_len = s.len;
			path_cut = base_cut || s.cut;
			if (!path_cut) {
				unsigned long ol, oc;
				index.insert(path, path_len, line, column_at(pos), id, &ol, &oc);
			}
			value(depth + 1);
			if (!after_member(base, base_cut, comma))
				return;
			i++;
		}
	}
};

} // namespace

void scan_json(const char *text, std::size_t len, position_index &index, scan_sink &out)
{
	index.clear();
	scanner s{text, len, 0, 1, 0, index, out, {}, 0, false, 0, false};
	s.path[0] = '\0';
	s.skip_space();
	if (s.failed || s.at_end() || text[s.pos] != '{')
		return;
	unsigned long ol, oc;
	index.insert("", 0, s.line, s.column_at(s.pos), 0, &ol, &oc);
	s.value(0);
	if (s.failed)
		return;
	s.skip_space();
	if (!s.failed && !s.at_end())
		s.note(level::note, s.pos,
		       "data after the end of the document: json-c ignores it, strict JSON parsers reject the file");
}

} // namespace tool
