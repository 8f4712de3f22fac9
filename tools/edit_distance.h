// How far apart two names are, for "did you mean" hints.
#pragma once

namespace tool {

// The optimal string alignment distance of a and b (insertions, deletions,
// substitutions and swaps of neighbouring bytes), or limit + 1 once it is
// larger; names longer than 64 bytes are always limit + 1 away.
int edit_distance(const char *a, const char *b, int limit);

} // namespace tool
