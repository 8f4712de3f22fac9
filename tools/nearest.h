// SPDX-License-Identifier: ISC
// The known name nearest to a misspelt one, for "did you mean" hints: the
// linter's unknown keys and the feature names of `vostrel feature`.
#pragma once

#include <cstddef>

#include <cstring>

#include <strings.h>

namespace tool {

// The optimal string alignment distance of a and b (insertions, deletions,
// substitutions and swaps of neighbours), or limit + 1 once it is larger.
// Names longer than 64 bytes are never near.
int edit_distance(const char *a, const char *b, int limit);

// How many edits a name of len bytes may be away from a known one to be
// taken for it: one for a short name, two for a longer one. Two edits turn
// most short names into other short names ("lte" into "poe").
constexpr int near_edits(std::size_t len)
{
	return len <= 5 ? 1 : 2;
}

// The known name nearest to name, when it is at most near_edits() away or
// differs only in case; NULL otherwise. Of two as near, the first one whose
// type fits(i) wins, then the first one.
template <typename Name, typename Fits>
const char *nearest(const char *name, std::size_t count, Name name_at, Fits fits)
{
	const char *best = nullptr;
	const int limit = near_edits(std::strlen(name));
	int best_score = 2 * limit + 2; // twice the distance, plus one when the type differs
	for (std::size_t i = 0; i < count; i++) {
		const char *known = name_at(i);
		int d = edit_distance(name, known, limit);
		if (d > 1 && strcasecmp(name, known) == 0)
			d = 1;
		const int score = 2 * d + (fits(i) ? 0 : 1);
		if (d <= limit && score < best_score) {
			best = known;
			best_score = score;
		}
	}
	return best;
}

template <typename Name> const char *nearest(const char *name, std::size_t count, Name name_at)
{
	return nearest(name, count, name_at, [](std::size_t) { return true; });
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
