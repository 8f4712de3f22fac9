// SPDX-License-Identifier: ISC
// One escape of a JSON string, decoded as json-c decodes it: the board
// file's reader, the linter's scanner and the names in get's paths all read
// escapes through this, so they agree on what every escape stands for.
#pragma once

#include <cstddef>

#include "tools_api.h"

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

// The escape whose backslash is at p. The text must end in a NUL (the
// escape is never read past one). A high surrogate followed by a low one is
// one code point; any other surrogate is U+FFFD, as json-c writes it, and
// what follows it is read as an escape of its own. Defined once, in the
// library (json_escape.cpp), for the command and the linter too.
VOSTREL_PRIVATE_API json_escape read_json_escape(const unsigned char *p)
	VOSTREL_PRIVATE_NAME(read_json_escape);

// The UTF-8 bytes of a code point below U+110000 at out (room for 4); their
// number: the lead byte marks how many follow, each of which carries 6 bits.
inline std::size_t put_utf8(unsigned long cp, char *out)
{
	if (cp < 0x80) {
		out[0] = static_cast<char>(cp);
		return 1;
	}
	const std::size_t n = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
	for (std::size_t i = n - 1; i > 0; i--) {
		out[i] = static_cast<char>(0x80 | (cp & 0x3f));
		cp >>= 6;
	}
	out[0] = static_cast<char>((0xf00u >> n & 0xf0) | cp); // 0xc0, 0xe0 or 0xf0
	return n;
}

} // namespace vostrel
