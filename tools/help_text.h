// SPDX-License-Identifier: ISC
// The help texts of the commands as the command keeps them: each of the
// words and phrases they use most (help_words) as one byte, 0x80 plus its
// index, every other byte as itself. The texts are written out plainly
// where each command is defined and coded at compile time; put_help prints
// them as written, byte for byte. They take little more than half the
// bytes, and nothing of this runs unless --help is asked for.
//
//   constexpr char plain[] = "...";
//   constexpr auto help = code_help<coded_help_size(plain)>(plain);
//   put_help(out, help.text);
#pragma once

#include <cstddef>
#include <cstdio>

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

// The words and phrases, chosen by the bytes they save over all the help
// texts, and listed longest first: at each place of a text the first one
// that matches is taken. A text that is changed is still coded right, only
// less tightly. At most 128.
inline constexpr const char *help_words[] = {
	"absent path prints ", "board description", "standard input)", "\nExit status ",
	", for scripts", "exit status 1", "\n           ", "\n  --format ", "the library ",
	"\n  --shell ", "q, --quiet ", "the first ", "findings ", "sections ", "OpenWrt ",
	"boolean ", "document", "entries ", "finding ", "message ", "nothing ", "Prints ",
	"cannot ", "checks ", "library", "member ", "missing", "network", "object ", "of the ",
	"options", "record ", "values ", "vostrel", "whose \"", "device", "field ", "flags ",
	"hwinfo", "modem ", "modems", "print ", "reads ", "switch", "their ", "value ",
	".lan.", "FILE ", "JSON ", "array", "board", "each ", "else ", "ends ", "false",
	"json ", "list ", "name ", "note ", "only ", "path ", "paths", "ports", "same ",
	"text ", "that ", "what ", "when ", "with ", "\n  -", "    ", ". A ", "JSON", "NAME",
	"PATH", "and ", "are ", "does", "file", "for ", "get ", "its ", "keys", "line", "not ",
	"one ", "pair", "read", "the ", "\n  ", "   ", "), ", "...", "an ", "as ", "be ",
	"in ", "is ", "it ", "no ", "num", "of ", "on ", "or ", "the", "too", "  ", ", ",
	".\n", ". ", "a ",
};

inline constexpr std::size_t help_word_count = sizeof(help_words) / sizeof(help_words[0]);
static_assert(help_word_count <= 128, "a word's byte is 0x80 plus its index");

constexpr std::size_t help_word_length(const char *word)
{
	std::size_t n = 0;
	while (word[n])
		n++;
	return n;
}

// The index of the word that text starts with, or -1.
constexpr int help_word_at(const char *text)
{
	for (std::size_t w = 0; w < help_word_count; w++) {
		std::size_t i = 0;
		while (help_words[w][i] && text[i] == help_words[w][i])
			i++;
		if (!help_words[w][i])
			return static_cast<int>(w);
	}
	return -1;
}

// Not defined, and not constexpr: a help text with a byte past 0x7F, which
// would read back as a word, does not compile.
void help_text_is_not_ascii();

// The bytes text takes coded, its NUL included.
constexpr std::size_t coded_help_size(const char *text)
{
	std::size_t size = 1;
	for (; *text; size++) {
		const int w = help_word_at(text);
		text += w < 0 ? 1 : help_word_length(help_words[w]);
	}
	return size;
}

template <std::size_t Size> struct coded_help {
	char text[Size];
};

template <std::size_t Size> constexpr coded_help<Size> code_help(const char *text)
{
	coded_help<Size> coded{};
	for (std::size_t at = 0; *text; at++) {
		const int w = help_word_at(text);
		if (w >= 0) {
			coded.text[at] = static_cast<char>(0x80 + w);
			text += help_word_length(help_words[w]);
		} else {
			if (static_cast<unsigned char>(*text) > 0x7F)
				help_text_is_not_ascii();
			coded.text[at] = *text++;
		}
	}
	return coded;
}

// A text coded by code_help, printed as it was written.
void put_help(FILE *to, const char *coded);

#pragma GCC visibility pop

} // namespace tool
