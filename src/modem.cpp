// SPDX-License-Identifier: ISC
// Modems: the section step and the role names (the roles themselves are
// set by modem_roles.cpp).

#include <cstdint>
#include <cstring>
#include <iterator>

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
	"unknown",         // any other number
};
constexpr int known_types = std::size(modem_type_names) - 1;

// The names in one pool, by their offsets: no pointers to relocate.
constexpr auto type_pool = make_text_pool<text_pool_size(modem_type_names)>(modem_type_names);

struct type_offsets {
	std::uint8_t of[std::size(modem_type_names)];
};

constexpr type_offsets make_type_offsets()
{
	type_offsets t{};
	for (std::size_t i = 0; i < std::size(modem_type_names); i++)
		t.of[i] = static_cast<std::uint8_t>(type_pool.offset_of(modem_type_names[i]));
	return t;
}

constexpr type_offsets type_at = make_type_offsets();
static_assert(sizeof(type_pool) <= 256, "offsets fit a byte");

} // namespace

} // namespace vostrel

using namespace vostrel;

const char *vostrel_modem_type_itoa(int type)
{
	return type_pool.at(type_at.of[type >= 0 && type < known_types ? type : known_types]);
}
