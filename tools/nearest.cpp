// SPDX-License-Identifier: ISC
// The edit distance behind the "did you mean" hints.

#include "nearest.h"

#include <cstring>

namespace tool {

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

} // namespace tool
