// SPDX-License-Identifier: ISC
// The document view walker: the board file as the section tables of
// view_tables.h show it, handed to an emitter member by member.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "view_tables.h"
#include "walk.h"

namespace vostrel {

const blob_attr *member_of(const blob_attr *table, const char *key)
{
	if (!table || blob_id(table) != BLOBMSG_TYPE_TABLE)
		return nullptr;
	// Every row of a section looks its member up here: the macro's walk
	// written out in place (not member_walk's call a step), and the first
	// byte, which tells most names apart without a call.
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, table, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const char *name = blobmsg_name(cur);
		if (name[0] == key[0] && std::strcmp(name, key) == 0)
			return cur;
	}
	return nullptr;
}

namespace {

// What a walk knows besides the table it is in.
struct view_context {
	int modem_count;         // as the record counts them: for the roles
	bool usb;                // the library adds its USB serial device
	const blob_attr *entry;  // the entry being walked: for a modem's role
};

// An integer of the file. blobmsg's 8-bit integer is its boolean: a JSON
// true is no number.
bool is_integer(unsigned int id)
{
	return id == BLOBMSG_TYPE_INT16 || id == BLOBMSG_TYPE_INT32 || id == BLOBMSG_TYPE_INT64;
}

// A string of decimal digits (a sign allowed) that fits 32 bits, as value.
bool decimal(const blob_attr *attr, long long &value)
{
	const char *text = attr_text(attr);
	if (!text)
		return false;
	const char *p = text + (text[0] == '-' || text[0] == '+');
	if (!*p)
		return false;
	long long v = 0;
	for (; *p; p++) {
		if (*p < '0' || *p > '9' || v > INT32_MAX)
			return false;
		v = v * 10 + (*p - '0');
	}
	value = text[0] == '-' ? -v : v;
	return value >= INT32_MIN && value <= INT32_MAX;
}

bool usable(const blob_attr *attr) { return attr_is_sound(attr) && blob_is_extended(attr); }

// The number of elements of an array (0 for anything else).
int element_count(const blob_attr *array)
{
	if (!array || blob_id(array) != BLOBMSG_TYPE_ARRAY)
		return 0;
	int n = 0;
	member_walk walk(array);
	while (walk.next())
		n++;
	return n;
}

// Whether row r shows attr (else attr is shown among the others).
bool takes(const view_row &r, const blob_attr *attr)
{
	const unsigned int id = blob_id(attr);
	long long ignored;
	switch (r.kind) {
	case view_kind::text: return attr_text(attr) != nullptr;
	case view_kind::boolean: return id == BLOBMSG_TYPE_BOOL;
	case view_kind::integer: return is_integer(id);
	case view_kind::digits: return decimal(attr, ignored);
	case view_kind::value:
	case view_kind::secret: return true;
	case view_kind::object:
	case view_kind::map:
	case view_kind::entries:
	case view_kind::flags: return id == BLOBMSG_TYPE_TABLE;
	case view_kind::list:
	case view_kind::ports:
	case view_kind::serial:
	case view_kind::numbers:
	case view_kind::device: return id == BLOBMSG_TYPE_ARRAY;
	case view_kind::role:
	case view_kind::role_name:
	case view_kind::unshown: return false;
	}
	return false;
}

// The member of table that row r shows, or NULL.
const blob_attr *row_value(const view_row &r, const blob_attr *table)
{
	const blob_attr *attr = r.key() ? member_of(table, r.key()) : nullptr;
	return attr && takes(r, attr) ? attr : nullptr;
}

// Whether attr is one of the n in list. A plain loop: a section has few
// rows, and std::find's unrolled loop would be four times the code.
bool among(const blob_attr *const *list, std::size_t n, const blob_attr *attr)
{
	for (std::size_t i = 0; i < n; i++)
		if (list[i] == attr)
			return true;
	return false;
}

// The members of table that no row shows, as they are, in one object.
// shown holds the n members that the rows show.
void others(const emit &e, const char *name, const blob_attr *table, const blob_attr *const *shown,
	    std::size_t n)
{
	if (!table || blob_id(table) != BLOBMSG_TYPE_TABLE)
		return;
	bool opened = false;
	member_walk walk(table);
	while (const blob_attr *cur = walk.next()) {
		if (!usable(cur) || among(shown, n, cur))
			continue;
		if (!opened)
			e.open(name);
		opened = true;
		walk_blob(cur, blobmsg_name(cur), e.out);
	}
	if (opened)
		e.close();
}

// The most rows a view section has.
constexpr std::size_t max_rows = 32;

void rows(const emit &e, const view_section &s, const blob_attr *table, view_context &c);

// An element of a list or an entry of an object: an object with the rows
// of s; one that is no object shows every row as null and itself under
// "value".
void element(const emit &e, const char *name, const view_section &s, const blob_attr *attr,
	     view_context &c)
{
	e.open(nullptr);
	if (name)
		e.string(s.entry_name(), name);
	const bool table = blob_id(attr) == BLOBMSG_TYPE_TABLE;
	rows(e, s, table ? attr : nullptr, c);
	if (!table)
		walk_blob(attr, "value", e.out);
	e.close();
}

// A port written as a plain string: an entry by that name.
void string_port_entry(const emit &e, const view_section &s, const char *text)
{
	e.open(nullptr);
	for (std::size_t i = 0; i < s.count; i++) {
		if (std::strcmp(s.row(i).key(), "name") == 0)
			e.string("name", text);
		else
			e.null(s.row(i).shown());
	}
	e.close();
}

// The library's USB serial device, as the record has it.
void usb_serial(const emit &e)
{
	vostrel_serial usb;
	serial_set_defaults(&usb, true);
	char from[64];
	std::snprintf(from, sizeof(from), "%s.%s", top_policy[TOP_HWINFO].name,
		      hwinfo_policy[hwinfo_usb_bit].name);
	walk_serial(usb, e.out, from);
}

// One member of the value of a row that shows its members one by one
// (list, ports, serial, entries, map, numbers, and secret for an array).
void member(const emit &e, const view_row &r, const blob_attr *cur, view_context &c)
{
	const bool sound = usable(cur);
	long long v;
	switch (r.kind) {
	case view_kind::secret:
		e.text(nullptr, hidden_text, sizeof(hidden_text));
		return;
	case view_kind::numbers:
		// The numbers of strings; an element that is none is shown as it is.
		if (decimal(cur, v))
			e.number(nullptr, v);
		else if (sound)
			walk_blob(cur, nullptr, e.out);
		else
			e.null(nullptr);
		return;
	case view_kind::entries:
		if (sound)
			element(e, blobmsg_name(cur), *r.sub(), cur, c);
		return;
	case view_kind::map:
		if (!sound)
			return;
		if (blob_id(cur) == BLOBMSG_TYPE_TABLE) {
			e.open(blobmsg_name(cur));
			rows(e, *r.sub(), cur, c);
			e.close();
		} else {
			walk_blob(cur, blobmsg_name(cur), e.out);
		}
		return;
	default: // list, ports, serial
		if (!sound) {
			e.null(nullptr);
			return;
		}
		c.entry = cur;
		if (const char *text = r.kind == view_kind::ports ? attr_text(cur) : nullptr)
			string_port_entry(e, *r.sub(), text);
		else
			element(e, nullptr, *r.sub(), cur, c);
		return;
	}
}

// The members of attr one by one: in an object for a map, else in an
// array; "serial" led by the library's USB device when "hwinfo.usb" is set.
void members(const emit &e, const view_row &r, const blob_attr *attr, view_context &c)
{
	const bool usb = r.kind == view_kind::serial && c.usb;
	if (!attr && !usb) {
		e.null(r.shown());
		return;
	}
	const bool array = r.kind != view_kind::map;
	e.open(r.shown(), array);
	if (usb)
		usb_serial(e);
	member_walk walk(attr);
	while (const blob_attr *cur = walk.next())
		member(e, r, cur, c);
	e.close(array);
}

// "hwinfo": every feature flag by its key, then what else it holds.
void flags(const emit &e, const char *key, const blob_attr *attr)
{
	e.open(key);
	const blob_attr *shown[hwinfo_flag_count];
	for (std::size_t i = 0; i < hwinfo_flag_count; i++) {
		const char *name = hwinfo_policy[i].name;
		const blob_attr *found = member_of(attr, name);
		shown[i] = found && blob_id(found) == BLOBMSG_TYPE_BOOL ? found : nullptr;
		if (shown[i])
			walk_blob(shown[i], name, e.out);
		else
			e.null(name);
	}
	others(e, "other", attr, shown, hwinfo_flag_count);
	e.close();
}

// "/dev/" and the last string of the array, as the record makes a serial
// device's name. Built on the stack: an emitter may leave by a long jump (a
// Lua error), which would lose a heap copy. A longer name is cut there;
// "devices" shows it whole.
void device(const emit &e, const char *key, const blob_attr *attr)
{
	const char *last = nullptr;
	member_walk walk(attr);
	while (const blob_attr *cur = walk.next()) {
		if (const char *text = attr_text(cur))
			last = text;
	}
	if (!last) {
		e.null(key);
		return;
	}
	char name[512] = "/dev/";
	std::size_t len = std::strlen(last);
	if (len > sizeof(name) - 6)
		len = sizeof(name) - 6;
	std::memcpy(name + 5, last, len);
	e.text(key, name, 5 + len);
}

// Whether the member key of table is the boolean true.
bool true_member(const blob_attr *table, const char *key)
{
	const blob_attr *attr = member_of(table, key);
	return attr && blob_id(attr) == BLOBMSG_TYPE_BOOL &&
	       blobmsg_get_bool(const_cast<blob_attr *>(attr));
}

// The role of modem among count modems. Any value will do: one that is no
// object has no "builtin" and so is an external modem.
vostrel_modem_type role_of(const blob_attr *modem, int count)
{
	vostrel_modem m{};
	m.builtin = true_member(modem, "builtin");
	m.primary = true_member(modem, "primary");
	return modem_role(m, count);
}

void row_value_of(const emit &e, const view_row &r, const blob_attr *attr, view_context &c)
{
	const char *key = r.shown();
	if (r.kind == view_kind::unshown)
		return;
	if (!attr && r.kind != view_kind::role && r.kind != view_kind::role_name &&
	    r.kind != view_kind::serial) {
		e.null(key);
		return;
	}
	long long v = 0;
	switch (r.kind) {
	case view_kind::text:
	case view_kind::boolean:
	case view_kind::integer:
	case view_kind::value:
		// As the file has it: row_value gave only a value of the types
		// the row shows.
		walk_blob(attr, key, e.out);
		return;
	case view_kind::digits:
		decimal(attr, v);
		e.number(key, v);
		return;
	case view_kind::secret:
		if (blob_id(attr) == BLOBMSG_TYPE_ARRAY)
			members(e, r, attr, c); // one "(hidden)" for each element
		else
			e.text(key, hidden_text, sizeof(hidden_text));
		return;
	case view_kind::object:
		e.open(key);
		rows(e, *r.sub(), attr, c);
		e.close();
		return;
	case view_kind::map:
	case view_kind::entries:
	case view_kind::list:
	case view_kind::ports:
	case view_kind::serial:
	case view_kind::numbers:
		members(e, r, attr, c);
		return;
	case view_kind::flags:
		flags(e, key, attr);
		return;
	case view_kind::device:
		device(e, key, attr);
		return;
	case view_kind::role:
		e.number(key, role_of(c.entry, c.modem_count));
		return;
	case view_kind::role_name:
		e.string(key, vostrel_modem_type_itoa(role_of(c.entry, c.modem_count)));
		return;
	case view_kind::unshown: return;
	}
}

// The rows of s over table (NULL: every row is null), then the members no
// row shows.
void rows(const emit &e, const view_section &s, const blob_attr *table, view_context &c)
{
	const blob_attr *entry = c.entry;
	const blob_attr *shown[max_rows];
	const std::size_t n = s.count < max_rows ? s.count : max_rows;
	for (std::size_t i = 0; i < n; i++) {
		shown[i] = row_value(s.row(i), table);
		row_value_of(e, s.row(i), shown[i], c);
		c.entry = entry;
	}
	others(e, s.others_name(), table, shown, n);
}

const blob_attr *modems_of(const blob_attr *doc)
{
	const blob_attr *modems = member_of(doc, top_policy[TOP_MODEMS].name);
	return modems && blob_id(modems) == BLOBMSG_TYPE_ARRAY ? modems : nullptr;
}

// The number of modems the record holds.
int record_modem_count(const blob_attr *doc)
{
	const int n = element_count(modems_of(doc));
	return n < VOSTREL_MAX_MODEMS ? n : VOSTREL_MAX_MODEMS;
}

view_context context_of(const blob_attr *doc)
{
	return {record_modem_count(doc),
		hwinfo_table_true(member_of(doc, top_policy[TOP_HWINFO].name),
				  hwinfo_policy[hwinfo_usb_bit].name),
		nullptr};
}

const blob_attr *modem_at(const blob_attr *doc, int index)
{
	int i = 0;
	member_walk walk(modems_of(doc));
	while (const blob_attr *cur = walk.next()) {
		if (i++ == index)
			return cur;
	}
	return nullptr;
}

} // namespace

void walk_view(const board_view &v, const record_emitter &out)
{
	const emit e{out};
	view_context c = context_of(v.doc);
	e.open(nullptr);
	rows(e, view_top, v.doc, c);

	e.open("source");
	const file_verdict *shown = v.chosen >= 0 ? &v.files[v.chosen] : nullptr;
	e.string("file", shown ? shown->path : nullptr);
	e.number("record_status", v.record_status);
	if (v.record_status == 0) {
		e.null("note");
	} else {
		char note[400];
		std::snprintf(note, sizeof(note), "programs using the record get status %d on this board: %s",
			      v.record_status,
			      v.record_status == 2 ? "out of memory" : shown ? shown->reason : "no board description");
		e.string("note", note);
	}
	e.close();
	e.close();
}

int view_modem_count(const blob_attr *doc)
{
	return record_modem_count(doc);
}

int view_find_modem(const blob_attr *doc, const char *id, bool by_num, int num)
{
	const int count = record_modem_count(doc);
	member_walk walk(modems_of(doc));
	for (int i = 0; i < count; i++) {
		const blob_attr *m = walk.next();
		if (!usable(m))
			continue;
		// By "id" or "num", or the default modem.
		const char *text = id || by_num ? attr_text(member_of(m, id ? "id" : "num")) : nullptr;
		if (id ? text && std::strcmp(text, id) == 0
		       : by_num ? text && std::atoi(text) == num
				: count == 1 || role_of(m, count) == VOSTREL_MODEM_PRIMARY)
			return i;
	}
	return -1;
}

void walk_view_modem(const blob_attr *doc, int index, const record_emitter &out)
{
	view_context c = context_of(doc);
	const blob_attr *m = modem_at(doc, index);
	c.entry = m;
	const emit e{out};
	if (!usable(m)) {
		e.null(nullptr);
		return;
	}
	element(e, nullptr, view_modem, m, c);
}

} // namespace vostrel
