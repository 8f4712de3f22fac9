// The hardware feature flags and the feature query.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace vostrel {

void parse_hwinfo(vostrel_board *board, const blob_attr *hwinfo)
{
	blob_attr *tb[hwinfo_flag_count];
	parse_document_keys(hwinfo_policy, tb, hwinfo);

	vostrel_hwinfo flags;
	std::memset(&flags, 0, sizeof(flags));
	for (std::size_t i = 0; i < hwinfo_flag_count; i++)
		if (tb[i] && blobmsg_get_bool(tb[i]))
			hwinfo_set(flags, hwinfo_flags[i].bit);
	std::memcpy(&board->hwinfo, &flags, sizeof(flags));
}

namespace {

// Where the BOOL members of the cached "hwinfo" copy lie, in document
// order, with the length of each name, so that a query finds the members
// of its name's length with memchr instead of walking the copy member by
// member. The answer still comes from the copy itself. Made at the first
// query after a build; it keeps the bytes it describes and is only used for
// a copy with exactly those bytes, so that a new build, or a copy a caller
// put in place of the cache's, is never read through an old index.
struct feature_index {
	std::size_t size = 0; // bytes of the copy described; 0: none
	unsigned char bytes[2048];
	std::size_t count = 0;
	std::uint32_t offsets[128];	// of each BOOL member in the copy
	unsigned char name_lens[128]; // its name's length, 255 for longer
	// Offset of the first BOOL member past the entries when they did not
	// all fit, else 0: the rest of the copy is walked from there.
	std::size_t rest = 0;
};

feature_index features;

// The member at offset in raw answers a query for name (of len bytes) when
// it is a sound BOOL of that name.
bool answers(const blob_attr *cur, const char *name, std::size_t len)
{
	if (!blob_is_extended(cur) || blob_id(cur) != BLOBMSG_TYPE_BOOL ||
	    blob_len(cur) < sizeof(blobmsg_hdr))
		return false;
	const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(cur));
	if (static_cast<std::size_t>(blobmsg_namelen(hdr)) != len)
		return false;
	return attr_is_sound(cur) && blobmsg_data_len(cur) >= 1 &&
	       std::strcmp(blobmsg_name(cur), name) == 0;
}

const blob_attr *at_offset(const blob_attr *raw, std::size_t offset)
{
	return reinterpret_cast<const blob_attr *>(reinterpret_cast<const char *>(raw) + offset);
}

// Whether the index describes raw, making it when it can.
bool index_features(const blob_attr *raw)
{
	feature_index &f = features;
	const std::size_t size = blob_pad_len(raw);
	if (f.size == size && std::memcmp(f.bytes, raw, size) == 0)
		return true;
	if (size > sizeof(f.bytes))
		return false;
	f.size = 0;
	f.count = 0;
	f.rest = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, raw, rem)
	{
		if (!blob_is_extended(cur) || blob_id(cur) != BLOBMSG_TYPE_BOOL ||
		    blob_len(cur) < sizeof(blobmsg_hdr))
			continue;
		const std::size_t offset = static_cast<std::size_t>(
			reinterpret_cast<const char *>(cur) - reinterpret_cast<const char *>(raw));
		if (f.count == std::size(f.offsets)) {
			f.rest = offset;
			break;
		}
		const int len = blobmsg_namelen(static_cast<const blobmsg_hdr *>(blob_data(cur)));
		f.offsets[f.count] = static_cast<std::uint32_t>(offset);
		f.name_lens[f.count] = static_cast<unsigned char>(len < 255 ? len : 255);
		f.count++;
	}
	std::memcpy(f.bytes, raw, size);
	f.size = size;
	return true;
}

// The first member that answers, walking the copy from offset on.
const blob_attr *walk_from(const blob_attr *raw, std::size_t offset, const char *name,
			   std::size_t len)
{
	const std::size_t start = static_cast<std::size_t>(
		static_cast<const char *>(blobmsg_data(raw)) - reinterpret_cast<const char *>(raw));
	const std::size_t end = start + blobmsg_data_len(raw);
	while (offset + sizeof(blob_attr) <= end) {
		const blob_attr *cur = at_offset(raw, offset);
		const std::size_t pad = blob_pad_len(cur);
		if (pad < sizeof(blob_attr) || pad > end - offset)
			break;
		if (answers(cur, name, len))
			return cur;
		offset += pad;
	}
	return nullptr;
}

} // namespace

bool hwinfo_table_true(const blob_attr *hwinfo, const char *name)
{
	if (!name || !attr_is_sound(hwinfo) || blob_id(hwinfo) != BLOBMSG_TYPE_TABLE)
		return false;
	const auto *first = static_cast<const char *>(blobmsg_data(hwinfo));
	const blob_attr *cur = walk_from(
		hwinfo, static_cast<std::size_t>(first - reinterpret_cast<const char *>(hwinfo)), name,
		std::strlen(name));
	return cur && blobmsg_get_bool(const_cast<blob_attr *>(cur));
}

} // namespace vostrel

using namespace vostrel;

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
	const std::size_t len = std::strlen(name);
	const blob_attr *cur = nullptr;
	if (index_features(raw)) {
		const feature_index &f = features;
		const unsigned char key = static_cast<unsigned char>(len < 255 ? len : 255);
		const unsigned char *lens = f.name_lens;
		const unsigned char *end = lens + f.count;
		while (!cur && lens < end) {
			const auto *hit = static_cast<const unsigned char *>(
				std::memchr(lens, key, static_cast<std::size_t>(end - lens)));
			if (!hit)
				break;
			const blob_attr *m = at_offset(raw, f.offsets[hit - f.name_lens]);
			if (answers(m, name, len))
				cur = m;
			lens = hit + 1;
		}
		if (!cur && f.rest)
			cur = walk_from(raw, f.rest, name, len);
	} else {
		const auto *first = static_cast<const char *>(blobmsg_data(raw));
		cur = walk_from(raw, static_cast<std::size_t>(first - reinterpret_cast<const char *>(raw)),
				name, len);
	}
	return cur && blobmsg_get_bool(const_cast<blob_attr *>(cur)) ? 0 : 1;
}
