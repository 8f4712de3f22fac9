// Networks with their ports, and switches with their ports and roles.
#include "internal.h"

namespace vostrel {
void parse_networks(vostrel_board *board, const blob_attr *) { board->network_count = 0; }
void parse_switches(vostrel_board *board, const blob_attr *) { board->switch_count = 0; }
} // namespace vostrel
