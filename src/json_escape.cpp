// SPDX-License-Identifier: ISC
// Decoding one escape of a JSON string as json-c decodes it.

#include "json_escape.h"

namespace vostrel {

namespace {

int json_hex_digit(unsigned char c)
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
long json_hex4(const unsigned char *p)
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

} // namespace

json_escape read_json_escape(const unsigned char *p)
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

} // namespace vostrel
