// SPDX-License-Identifier: ISC
// The lookups on the cached record: the modem lookups and the feature query.
// They ask the cache for a build (board.cpp) and search it in place; nothing
// below them calls back up here.

#include <cstdint>
#include <cstring>

#include "fields.h"

namespace vostrel {

namespace {

// What a modem lookup asks for.
enum class wanted { default_modem, id, num };

// Whether modem m, of count modems, is the one asked for.
bool matches(const vostrel_modem &m, int32_t count, wanted what, const char *id, int num)
{
	switch (what) {
	case wanted::default_modem: // the only modem, whatever its role; else the first primary one
		return count == 1 || m.modem_type == VOSTREL_MODEM_PRIMARY;
	case wanted::id: // an entry whose id could not be copied (NULL) matches no id
		return m.id && std::strcmp(m.id, id) == 0;
	case wanted::num:
		return m.num == num;
	}
	return false;
}

// Makes sure the cache holds a record and copies its first modem that
// matches into *modem. 0 copied, 1 no match, 3 no record. The cache is
// searched in place: no record is copied onto the stack. One function for
// the three lookups, which differ only in the match.
int find_modem(vostrel_modem *modem, wanted what, const char *id, int num)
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
		if (matches(board.modems[i], count, what, id, num)) {
			*modem = board.modems[i];
			return 0;
		}
	}
	return 1;
}

} // namespace

} // namespace vostrel

using namespace vostrel;

int vostrel_get_default_modem(vostrel_modem *modem)
{
	return find_modem(modem, wanted::default_modem, nullptr, 0);
}

int vostrel_get_modem_by_id(const char *id, vostrel_modem *modem)
{
	if (!id)
		return 1;
	return find_modem(modem, wanted::id, id, 0);
}

int vostrel_get_modem_by_num(int num, vostrel_modem *modem)
{
	return find_modem(modem, wanted::num, nullptr, num);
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
