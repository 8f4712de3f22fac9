// SPDX-License-Identifier: ISC
// The names of a table laid one after another in one char array, each with
// its NUL, made at compile time from a function that gives the i-th name.
// Nothing in it for the loader to relocate, and no byte spent padding a name
// to the longest one's width. A name is found by walking to it: the tables
// are short and their names looked up only for a hint or the help.
//
//   constexpr auto names = [](std::size_t i) { return table[i].key; };
//   constexpr auto pool = pack_names<packed_size(count, names)>(count, names);
//   pool.name(2)
#pragma once

#include <cstddef>
#include <cstring>

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

template <std::size_t Size> struct packed_names {
	char text[Size];

	// The i-th name (i below the count it was made with).
	const char *name(std::size_t i) const
	{
		const char *at = text;
		while (i--)
			at += std::strlen(at) + 1;
		return at;
	}
};

// The bytes that count names take packed, NULs included.
template <typename Name> constexpr std::size_t packed_size(std::size_t count, Name name_at)
{
	std::size_t size = 0;
	for (std::size_t i = 0; i < count; i++) {
		const char *name = name_at(i);
		while (*name++)
			size++;
		size++;
	}
	return size;
}

template <std::size_t Size, typename Name>
constexpr packed_names<Size> pack_names(std::size_t count, Name name_at)
{
	packed_names<Size> p{};
	std::size_t at = 0;
	for (std::size_t i = 0; i < count; i++) {
		for (const char *c = name_at(i); *c; c++)
			p.text[at++] = *c;
		p.text[at++] = '\0';
	}
	return p;
}

#pragma GCC visibility pop

} // namespace tool
