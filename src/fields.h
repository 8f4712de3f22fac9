// Filling record entries from key lists: the handlers that store one found
// key in one field, and the walk over the members of a list into a fixed
// array. Shared by the sections of the record build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "internal.h"

namespace vostrel {

// The entry type and the value type of a pointer to a data member.
template <typename T> struct member_pointer;
template <typename Entry, typename Value> struct member_pointer<Value Entry::*> {
	using entry = Entry;
	using value = Value;
};
template <auto Field>
using entry_of = typename member_pointer<decltype(Field)>::entry;
template <auto Field>
using value_of = typename member_pointer<decltype(Field)>::value;

// What one key of a key list fills in an entry. The handler is called for
// every key, with NULL when the key was absent or of another type, so that
// each field gets its absent value too.
template <typename Entry> using field = void (*)(Entry &entry, blob_attr *attr);

// A string field, by the string rule.
template <auto Field> void text(entry_of<Field> &entry, blob_attr *attr)
{
	entry.*Field = copy_string(attr);
}

// A flag: 1 for a true BOOL, 0 for false or absent.
template <auto Field> void flag(entry_of<Field> &entry, blob_attr *attr)
{
	entry.*Field = static_cast<value_of<Field>>(
		attr && blobmsg_get_bool(attr) ? 1 : 0);
}

// The 32-bit value of an INT32, 0 when absent.
template <auto Field> void integer(entry_of<Field> &entry, blob_attr *attr)
{
	entry.*Field = static_cast<value_of<Field>>(attr ? blobmsg_get_u32(attr) : 0);
}

// Parses the value of attr with policy and hands each slot to the field of
// the same index. attr is a list element that no parse has vetted: one whose
// header or name is broken matches no key, like an element that is not a
// table.
template <typename Entry, std::size_t N>
void fill_entry(Entry &entry, const blobmsg_policy (&policy)[N],
		const field<Entry> (&fields)[N], const blob_attr *attr)
{
	blob_attr *tb[N];
	parse_document_keys(policy, tb, attr_is_sound(attr) ? attr : nullptr);
	for (std::size_t i = 0; i < N; i++)
		fields[i](entry, tb[i]);
}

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

} // namespace vostrel
