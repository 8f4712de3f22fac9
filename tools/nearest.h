// SPDX-License-Identifier: ISC
// The known name nearest to a misspelt one, for "did you mean" hints: the
// linter's unknown keys and the feature names of `vostrel feature`.
#pragma once

#include <cstddef>

#include <strings.h>

namespace tool {

// The optimal string alignment distance of a and b (insertions, deletions,
// substitutions and swaps of neighbours), or limit + 1 once it is larger.
// Names longer than 64 bytes are never near.
int edit_distance(const char *a, const char *b, int limit);

// The known name nearest to name, when it is at most two edits away or
// differs only in case; NULL otherwise. Of two as near, the first one whose
// type fits(i) wins, then the first one.
template <typename Name, typename Fits>
const char *nearest(const char *name, std::size_t count, Name name_at, Fits fits)
{
	const char *best = nullptr;
	int best_score = 6; // twice the distance, plus one when the type differs
	for (std::size_t i = 0; i < count; i++) {
		const char *known = name_at(i);
		int d = edit_distance(name, known, 2);
		if (d > 1 && strcasecmp(name, known) == 0)
			d = 1;
		const int score = 2 * d + (fits(i) ? 0 : 1);
		if (d <= 2 && score < best_score) {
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

} // namespace tool
