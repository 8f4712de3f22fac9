// SPDX-License-Identifier: ISC
// Text output of the command: sinks, JSON escapes, JSON paths and the
// aligned "label value" lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "tools_api.h"

namespace tool {

// A destination for bytes: a FILE or a fixed buffer that is cut (and marked
// cut) when full.
struct sink {
	FILE *file;
	char *buf;
	std::size_t size;
	std::size_t len;
	bool cut;

	static sink to(FILE *f) { return sink{f, nullptr, 0, 0, false}; }
	static sink into(char *b, std::size_t n)
	{
		if (n)
			b[0] = '\0';
		return sink{nullptr, b, n, 0, false};
	}
	void put(const char *s, std::size_t n) VOSTREL_TOOLS_NAME(sink_put);
	void put(const char *s) VOSTREL_TOOLS_NAME(sink_puts);
	void putc(char c) { put(&c, 1); }
	void printf(const char *fmt, ...) VOSTREL_TOOLS_NAME(sink_printf) __attribute__((format(printf, 2, 3)));
};

// The bytes of text with JSON string escapes: control characters escaped,
// valid UTF-8 kept, each invalid byte as U+FFFD. With quotes, inside double
// quotes, with quote and backslash escaped too. n bounds the text (which
// also ends at a NUL).
void put_escaped(sink &s, const char *text, std::size_t n, bool quotes) VOSTREL_TOOLS_NAME(put_escaped);
inline void put_escaped(sink &s, const char *text, bool quotes)
{
	put_escaped(s, text, static_cast<std::size_t>(-1), quotes);
}

// A text for a message: quoted, escaped, and shortened to fit N bytes with
// "..." where it was cut.
template <std::size_t N>
struct quoted_text {
	char text[N];
	explicit quoted_text(const char *from)
	{
		sink s = sink::into(text, N - 4);
		put_escaped(s, from, true);
		if (s.cut)
			std::memcpy(text + s.len, "...", 4);
	}
};

// One step of a JSON path as check and get write it: ".name" (just "name"
// as the first step) for a name of letters, digits, "_" and "-", else
// ["name"] with JSON escapes; "[N]" for an array index.
bool plain_name(const char *name) VOSTREL_TOOLS_NAME(plain_name);
void put_path_name(sink &s, const char *name, bool first);
void put_path_index(sink &s, std::size_t index);

} // namespace tool
