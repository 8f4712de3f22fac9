// SPDX-License-Identifier: ISC
// Text output: sinks, escaping of texts from the board description, and the
// aligned lines of the plain output.

#include <cstdarg>
#include <cstring>

#include "output.h"
#include "vostrel.h"

namespace tool {

// A sink with neither a file nor a buffer only counts columns: every byte
// that does not continue a UTF-8 sequence.
void sink::put(const char *s, std::size_t n)
{
	if (file) {
		std::fwrite(s, 1, n, file);
		return;
	}
	if (!buf) {
		for (std::size_t i = 0; i < n; i++)
			len += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
		return;
	}
	if (size == 0)
		return;
	const std::size_t room = size - 1 - len;
	if (n > room) {
		n = room;
		cut = true;
	}
	std::memcpy(buf + len, s, n);
	len += n;
	buf[len] = '\0';
}

void sink::put(const char *s)
{
	put(s, std::strlen(s));
}

void sink::printf(const char *fmt, ...)
{
	char text[256];
	va_list ap;
	va_start(ap, fmt);
	const int n = std::vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	if (n < 0)
		return;
	if (static_cast<std::size_t>(n) >= sizeof(text))
		cut = true;
	put(text, static_cast<std::size_t>(n) < sizeof(text) ? static_cast<std::size_t>(n)
							     : sizeof(text) - 1);
}

namespace {

// The length of the valid UTF-8 sequence at s (at most n bytes), or 0 when
// the bytes there are not one.
std::size_t utf8_length(const unsigned char *s, std::size_t n)
{
	const unsigned char c = s[0];
	std::size_t len;
	unsigned char lo = 0x80, hi = 0xBF; // bounds of the second byte
	if (c >= 0xC2 && c <= 0xDF) {
		len = 2;
	} else if (c >= 0xE0 && c <= 0xEF) {
		len = 3;
		if (c == 0xE0)
			lo = 0xA0;
		if (c == 0xED)
			hi = 0x9F; // no surrogates
	} else if (c >= 0xF0 && c <= 0xF4) {
		len = 4;
		if (c == 0xF0)
			lo = 0x90;
		if (c == 0xF4)
			hi = 0x8F;
	} else {
		return 0;
	}
	if (len > n || s[1] < lo || s[1] > hi)
		return 0;
	for (std::size_t i = 2; i < len; i++)
		if ((s[i] & 0xC0) != 0x80)
			return 0;
	return len;
}

} // namespace

void put_escaped(sink &s, const char *text, std::size_t n, bool quotes)
{
	if (quotes)
		s.putc('"');
	const auto *p = reinterpret_cast<const unsigned char *>(text);
	std::size_t i = 0;
	while (i < n && p[i] != '\0') {
		const unsigned char c = p[i];
		if (c >= 0x80) {
			const std::size_t len = utf8_length(p + i, n - i);
			if (len == 0) {
				s.put("\\ufffd");
				i++;
			} else {
				s.put(text + i, len);
				i += len;
			}
			continue;
		}
		// The control characters JSON has a short escape for, each
		// followed by the letter of its escape.
		static const char short_escapes[] = "\nn\rr\tt\bb\ff";
		const char *e;
		if (c == '"' || c == '\\') {
			// Only a quoted text needs these escaped.
			if (quotes)
				s.putc('\\');
			s.putc(static_cast<char>(c));
		} else if (c >= 0x20 && c != 0x7F) {
			s.putc(static_cast<char>(c));
		} else if ((e = std::strchr(short_escapes, c))) {
			s.putc('\\');
			s.putc(e[1]);
		} else {
			s.printf("\\u%04x", c);
		}
		i++;
	}
	if (quotes)
		s.putc('"');
}

bool plain_name(const char *name)
{
	if (!name[0])
		return false;
	for (const char *p = name; *p; p++) {
		const char c = *p;
		const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
				(c >= '0' && c <= '9') || c == '_' || c == '-';
		if (!ok)
			return false;
	}
	return true;
}

void put_path_name(sink &s, const char *name, bool first)
{
	if (plain_name(name)) {
		if (!first)
			s.putc('.');
		s.put(name);
	} else {
		s.putc('[');
		put_escaped(s, name, true);
		s.putc(']');
	}
}

void put_path_index(sink &s, std::size_t index)
{
	s.printf("[%zu]", index);
}

} // namespace tool
