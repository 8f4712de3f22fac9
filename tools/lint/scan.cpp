// SPDX-License-Identifier: ISC
// The text of a board file, read the way json-c's parser reads it, for what
// json-c does not keep: where each value is, which keys repeat, and what it
// accepts that strict JSON parsers reject.

#include <cstdlib>
#include <cstring>

#include <strings.h>

#include "output.h"
#include "json_escape.h"
#include "scan.h"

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

// The first 32 bits of an entry of an open-addressed table: the hash that
// places it, nonzero (0 marks a free slot).
std::uint32_t placing_hash(const unsigned char *entry)
{
	std::uint32_t h;
	std::memcpy(&h, entry, sizeof(h));
	return h;
}

// Doubles an open-addressed table of entries of size bytes, each starting
// with its placing hash, placing each again; false, the table as it was,
// past max_capacity or without memory. Both tables of the scan grow so.
bool grow_table(void *&table, std::size_t &capacity, std::size_t size)
{
	const std::size_t grown = capacity ? capacity * 2 : 1024;
	if (grown > max_capacity)
		return false;
	auto *fresh = static_cast<unsigned char *>(std::calloc(grown, size));
	if (!fresh)
		return false;
	const auto *old = static_cast<const unsigned char *>(table);
	for (std::size_t i = 0; i < capacity; i++) {
		const unsigned char *e = old + i * size;
		const std::uint32_t h = placing_hash(e);
		if (!h)
			continue;
		std::size_t at = h & (grown - 1);
		while (placing_hash(fresh + at * size))
			at = (at + 1) & (grown - 1);
		std::memcpy(fresh + at * size, e, size);
	}
	std::free(table);
	table = fresh;
	capacity = grown;
	return true;
}

template <class Entry> bool grow_slots(Entry *&slots, std::size_t &capacity)
{
	void *table = slots;
	const bool grown = grow_table(table, capacity, sizeof(Entry));
	slots = static_cast<Entry *>(table);
	return grown;
}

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
	return grow_slots(slots_, capacity_);
}

void position_index::insert(const char *path, std::size_t len, unsigned long line,
			    unsigned long column)
{
	if (full_)
		return;
	if ((used_ + 1) * 2 > capacity_ && !grow()) {
		full_ = true;
		return;
	}
	const std::uint64_t h = hash_path(path, len);
	entry &e = *probe(h);
	if (!e.hash)
		used_++;
	e = entry{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(h >> 32),
		  static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(column), 0, 0};
}

// The slot of a path's hash h: its entry, or the free slot where it belongs.
position_index::entry *position_index::probe(std::uint64_t h) const
{
	const auto low = static_cast<std::uint32_t>(h), high = static_cast<std::uint32_t>(h >> 32);
	std::size_t at = low & (capacity_ - 1);
	while (slots_[at].hash && !(slots_[at].hash == low && slots_[at].high == high))
		at = (at + 1) & (capacity_ - 1);
	return &slots_[at];
}

position_index::entry *position_index::slot(const char *path, std::size_t len) const
{
	if (!capacity_)
		return nullptr;
	entry *e = probe(hash_path(path, len));
	return e->hash ? e : nullptr;
}

void position_index::set_end(const char *path, std::size_t len, unsigned long line,
			     unsigned long column)
{
	if (entry *e = slot(path, len)) {
		e->end_line = static_cast<std::uint32_t>(line);
		e->end_column = static_cast<std::uint32_t>(column);
	}
}

bool position_index::find(const char *path, std::size_t len, span *at) const
{
	const entry *e = slot(path, len);
	if (!e)
		return false;
	*at = span{e->line, e->column, e->end_line, e->end_column};
	return true;
}

// --- Keys of each object, for repeats.

namespace {

// Makes room for need bytes after the used ones of buf, doubling its size
// cap (from first); false without memory, buf as it was.
bool make_room(char *&buf, std::size_t &cap, std::size_t used, std::size_t need, std::size_t first)
{
	if (cap - used >= need)
		return true;
	std::size_t grown = cap ? cap : first;
	while (grown - used < need)
		grown *= 2;
	auto *bytes = static_cast<char *>(std::realloc(buf, grown));
	if (!bytes)
		return false;
	buf = bytes;
	cap = grown;
	return true;
}

using vostrel::json_escape;
using vostrel::put_utf8;
using vostrel::read_json_escape;

// The keys met in each object of the text, compared as json-c compares them:
// by their decoded bytes, cut at the first NUL. The hash only finds the
// candidates.
class key_set {
public:
	key_set() = default;
	~key_set()
	{
		std::free(slots_);
		std::free(bytes_);
	}
	key_set(const key_set &) = delete;
	key_set &operator=(const key_set &) = delete;

	// Records key for object at line:column. True when object already had
	// it; *old_line and *old_column then receive where, and the later
	// position replaces it (json-c keeps the later value). False as well
	// once the set is full: nothing is reported rather than a wrong repeat.
	bool add(unsigned long object, const char *key, std::size_t len, unsigned long line,
		 unsigned long column, unsigned long *old_line, unsigned long *old_column)
	{
		if (full_)
			return false;
		if ((used_ + 1) * 2 > capacity_ && !grow()) {
			full_ = true;
			return false;
		}
		const std::uint32_t h = hash(object, key, len);
		std::size_t at = h & (capacity_ - 1);
		for (; slots_[at].hash; at = (at + 1) & (capacity_ - 1)) {
			entry &e = slots_[at];
			if (e.hash == h && e.object == static_cast<std::uint32_t>(object) && e.len == len &&
			    std::memcmp(bytes_ + e.at, key, len) == 0) {
				*old_line = e.line;
				*old_column = e.column;
				e.line = line;
				e.column = column;
				return true;
			}
		}
		if (len > UINT32_MAX || bytes_len_ + len > UINT32_MAX || !keep(key, len)) {
			full_ = true;
			return false;
		}
		slots_[at] = entry{h, static_cast<std::uint32_t>(object), static_cast<std::uint32_t>(line),
				   static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(bytes_len_ - len),
				   static_cast<std::uint32_t>(len)};
		used_++;
		return false;
	}

private:
	// 24 bytes: a board holds keys by the ten thousand, and this table
	// holds every one of them while the text is read. The hash only finds
	// candidates (the bytes decide), so 32 bits of it do; positions and
	// lengths fit 32 bits (larger files are refused before the scan).
	struct entry {
		std::uint32_t hash;
		std::uint32_t object, line, column;
		std::uint32_t at, len; // the key's bytes in bytes_
	};

	static std::uint32_t hash(unsigned long object, const char *key, std::size_t len)
	{
		std::uint32_t h = 2166136261u ^ static_cast<std::uint32_t>(object); // FNV-1a
		h *= 16777619u;
		for (std::size_t i = 0; i < len; i++) {
			h ^= static_cast<unsigned char>(key[i]);
			h *= 16777619u;
		}
		return h | 1; // 0 marks a free slot
	}

	bool grow()
	{
		return grow_slots(slots_, capacity_);
	}

	bool keep(const char *key, std::size_t len)
	{
		if (!make_room(bytes_, bytes_cap_, bytes_len_, len, 4096))
			return false;
		std::memcpy(bytes_ + bytes_len_, key, len);
		bytes_len_ += len;
		return true;
	}

	entry *slots_ = nullptr;
	std::size_t capacity_ = 0, used_ = 0;
	char *bytes_ = nullptr;
	std::size_t bytes_len_ = 0, bytes_cap_ = 0;
	bool full_ = false;
};

// --- The scan.

constexpr int max_depth = 200;

// A place in the text, as it is reported.
struct mark {
	unsigned long line, column;
};

struct scanner {
	const char *text; // ends in a NUL at len
	std::size_t len;
	position_index &index;
	scan_sink &out;
	std::size_t pos = 0;
	unsigned long line = 1, column = 1; // of pos, counted as the scan moves
	key_set keys;
	// The last string decoded with keep, cut at its first NUL (as json-c
	// keeps a key) and NUL-terminated; key_len its length.
	char *key = nullptr;
	std::size_t key_len = 0, key_cap = 0;
	bool key_lost = false; // it could not be kept whole
	char path[1024];
	std::size_t path_len = 0;
	bool path_cut = false; // the current path did not fit: nothing below it is indexed
	unsigned long objects = 0;
	bool failed = false;
	mark closed{0, 0}; // the last closing bracket read

	scanner(const char *t, std::size_t n, position_index &i, scan_sink &o)
		: text(t), len(n), index(i), out(o)
	{
		path[0] = '\0';
	}
	~scanner() { std::free(key); }
	scanner(const scanner &) = delete;
	scanner &operator=(const scanner &) = delete;

	mark here() const { return mark{line, column}; }

	// The scan cannot go on here: why (what it expected), and the path of
	// the value it was in, for the syntax error that json-c reports.
	void stop(const char *expected)
	{
		failed = true;
		if (out.stop.expected)
			return;
		out.stop.expected = expected;
		out.stop.line = line;
		out.stop.column = column;
		static_assert(sizeof(out.stop.path) == sizeof(path), "the path fits");
		std::memcpy(out.stop.path, path_cut ? "" : path, path_cut ? 1 : path_len + 1);
	}

	// A finding from start to here.
	void note(rule_id rule, mark start, const char *message)
	{
		out.report(out.context, rule, path, span{start.line, start.column, line, column}, message);
	}

	// A note on what json-c reads and strict JSON parsers do not: what it
	// is, and that verdict.
	void lenient(rule_id rule, mark start, const char *what)
	{
		char message[160];
		std::snprintf(message, sizeof(message), "%s: json-c reads it, strict JSON parsers reject the file", what);
		note(rule, start, message);
	}

	// Columns count characters: every byte but UTF-8's continuation bytes
	// starts one.
	void advance()
	{
		const unsigned char c = static_cast<unsigned char>(text[pos++]);
		if (c == '\n') {
			line++;
			column = 1;
		} else if ((c & 0xc0) != 0x80) {
			column++;
		}
	}

	// White space and comments; each comment is a note.
	void skip_space()
	{
		while (pos < len) {
			const char c = text[pos];
			if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
				advance();
			} else if (c == '/' && pos + 1 < len && (text[pos + 1] == '/' || text[pos + 1] == '*')) {
				const mark start = here();
				const bool block = text[pos + 1] == '*';
				advance();
				advance();
				if (block) {
					while (pos + 1 < len && !(text[pos] == '*' && text[pos + 1] == '/'))
						advance();
					if (pos + 1 >= len) {
						stop("the comment has no */ to end it");
						return;
					}
					advance();
					advance();
				} else {
					while (pos < len && text[pos] != '\n')
						advance();
				}
				note(rule_id::comment, start,
				     "a comment: json-c skips it, strict JSON parsers (jq, Python, most editors) reject the file");
			} else {
				return;
			}
		}
	}

	bool at_end() { return pos >= len; }

	// Adds bytes to key, up to the first NUL of the string.
	void keep_bytes(const char *bytes, std::size_t n, bool &cut_at_nul)
	{
		if (cut_at_nul || key_lost)
			return;
		const void *nul = std::memchr(bytes, '\0', n);
		if (nul) {
			n = static_cast<std::size_t>(static_cast<const char *>(nul) - bytes);
			cut_at_nul = true;
		}
		if (!make_room(key, key_cap, key_len, n + 1, 256)) {
			key_lost = true;
			return;
		}
		std::memcpy(key + key_len, bytes, n);
		key_len += n;
		key[key_len] = '\0';
	}

	// A string in double or single quotes, decoded as json-c decodes it;
	// with keep, its bytes are kept in key. False where json-c fails on it.
	bool string(bool keep)
	{
		const char quote = text[pos];
		const mark start = here();
		advance();
		key_len = 0;
		key_lost = false;
		bool cut_at_nul = false;
		bool nul = false; // a \u0000 in it
		if (keep)
			keep_bytes("", 0, cut_at_nul);
		while (pos < len && text[pos] != quote) {
			if (text[pos] != '\\') {
				const std::size_t start = pos;
				while (pos < len && text[pos] != quote && text[pos] != '\\')
					advance();
				if (keep)
					keep_bytes(text + start, pos - start, cut_at_nul);
				continue;
			}
			const json_escape e = read_json_escape(reinterpret_cast<const unsigned char *>(text) + pos);
			if (e.kind == json_escape::invalid)
				return false;
			for (std::size_t i = 0; i < e.used; i++)
				advance();
			nul = nul || (e.kind != json_escape::byte && e.value == 0);
			if (!keep)
				continue;
			char bytes[4];
			std::size_t n = 1;
			if (e.kind == json_escape::byte)
				bytes[0] = static_cast<char>(e.value);
			else
				n = put_utf8(e.value, bytes);
			keep_bytes(bytes, n, cut_at_nul);
		}
		if (pos >= len)
			return false;
		advance();
		if (quote == '\'')
			lenient(rule_id::single_quote, start, "a string in single quotes");
		if (nul && keep)
			note(rule_id::nul_text, start,
			     "a key holds a NUL (\\u0000): json-c and the library keep only what comes before it");
		else if (nul)
			note(rule_id::nul_text, start,
			     "the text holds a NUL (\\u0000): the library's texts end there, and what follows "
			     "it is lost");
		return true;
	}

	// A number or a bare word (true, false, null and json-c's extras), with
	// the note for what strict JSON parsers reject.
	bool scalar()
	{
		const std::size_t start = pos;
		const mark at = here();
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
		if (is_word(w, n, "true") || is_word(w, n, "false") || is_word(w, n, "null"))
			return true;
		const bool minus = w[0] == '-';
		const char *digits = w + minus;
		const std::size_t rest = n - minus;
		rule_id rule = rule_id::bare_word;
		const char *what = "a word that is no JSON literal (true, false and null are written in lower case)";
		if ((rest == 3 && strncasecmp(digits, "nan", 3) == 0) ||
		    (rest == 8 && strncasecmp(digits, "infinity", 8) == 0)) {
			rule = rule_id::non_finite_number;
			what = "NaN or Infinity is no JSON";
		} else if (minus || (w[0] >= '0' && w[0] <= '9')) {
			if (!(rest > 1 && digits[0] == '0' && digits[1] >= '0' && digits[1] <= '9'))
				return true;
			rule = rule_id::leading_zero;
			what = "a number with a leading zero";
		}
		lenient(rule, at, what);
		return true;
	}

	static bool is_word(const char *w, std::size_t n, const char *word)
	{
		return std::strlen(word) == n && std::memcmp(w, word, n) == 0;
	}

	void value(int depth)
	{
		skip_space();
		if (!failed && at_end())
			stop("the text ends where a value is expected");
		if (failed || at_end() || depth > max_depth) {
			failed = true;
			return;
		}
		const char c = text[pos];
		if (c == '{' || c == '[') {
			container(depth, c == '{');
		} else if (c == '"' || c == '\'') {
			if (!string(false))
				stop("the string is no valid one: an escape json-c does not read, or no closing quote");
		} else if (!scalar()) {
			stop("a value (a string, a number, an object, an array, true, false or null) is expected here");
		}
	}

	void comma_before_close(mark comma)
	{
		out.report(out.context, rule_id::trailing_comma, path,
			   span{comma.line, comma.column, comma.line, comma.column + 1},
		     "a comma before a closing } or ]: json-c accepts it, strict JSON parsers reject the file");
	}

	// At the top of a container's loop, after the comma (its position,
	// line 0 for none) that followed the last member: true when the container ends
	// here, its closing byte read, or the text breaks off (failed is set,
	// also for two members without a comma between them); false when a
	// member follows.
	bool container_ends(char close, mark comma, bool first)
	{
		skip_space();
		if (!failed && at_end())
			stop(close == '}' ? "the text ends inside an object: its closing } is missing"
					  : "the text ends inside an array: its closing ] is missing");
		if (failed || at_end()) {
			failed = true;
			return true;
		}
		if (text[pos] == close) {
			if (comma.line)
				comma_before_close(comma);
			closed = here();
			advance();
			return true;
		}
		if (!first && !comma.line) {
			stop(close == '}' ? "a comma (,) between members, or the object's closing }, is expected here"
					  : "a comma (,) between elements, or the array's closing ], is expected here");
			return true;
		}
		return false;
	}

	// After a member's value: the container's own path back, and the
	// position of the comma that follows, if any (else line 0). false when the
	// value failed.
	bool after_member(std::size_t base, bool base_cut, mark &comma)
	{
		path_len = base;
		path[base] = '\0';
		path_cut = base_cut;
		if (failed)
			return false;
		comma = mark{0, 0};
		skip_space();
		if (!at_end() && text[pos] == ',') {
			comma = here();
			advance();
		}
		return true;
	}

	// An object's members or an array's elements, each under its path: a
	// member from the start of its key, an element from its start, to the
	// end of its value.
	void container(int depth, bool is_object)
	{
		const unsigned long id = is_object ? ++objects : 0;
		advance(); // { or [
		const std::size_t base = path_len;
		const bool base_cut = path_cut;
		mark comma{0, 0};
		for (std::size_t i = 0;; i++) {
			if (container_ends(is_object ? '}' : ']', comma, i == 0))
				return;
			const mark at = here();
			sink s{nullptr, path, sizeof(path), base, false};
			if (is_object) {
				if (text[pos] != '"' && text[pos] != '\'') {
					stop("a member's name in double quotes is expected here");
					return;
				}
				if (!string(true)) {
					stop("the member's name is no valid string");
					return;
				}
				if (key_len > out.longest_key) {
					out.longest_key = key_len;
					out.longest_line = at.line;
					out.longest_column = at.column;
				}
				// The member's path: the container's and this key.
				if (!key_lost)
					put_path_name(s, key, base == 0);
				else
					s.cut = true;
			} else {
				put_path_index(s, i);
			}
			path_len = s.len;
			path_cut = base_cut || s.cut;
			if (!path_cut)
				index.insert(path, path_len, at.line, at.column);
			if (is_object && !member_value(id, at))
				return;
			value(depth + 1);
			if (!failed && !path_cut)
				index.set_end(path, path_len, line, column);
			if (!after_member(base, base_cut, comma))
				return;
		}
	}

	// After a member's name: a repeat of it in object id, and the colon;
	// false when there is none.
	bool member_value(unsigned long id, mark at)
	{
		unsigned long old_line, old_column;
		if (!key_lost && keys.add(id, key, key_len, at.line, at.column, &old_line, &old_column)) {
			char message[160];
			std::snprintf(message, sizeof(message),
				      "repeats the key of line %lu, column %lu: json-c keeps only "
				      "this later value, the earlier one is ignored",
				      old_line, old_column);
			out.report(out.context, rule_id::duplicate_key, path, span{at.line, at.column, line, column},
				   message);
		}
		skip_space();
		if (failed || at_end() || text[pos] != ':') {
			stop("a colon (:) is expected after the member's name");
			return false;
		}
		advance();
		return true;
	}
};

} // namespace

void scan_json(const char *text, std::size_t len, position_index &index, scan_sink &out)
{
	index.clear();
	scanner s(text, len, index, out);
	s.skip_space();
	if (s.failed || s.at_end() || text[s.pos] != '{')
		return;
	index.insert("", 0, s.line, s.column);
	s.value(0);
	if (s.failed)
		return;
	index.set_end("", 0, s.line, s.column);
	const mark end = s.closed;
	s.skip_space();
	if (!s.failed && !s.at_end()) {
		const mark stray = s.here();
		char message[200];
		std::snprintf(message, sizeof(message),
			      "the document ends here; what follows (from line %lu, column %lu) is ignored: "
			      "json-c reads no further, strict JSON parsers reject the file",
			      stray.line, stray.column);
		out.ended_early = span{end.line, end.column, end.line, end.column + 1};
		out.report(out.context, rule_id::trailing_data, "", out.ended_early, message);
	}
}

} // namespace tool
