// SPDX-License-Identifier: ISC
// The known name nearest to a misspelt one, for "did you mean" hints: the
// linter's unknown keys and the feature names of `vostrel feature`.
#pragma once

#include <cstddef>

#include <cstring>

#include <strings.h>

#include "tools_api.h"

namespace tool {

// How many edits a name of len bytes may be away from a known one to be
// taken for it: one for a short name, two for a longer one. Two edits turn
// most short names into other short names ("lte" into "poe").
constexpr int near_edits(std::size_t len)
{
	return len <= 5 ? 1 : 2;
}

// The known names, name_at(ctx, i) for i < count, and whether the type of
// name i fits.
using name_at_fn = const char *(*)(const void *ctx, std::size_t i);
using fits_fn = bool (*)(const void *ctx, std::size_t i);

// The known name nearest to name, when it is at most near_edits() away or
// differs only in case; NULL otherwise. Of two as near, the first one whose
// type fits (fits NULL: every one does) wins, then the first one. Distances
// count insertions, deletions, substitutions and swaps of neighbours;
// names longer than 64 bytes are never near.
const char *nearest_of(const char *name, std::size_t count, name_at_fn name_at, fits_fn fits,
		       const void *ctx) VOSTREL_TOOLS_NAME(nearest_of);

// The same with name_at(i) and fits(i) as any callables.
template <typename Name, typename Fits>
const char *nearest(const char *name, std::size_t count, Name name_at, Fits fits)
{
	struct lists {
		Name &name_at;
		Fits &fits;
	} l{name_at, fits};
	return nearest_of(
		name, count,
		[](const void *c, std::size_t i) -> const char * { return static_cast<const lists *>(c)->name_at(i); },
		[](const void *c, std::size_t i) -> bool { return static_cast<const lists *>(c)->fits(i); }, &l);
}

template <typename Name> const char *nearest(const char *name, std::size_t count, Name name_at)
{
	return nearest_of(
		name, count,
		[](const void *c, std::size_t i) -> const char * { return (*static_cast<const Name *>(c))(i); },
		nullptr, &name_at);
}

// The known names of a table as the command's hints take them: name_at(i)
// for i < count.
using name_fn = const char *(*)(std::size_t i);

// Names as one block of fixed-width texts, made at compile time from a
// table of pointers (make_names): no pointers, so nothing for the loader to
// relocate, and the table of pointers is not linked in.
template <std::size_t N, std::size_t W> struct name_table {
	char names[N][W];
};

// Not defined: make_names calls it, and so fails to compile, for a name of
// W bytes or more.
void name_does_not_fit();

template <std::size_t N, std::size_t W, typename Name>
constexpr name_table<N, W> make_names(Name name_at)
{
	name_table<N, W> t{};
	for (std::size_t i = 0; i < N; i++) {
		const char *name = name_at(i);
		for (std::size_t j = 0; name[j]; j++) {
			if (j + 1 >= W)
				name_does_not_fit();
			t.names[i][j] = name[j];
		}
	}
	return t;
}

// Whether name is one of them, exactly.
inline bool is_known(const char *name, std::size_t count, name_fn name_at)
{
	for (std::size_t i = 0; i < count; i++)
		if (std::strcmp(name_at(i), name) == 0)
			return true;
	return false;
}

} // namespace tool
