// SPDX-License-Identifier: ISC
// The hardware feature flags, and the search for a feature in a "hwinfo"
// copy (the query on the cache is in lookup.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "fields.h"

namespace vostrel {

// Each flag is what the first BOOL member of its name says: the first
// member of the key's name and type, as the key list of the flags finds it
// (match_keys); the table is one the loader made (or NULL), whose members
// are all sound.
void parse_hwinfo(vostrel_board *board, const blob_attr *hwinfo)
{
	blob_attr *tb[hwinfo_flag_count];
	match_keys({hwinfo_policy, hwinfo_lens.of, hwinfo_flag_count}, tb, hwinfo);
	vostrel_hwinfo flags;
	std::memset(&flags, 0, sizeof(flags));
	for (std::size_t i = 0; i < hwinfo_flag_count; i++)
		if (tb[i] && blobmsg_get_bool(tb[i]))
			hwinfo_set(flags, hwinfo_flags[i].bit);
	std::memcpy(&board->hwinfo, &flags, sizeof(flags));
}

namespace {

// The first BOOL member of each name among the first members of the cached
// "hwinfo" copy, in a small hash table, so that a query costs the same
// whichever member it asks for. The answer still comes from the copy itself.
// Made at the first query for a copy and tied to its address and length;
// vostrel_free, which releases the copy, forgets it (an address can only
// come back after a release), and a copy a caller put in place of the
// cache's is indexed anew. Every place it names is checked to lie within
// the copy before it is read. Every member has its initial value, so that
// the index is zero-filled data from the start rather than constructed
// (written) when the library is loaded.
struct feature_index {
	const blob_attr *raw = nullptr; // the copy described; NULL: none
	std::size_t size = 0;		// its padded length
	std::size_t count = 0; // members indexed, at most 128
	// By hash of the name: the offset of the member in the copy (0:
	// empty) and the hash.
	struct slot {
		std::uint32_t offset;
		std::uint32_t hash;
	} slots[256]{};
	// Offset of the first BOOL member past the entries when they did not
	// all fit, else 0: the rest of the copy is walked from there.
	std::size_t rest = 0;
};

feature_index features;

// A name's length and its first and last bytes (4 each, or fewer of a
// short name, never past its end), mixed in 32-bit steps, which a 32-bit
// target makes as cheaply: a few loads whatever the name.
std::uint32_t name_hash(const char *name, std::size_t len)
{
	std::uint32_t a = 0, b = 0;
	if (len >= 4) {
		std::memcpy(&a, name, 4);
		std::memcpy(&b, name + len - 4, 4);
	} else if (len > 0) {
		a = static_cast<unsigned char>(name[0]) |
		    static_cast<unsigned>(static_cast<unsigned char>(name[len / 2])) << 8 |
		    static_cast<unsigned>(static_cast<unsigned char>(name[len - 1])) << 16;
	}
	const auto n = static_cast<std::uint32_t>(len);
	std::uint32_t h = (a ^ n * 0x9e3779b9u) * 0x85ebca6bu ^ (b + n) * 0xc2b2ae35u;
	h ^= h >> 15;
	h *= 0x2c1b3c6du;
	return h ^ h >> 12;
}

const blob_attr *at_offset(const blob_attr *raw, std::size_t offset)
{
	return reinterpret_cast<const blob_attr *>(reinterpret_cast<const char *>(raw) + offset);
}

// A sound BOOL member with a value byte, at offset within size bytes.
bool is_feature(const blob_attr *raw, std::size_t size, std::size_t offset)
{
	if (offset + sizeof(blob_attr) > size)
		return false;
	const blob_attr *cur = at_offset(raw, offset);
	return blob_is_extended(cur) && blob_id(cur) == BLOBMSG_TYPE_BOOL &&
	       blob_len(cur) >= sizeof(blobmsg_hdr) && blob_pad_len(cur) <= size - offset &&
	       attr_is_sound(cur) && blobmsg_data_len(cur) >= 1;
}

// The member at cur answers a query for name (of len bytes) when it is a
// sound BOOL of that name.
bool answers(const blob_attr *cur, const char *name, std::size_t len)
{
	if (!blob_is_extended(cur) || blob_id(cur) != BLOBMSG_TYPE_BOOL ||
	    blob_len(cur) < sizeof(blobmsg_hdr))
		return false;
	const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(cur));
	if (static_cast<std::size_t>(blobmsg_namelen(hdr)) != len)
		return false;
	return attr_is_sound(cur) && blobmsg_data_len(cur) >= 1 &&
	       std::memcmp(blobmsg_name(cur), name, len) == 0;
}

// The indexed member that answers a query for name, or NULL. Where it lay
// when the index was made, it lies within the copy; it is checked to end
// within it too.
const blob_attr *find_member(const feature_index &f, const char *name, std::size_t len,
			     std::uint32_t hash)
{
	for (std::size_t i = hash & 255; f.slots[i].offset; i = (i + 1) & 255) {
		if (f.slots[i].hash != hash)
			continue;
		const std::size_t offset = f.slots[i].offset;
		const blob_attr *cur = at_offset(f.raw, offset);
		if (blob_pad_len(cur) <= f.size - offset && answers(cur, name, len))
			return cur;
	}
	return nullptr;
}

// Whether the index describes raw, making it when it can.
bool index_features(const blob_attr *raw)
{
	feature_index &f = features;
	const std::size_t size = blob_pad_len(raw);
	if (f.raw == raw && f.size == size)
		return true;
	f.raw = nullptr;
	f.size = size;
	f.count = 0;
	f.rest = 0;
	std::memset(f.slots, 0, sizeof(f.slots));
	const std::size_t start = static_cast<std::size_t>(
		static_cast<const char *>(blobmsg_data(raw)) - reinterpret_cast<const char *>(raw));
	const std::size_t end = start + blobmsg_data_len(raw);
	// A blob's length has 24 bits: every offset fits the slots' 32.
	if (end > size)
		return false;
	f.raw = raw;
	for (std::size_t offset = start; offset + sizeof(blob_attr) <= end;) {
		const blob_attr *cur = at_offset(raw, offset);
		const std::size_t pad = blob_pad_len(cur);
		if (pad < sizeof(blob_attr) || pad > end - offset)
			break;
		if (is_feature(raw, size, offset)) {
			if (f.count == std::size(f.slots) / 2) {
				f.rest = offset;
				break;
			}
			const char *name = blobmsg_name(cur);
			const auto len = static_cast<std::size_t>(
				blobmsg_namelen(static_cast<const blobmsg_hdr *>(blob_data(cur))));
			const std::uint32_t hash = name_hash(name, len);
			if (!find_member(f, name, len, hash)) { // the first one answers
				std::size_t i = hash & 255;
				while (f.slots[i].offset)
					i = (i + 1) & 255;
				f.slots[i] = {static_cast<std::uint32_t>(offset), hash};
				f.count++;
			}
		}
		offset += pad;
	}
	return true;
}

// The first member that answers, walking the copy from offset on (0: from
// its first member).
const blob_attr *walk_from(const blob_attr *raw, std::size_t offset, const char *name,
			   std::size_t len)
{
	const std::size_t start = static_cast<std::size_t>(
		static_cast<const char *>(blobmsg_data(raw)) - reinterpret_cast<const char *>(raw));
	const std::size_t end = start + blobmsg_data_len(raw);
	if (offset < start)
		offset = start;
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

void forget_feature_index()
{
	features.raw = nullptr;
}

bool hwinfo_table_true(const blob_attr *hwinfo, const char *name)
{
	if (!name || !attr_is_sound(hwinfo) || blob_id(hwinfo) != BLOBMSG_TYPE_TABLE)
		return false;
	const blob_attr *cur = walk_from(hwinfo, 0, name, std::strlen(name));
	return cur && blobmsg_get_bool(const_cast<blob_attr *>(cur));
}

const blob_attr *find_feature(const blob_attr *raw, const char *name)
{
	const std::size_t len = std::strlen(name);
	if (index_features(raw)) {
		const feature_index &f = features;
		const blob_attr *cur = find_member(f, name, len, name_hash(name, len));
		if (!cur && f.rest)
			cur = walk_from(raw, f.rest, name, len);
		return cur;
	}
	return walk_from(raw, 0, name, len);
}

} // namespace vostrel
