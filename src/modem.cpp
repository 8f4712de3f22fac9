// SPDX-License-Identifier: ISC
// Modems: the section step and the role names (the roles themselves are
// set by modem_roles.cpp).

#include <cstdint>
#include <cstring>

#include "fields.h"

namespace vostrel {

// An element that is not a table still takes a slot, with every field at its
// absent value. The roles depend on how many modems the board has, so they
// are set once the walk is over (set_modem_roles).
void parse_modems(vostrel_board *board, const blob_attr *modems)
{
	fill_list_field(board, key_row(top_section, TOP_MODEMS), modems);
}

namespace {

constexpr const char *modem_type_names[] = {
	"primary modem",   // VOSTREL_MODEM_PRIMARY
	"secondary modem", // VOSTREL_MODEM_SECONDARY
	"internal modem",  // VOSTREL_MODEM_INTERNAL
	"external modem",  // VOSTREL_MODEM_EXTERNAL
};

} // namespace

} // namespace vostrel

using namespace vostrel;

const char *vostrel_modem_type_itoa(int type)
{
	constexpr int known = sizeof(modem_type_names) / sizeof(modem_type_names[0]);
	return type >= 0 && type < known ? modem_type_names[type] : "unknown";
}
