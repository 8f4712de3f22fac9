// SPDX-License-Identifier: ISC
// Modems, their roles, the modem lookups and role names.

#include <cstdint>
#include <cstring>

#include "fields.h"

namespace vostrel {


void set_modem_roles(void *first, int32_t count)
{
	auto *modems = static_cast<vostrel_modem *>(first);
	for (int32_t i = 0; i < count; i++)
		modems[i].modem_type = modem_role(modems[i], count);
}

// An element that is not a table still takes a slot, with every field at its
// absent value. The roles depend on how many modems the board has, so they
// are set once the walk is over (set_modem_roles).
void parse_modems(vostrel_board *board, const blob_attr *modems)
{
	fill_list_field(board, key_row(top_section, TOP_MODEMS), modems);
}

namespace {

// Makes sure the cache holds a record and copies its first modem that
// matches into *modem. 0 copied, 1 no match, 3 no record. The cache is
// searched in place: no record is copied onto the stack.
template <typename Match> int find_modem(vostrel_modem *modem, Match match)
{
	if (!modem)
		return 1;
	if (board_request(nullptr) != 0)
		return 3;
	const vostrel_board &board = g_board_cache;
	const int32_t count = board.modem_count < VOSTREL_MAX_MODEMS
				      ? board.modem_count
				      : VOSTREL_MAX_MODEMS;
	for (int32_t i = 0; i < count; i++) {
		if (match(board.modems[i], count)) {
			*modem = board.modems[i];
			return 0;
		}
	}
	return 1;
}

constexpr const char *modem_type_names[] = {
	"primary modem",   // VOSTREL_MODEM_PRIMARY
	"secondary modem", // VOSTREL_MODEM_SECONDARY
	"internal modem",  // VOSTREL_MODEM_INTERNAL
	"external modem",  // VOSTREL_MODEM_EXTERNAL
};

} // namespace

} // namespace vostrel

using namespace vostrel;

// The only modem, whatever its role; else the first primary one.
int vostrel_get_default_modem(vostrel_modem *modem)
{
	return find_modem(modem, [](const vostrel_modem &m, int32_t count) {
		return count == 1 || m.modem_type == VOSTREL_MODEM_PRIMARY;
	});
}

// An entry whose id could not be copied (NULL) matches no id.
int vostrel_get_modem_by_id(const char *id, vostrel_modem *modem)
{
	if (!id)
		return 1;
	return find_modem(modem, [id](const vostrel_modem &m, int32_t) {
		return m.id && std::strcmp(m.id, id) == 0;
	});
}

int vostrel_get_modem_by_num(int num, vostrel_modem *modem)
{
	return find_modem(modem, [num](const vostrel_modem &m, int32_t) {
		return m.num == num;
	});
}

const char *vostrel_modem_type_itoa(int type)
{
	constexpr int known = sizeof(modem_type_names) / sizeof(modem_type_names[0]);
	return type >= 0 && type < known ? modem_type_names[type] : "unknown";
}
