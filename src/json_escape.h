// One escape of a JSON string, decoded as json-c decodes it: the board
// file's reader, the linter's scanner and the names in get's paths all read
// escapes through this, so they agree on what every escape stands for.
#pragma once

#include <cstddef>

namespace vostrel {

struct json_escape {
	enum kind {
		invalid, // no escape json-c reads: json-c fails on the text
		byte,    // one of \" \\ \/ \b \f \n \r \t
		unicode, // \uXXXX, or a pair of them for a code point past U+FFFF
	} kind;
	unsigned long value; // the byte, or the code point
	std::size_t used;    // the bytes of text it takes
	bool lone;           // a surrogate without its partner: value is U+FFFD
};

inline int json_hex_digit(unsigned char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// Four hex digits at p, or -1. Stops at the first byte that is none, so it
// reads no further than a NUL.
inline long json_hex4(const unsigned char *p)
{
	long v = 0;
	for (int i = 0; i < 4; i++) {
		const int d = json_hex_digit(p[i]);
		if (d < 0)
			return -1;
		v = v << 4 | d;
	}
	return v;
}

// The escape whose backslash is at p. The text must end in a NUL (the
// escape is never read past one). A high surrogate followed by a low one is
// one code point; any other surrogate is U+FFFD, as json-c writes it, and
// what follows it is read as an escape of its own.
inline json_escape read_json_escape(const unsigned char *p)
{
	static constexpr struct {
		unsigned char letter, byte;
	} simple[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
		      {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
	const unsigned char c = p[1];
	for (const auto &s : simple)
		if (c == s.letter)
			return json_escape{json_escape::byte, s.byte, 2, false};
	if (c != 'u')
		return json_escape{json_escape::invalid, 0, 0, false};
	const long cp = json_hex4(p + 2);
	if (cp < 0)
		return json_escape{json_escape::invalid, 0, 0, false};
	if (cp < 0xd800 || cp > 0xdfff)
		return json_escape{json_escape::unicode, static_cast<unsigned long>(cp), 6, false};
	const long low = cp <= 0xdbff && p[6] == '\\' && p[7] == 'u' ? json_hex4(p + 8) : -1;
	if (low < 0xdc00 || low > 0xdfff)
		return json_escape{json_escape::unicode, 0xfffd, 6, true};
	return json_escape{json_escape::unicode,
			   0x10000 + (static_cast<unsigned long>(cp - 0xd800) << 10) +
				   static_cast<unsigned long>(low - 0xdc00),
			   12, false};
}

// The UTF-8 bytes of a code point below U+110000 at out (room for 4); their
// number.
inline std::size_t put_utf8(unsigned long cp, char *out)
{
	if (cp < 0x80) {
		out[0] = static_cast<char>(cp);
		return 1;
	}
	if (cp < 0x800) {
		out[0] = static_cast<char>(0xc0 | cp >> 6);
		out[1] = static_cast<char>(0x80 | (cp & 0x3f));
		return 2;
	}
	if (cp < 0x10000) {
		out[0] = static_cast<char>(0xe0 | cp >> 12);
		out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3f));
		out[2] = static_cast<char>(0x80 | (cp & 0x3f));
		return 3;
	}
	out[0] = static_cast<char>(0xf0 | cp >> 18);
	out[1] = static_cast<char>(0x80 | (cp >> 12 & 0x3f));
	out[2] = static_cast<char>(0x80 | (cp >> 6 & 0x3f));
	out[3] = static_cast<char>(0x80 | (cp & 0x3f));
	return 4;
}

} // namespace vostrel
