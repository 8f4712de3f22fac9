// SPDX-License-Identifier: ISC
// Networks with their ports, and switches with their ports and roles: the
// members of "network" and "switch", as their tables describe them. A
// member's name is its entry's name; a member that is not a table still
// takes a slot, with every other field at its absent value.

#include "fields.h"

namespace vostrel {

void parse_networks(vostrel_board *board, const blob_attr *network)
{
	fill_list_field(board, key_row(top_section, TOP_NETWORK), network);
}

void parse_switches(vostrel_board *board, const blob_attr *sw)
{
	fill_list_field(board, key_row(top_section, TOP_SWITCH), sw);
}

} // namespace vostrel
