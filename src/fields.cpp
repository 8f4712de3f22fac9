// SPDX-License-Identifier: ISC
// Filling record entries through their sections' rows, and the release.

#include "fields.h"

#include <cstdlib>

namespace vostrel {

namespace {

// More than any section has: the slots of one match live on the stack.
constexpr std::size_t max_keys = 32;

// match_keys clears and fills as many slots as the section has keys without checking a bound, so a
// section with more than 32 keys would write past the array in fill_entry.
static_assert(TOP_COUNT <= max_keys && keyed(modem_rows) <= max_keys &&
		      keyed(network_rows) <= max_keys && keyed(serial_rows) <= max_keys,
	      "the slots of every section fit");

// Whether entries of s own a string or a blob.
bool owns_memory(const section &s)
{
	// A list counts as owning whatever its entries hold. That can only cost release_entry a
	// needless walk, not a leak.
	for (std::size_t i = 0; i < s.row_count; i++) {
		switch (s.rows[i].kind) {
		case field_kind::text:
		case field_kind::name:
		case field_kind::blob:
		case field_kind::list:
			return true;
		case field_kind::object:
			if (owns_memory(*s.rows[i].sub()))
				return true;
			break;
		default:
			break;
		}
	}
	return false;
}

// With attr NULL each kind stores its absent value: the shared empty string, 0 or NULL. A name
// comes from the element itself, since it is the member's own name and not a value inside it.
void fill_field(void *entry, const row &r, blob_attr *attr, const blob_attr *element)
{
	switch (r.kind) {
	case field_kind::text:
		*field_at<char *>(entry, r) = copy_string(attr);
		break;
	case field_kind::name:
		*field_at<char *>(entry, r) = copy_text(member_name(element));
		break;
	case field_kind::flag: {
		const bool set = attr && blobmsg_get_bool(attr);
		// The write must match the field's width: four bytes into a one-byte flag would overwrite
		// its neighbours.
		if (r.size == 1)
			*field_at<uint8_t>(entry, r) = set ? 1 : 0;
		else
			*field_at<uint32_t>(entry, r) = set ? 1 : 0;
		break;
	}
	case field_kind::integer: // an int32_t or uint32_t field: the INT32's 32 bits
	case field_kind::unsigned_integer:
		*field_at<uint32_t>(entry, r) = attr ? blobmsg_get_u32(attr) : 0;
		break;
	case field_kind::digits:
		*field_at<int32_t>(entry, r) = attr ? text_to_int(blobmsg_get_string(attr)) : 0;
		break;
	// The record needs its own copy because board_request releases the loaded document when it
	// returns; release_entry frees this copy.
	case field_kind::blob:
		*field_at<blob_attr *>(entry, r) = attr ? blob_memdup(attr) : nullptr;
		break;
	case field_kind::list:
		fill_list_field(entry, r, attr);
		break;
	case field_kind::object:
		// The nested section gets the same entry, not a field's address, so its rows' offsets
		// count from the start of the outer entry.
		fill_entry(entry, *r.sub(), attr);
		break;
	default:
		break;
	}
}

} // namespace

void match_keys(const key_names &names, blob_attr **tb, const blob_attr *attr)
{
	const std::size_t n = names.count;
	for (std::size_t i = 0; i < n; i++)
		tb[i] = nullptr;
	if (!attr)
		return;
	if (blob_id(attr) != BLOBMSG_TYPE_TABLE && blob_id(attr) != BLOBMSG_TYPE_ARRAY) {
		blobmsg_parse(names.keys, static_cast<int>(n), tb, blobmsg_data(attr),
			      static_cast<unsigned int>(blobmsg_data_len(attr)));
		return;
	}
	// The names of a key list are unique, so a member matches one key at
	// most; the search starts at the key after the one the last member
	// matched.
	std::size_t next = 0;
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, attr, rem)
	{
		if (!blob_is_extended(cur))
			continue;
		const std::size_t i = find_key(
			n, names.lens, [&](std::size_t k) { return names.keys[k].name; }, next,
			blobmsg_name(cur),
			blobmsg_namelen(static_cast<const blobmsg_hdr *>(blob_data(cur))));
		if (i == n)
			continue;
		// The first member of the name and of the key's type fills it.
		if (!tb[i] && key_type_matches(names.keys[i].type, blob_id(cur)))
			tb[i] = cur;
		// Moves on even when the type was wrong or the slot taken, as only the order of names
		// matters. With 5 keys, a match at key 2 starts the next search at 3, and one at key 4
		// starts it at 0.
		next = i + 1 < n ? i + 1 : 0;
	}
}

void fill_entry(void *entry, const section &s, const blob_attr *attr)
{
	blob_attr *tb[max_keys];
	match_section_keys(s, tb, attr_is_sound(attr) ? attr : nullptr);
	// Here row i reads slot i directly, which holds only while every row of such a section has a
	// key.
	if (s.texts_only) {
		for (std::size_t i = 0; i < s.row_count; i++)
			*field_at<char *>(entry, s.rows[i]) = copy_string(tb[i]);
		return;
	}
	// Rows without a key use no slot, so k can lag behind i: for keyed, unkeyed, keyed, the third
	// row reads tb[1]. Rows and keys must therefore stay in the same order.
	std::size_t k = 0;
	for (std::size_t i = 0; i < s.row_count; i++) {
		const row &r = s.rows[i];
		blob_attr *found = r.key() ? tb[k++] : nullptr;
		fill_field(entry, r, found, attr);
	}
}

void fill_list_field(void *entry, const row &r, const blob_attr *list)
{
	const list_of &l = *r.list();
	const section &entries = *l.entries;
	auto *first = field_at<unsigned char>(entry, r);
	// fill_list stops at the capacity, so n stays inside the array. With 40-byte entries, element
	// 2 lands at byte 80.
	const int32_t count = fill_list(list, l.capacity, l.overflow,
					[&](int32_t n, const blob_attr *element) {
						fill_entry(first + static_cast<std::size_t>(n) * l.entry_size,
							   entries, element);
					});
	set_list_count(entry, l, count);
	// Runs after the count is stored, and also for an empty list, so the hook must accept a count
	// of 0.
	if (l.filled)
		l.filled(first, count);
}

// Released pointers become NULL and walked lists get count 0, so a second call on the same entry
// finds nothing to free.
void release_entry(void *entry, const section &s)
{
	if (s.texts_only) {
		for (std::size_t i = 0; i < s.row_count; i++)
			release_string(field_at<char *>(entry, s.rows[i]));
		return;
	}
	for (std::size_t i = 0; i < s.row_count; i++) {
		const row &r = s.rows[i];
		switch (r.kind) {
		case field_kind::text:
		case field_kind::name:
			release_string(field_at<char *>(entry, r));
			break;
		case field_kind::blob:
			std::free(*field_at<blob_attr *>(entry, r));
			*field_at<blob_attr *>(entry, r) = nullptr;
			break;
		case field_kind::object:
			release_entry(entry, *r.sub());
			break;
		case field_kind::list: {
			const list_of &l = *r.list();
			if (!owns_memory(*l.entries))
				break;
			const section &entries = *l.entries;
			auto *at = field_at<unsigned char>(entry, r);
			// n only counts down while at moves forward: a count of 3 releases entries 0, 1 and 2.
			for (int32_t n = list_count(entry, l); n > 0; n--, at += l.entry_size)
				release_entry(at, entries);
			set_list_count(entry, l, 0);
			break;
		}
		default:
			break;
		}
	}
}

} // namespace vostrel
