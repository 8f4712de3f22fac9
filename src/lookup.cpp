// SPDX-License-Identifier: ISC
// The lookups on the cached record: the modem lookups and the feature query.
// They ask the cache for a build (board.cpp) and search it in place; nothing
// below them calls back up here.

#include <cstdint>
#include <cstring>

#include "fields.h"

namespace vostrel {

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

// Answers from the raw copy of "hwinfo" in the cache, searched in place, so
// that any boolean member counts, not only the 36 flags.
int vostrel_get_hwinfo(const char *name)
{
	if (!name)
		return 3;
	const int status = board_request(nullptr);
	if (status != 0)
		return status;

	const blob_attr *raw = g_board_cache.hwinfo_raw;
	if (!attr_is_sound(raw))
		return 1;
	const blob_attr *cur = find_feature(raw, name);
	return cur && blobmsg_get_bool(const_cast<blob_attr *>(cur)) ? 0 : 1;
}
