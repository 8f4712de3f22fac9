// SPDX-License-Identifier: ISC
// Texts of a table laid one after another in one char array, each with its
// NUL, and named by their offset in it. A table that holds offsets instead of
// pointers, and the pool itself, are constants the dynamic loader never
// writes: they lie in .rodata, need no relocation and stay shared between
// the processes that load the object. Everything here runs at compile time:
// a table is written with its texts as usual, in a constexpr array that only
// the build reads, and the pool and the offsets are made from it.
//
//   constexpr const char *names[] = {"usb", "wifi", "usb"};
//   constexpr auto pool = make_text_pool<text_pool_size(names)>(names);
//   pool.offset_of("wifi")   // 5; pool.at(5) is "wifi"
//
// Offset 0 is an empty text that stands for none: a NULL text gets it, and
// at() gives NULL back for it. A text that repeats is held once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel {

constexpr std::size_t text_length(const char *text)
{
	std::size_t n = 0;
	while (text[n])
		n++;
	return n;
}

constexpr bool same_text(const char *a, const char *b)
{
	std::size_t n = 0;
	while (a[n] && a[n] == b[n])
		n++;
	return a[n] == b[n];
}

// Where texts[i] first appears in texts[0..i), or i.
template <std::size_t N> constexpr std::size_t first_of(const char *const (&texts)[N], std::size_t i)
{
	for (std::size_t j = 0; j < i; j++)
		if (texts[j] && same_text(texts[j], texts[i]))
			return j;
	return i;
}

// The bytes a pool of texts needs: the empty text, then each distinct text
// that is not NULL with its NUL.
template <std::size_t N> constexpr std::size_t text_pool_size(const char *const (&texts)[N])
{
	std::size_t size = 1;
	for (std::size_t i = 0; i < N; i++)
		if (texts[i] && first_of(texts, i) == i)
			size += text_length(texts[i]) + 1;
	return size;
}

// Never defined: a text the pool lacks, or one too long for its array,
// stops the build.
void text_not_in_pool();
void text_does_not_fit();

template <std::size_t Size> struct text_pool {
	char text[Size];

	// The text at offset, or NULL for offset 0.
	constexpr const char *at(std::size_t offset) const { return offset ? text + offset : nullptr; }

	// The offset of a text of the pool (0 for NULL), as a table stores it.
	constexpr std::uint16_t offset_of(const char *t) const
	{
		if (!t)
			return 0;
		for (std::size_t at = 1; at < Size; at += text_length(text + at) + 1)
			if (same_text(text + at, t))
				return static_cast<std::uint16_t>(at);
		text_not_in_pool();
		return 0;
	}
};

template <std::size_t Size, std::size_t N>
constexpr text_pool<Size> make_text_pool(const char *const (&texts)[N])
{
	static_assert(Size <= 0xffff, "offsets are 16 bits");
	text_pool<Size> pool{};
	std::size_t at = 1;
	for (std::size_t i = 0; i < N; i++) {
		if (!texts[i] || first_of(texts, i) != i)
			continue;
		for (const char *c = texts[i]; *c; c++)
			pool.text[at++] = *c;
		pool.text[at++] = '\0';
	}
	return pool;
}

// Copies text into a char array of a table row, with its NUL; a text too
// long for it stops the build.
template <std::size_t N> constexpr void copy_text(char (&to)[N], const char *text)
{
	if (text_length(text) >= N)
		text_does_not_fit();
	for (std::size_t i = 0; i < N; i++)
		to[i] = i < text_length(text) ? text[i] : '\0';
}

} // namespace vostrel
