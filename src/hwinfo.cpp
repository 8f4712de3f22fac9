// The hardware feature flags and the feature query.
#include <cstring>

#include "internal.h"

namespace vostrel {
void parse_hwinfo(vostrel_board *board, const blob_attr *) { std::memset(&board->hwinfo, 0, sizeof(board->hwinfo)); }
} // namespace vostrel

int vostrel_get_hwinfo(const char *name) { return name ? 1 : 3; }
