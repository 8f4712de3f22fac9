// SPDX-License-Identifier: ISC
// Filling record entries from their sections' rows, and releasing what they
// own. Shared by the sections of the record build and the cache's release.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal.h"

namespace vostrel {

// The name of a list member, NULL when it has none that can be read.
inline const char *member_name(const blob_attr *attr)
{
	if (!attr_is_sound(attr) || !blob_is_extended(attr))
		return nullptr;
	return blobmsg_name(attr);
}

// Walks the members of a table or the elements of an array (list may be
// NULL) in order and calls fill(slot, member) for the first capacity of
// them. The first one beyond capacity logs overflow, unless that is NULL, and
// ends the walk. Returns how many slots were filled.
template <typename Fill>
int32_t fill_list(const blob_attr *list, int32_t capacity,
		  const char *overflow, Fill fill)
{
	int32_t count = 0;
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, list, rem)
	{
		if (count == capacity) {
			if (overflow)
				log_error(overflow);
			break;
		}
		fill(count, cur);
		count++;
	}
	return count;
}

// The key-list match of the record build, over the document the loader made:
// tb receives one slot per key, the first member of the key's name and type.
// The document's tables and arrays hold only sound attributes (the reader and
// libubox's conversion write nothing else), and over those blobmsg_parse
// finds exactly this; it is found without checking every member again and
// without an out-of-line call per member. A value that is neither a table nor
// an array goes to blobmsg_parse, which reads its bytes as attributes; a NULL
// attr finds nothing.
void match_keys(const key_names &names, blob_attr **tb, const blob_attr *attr);

// The key among n whose name is the len bytes at name (key(i) gives the name
// of key i, lens[i] its length), or n when none has it. Members mostly come
// in the order of the keys: the search starts at key start and goes round.
template <typename KeyName>
inline std::size_t find_key(std::size_t n, const std::uint8_t *lens, KeyName key,
			    std::size_t start, const char *name, std::size_t len)
{
	std::size_t i = start;
	for (std::size_t tried = 0; tried < n; tried++, i = i + 1 < n ? i + 1 : 0)
		if (lens[i] == len && same_name(key(i), name, len))
			return i;
	return n;
}

inline void match_section_keys(const section &s, blob_attr **tb, const blob_attr *attr)
{
	match_keys(s.names(), tb, attr);
}

// Fills every field of entry that a row of s describes from attr, a list
// element or section that no parse has vetted: one whose header or name is
// broken matches no key, like an element that is not a table. A field whose
// key is absent or of another type gets its absent value. Kinds that the
// section's own code fills (the serial vocabulary, the modems' roles, the
// feature flags) are left alone.
void fill_entry(void *entry, const section &s, const blob_attr *attr);

// Fills the list field of row r of entry from the members or elements of
// list, and its count.
void fill_list_field(void *entry, const row &r, const blob_attr *list);

// The row of s that holds key slot k.
inline const row &key_row(const section &s, std::size_t k)
{
	return s.rows[s.slot_row[k]];
}

// Releases every string and blob that the fields of entry own, down through
// its lists, and sets each list's count to 0. Lists whose entries own
// nothing are left as they are.
void release_entry(void *entry, const section &s);

} // namespace vostrel
