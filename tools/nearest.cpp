// SPDX-License-Identifier: ISC
// The nearest known name behind the "did you mean" hints.

#include "nearest.h"

#include <cstring>

namespace tool {

namespace {

// The optimal string alignment distance of a and b (insertions, deletions,
// substitutions and swaps of neighbours), or limit + 1 once it is larger.
// Names longer than 64 bytes are never near.
int edit_distance(const char *a, const char *b, int limit)
{
	constexpr int max_len = 64;
	const int n = static_cast<int>(strnlen(a, max_len + 1));
	const int m = static_cast<int>(strnlen(b, max_len + 1));
	if (n > max_len || m > max_len || n - m > limit || m - n > limit)
		return limit + 1;
	// Three rows: the one before the previous is what a swap looks back to.
	int rows[3][max_len + 1];
	int *before = rows[0], *prev = rows[1], *cur = rows[2];
	for (int j = 0; j <= m; j++)
		prev[j] = j;
	for (int i = 1; i <= n; i++) {
		cur[0] = i;
		for (int j = 1; j <= m; j++) {
			const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
			int d = prev[j - 1] + cost;
			if (prev[j] + 1 < d)
				d = prev[j] + 1;
			if (cur[j - 1] + 1 < d)
				d = cur[j - 1] + 1;
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
			    before[j - 2] + 1 < d)
				d = before[j - 2] + 1;
			cur[j] = d;
		}
		int *t = before;
		before = prev;
		prev = cur;
		cur = t;
	}
	return prev[m] > limit ? limit + 1 : prev[m];
}

} // namespace

const char *nearest_of(const char *name, std::size_t count, name_at_fn name_at, fits_fn fits,
		       const void *ctx)
{
	const char *best = nullptr;
	const int limit = near_edits(std::strlen(name));
	int best_score = 2 * limit + 2; // twice the distance, plus one when the type differs
	for (std::size_t i = 0; i < count; i++) {
		const char *known = name_at(ctx, i);
		int d = edit_distance(name, known, limit);
		if (d > 1 && strcasecmp(name, known) == 0)
			d = 1;
		const int score = 2 * d + (!fits || fits(ctx, i) ? 0 : 1);
		if (d <= limit && score < best_score) {
			best = known;
			best_score = score;
		}
	}
	return best;
}

} // namespace tool
