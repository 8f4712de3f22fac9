// SPDX-License-Identifier: ISC
// The serial vocabulary, its defaults and the serial section.
//
// A serial record always holds the whole built-in vocabulary; the board
// description only switches the enabled flag of its entries. The section
// parser is exported and so also sees blobs built by callers: every
// attribute that no blobmsg_parse has vetted (the array's elements, their
// members, list elements) is checked before its name or value is read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace vostrel {

namespace {

// --- The built-in vocabulary, in record order.

constexpr uint32_t serial_bauds[] = {
	300,	 600,	  1200,	   1800,    2400,    4800,    9600,    19200,
	38400,	 57600,	  115200,  230400,  460800,  500000,  576000,  921600,
	1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

constexpr uint8_t serial_data_bits[] = {5, 6, 7, 8};
constexpr uint8_t serial_stop_bits[] = {1, 2};
// The names of each kind of mode, one after the other, each with its NUL:
// text the record's names are copied from, without a table of pointers.
constexpr char serial_parity_types[] = "even\0odd\0mark\0space\0none";
constexpr char serial_flow_control[] = "rts/cts\0xon/xoff\0none";
constexpr char serial_duplex[] = "half\0full\0none";

// Device nodes: "/dev/" and a name; the USB default device has its own name.
constexpr const char device_dir[] = "/dev/";
constexpr const char usb_device_name[] = "usb_serial_";

static_assert(std::size(serial_bauds) == VOSTREL_SERIAL_BAUDS, "bauds");
static_assert(std::size(serial_data_bits) == VOSTREL_SERIAL_DATA_BITS,
	      "data bits");
static_assert(std::size(serial_stop_bits) == VOSTREL_SERIAL_STOP_BITS,
	      "stop bits");
// Whether names holds count names, none of them empty, each of which fits
// a record's name field with its NUL.
template <std::size_t N>
constexpr bool names_fit(const char (&names)[N], std::size_t count)
{
	std::size_t found = 0;
	for (std::size_t at = 0; at < N; found++) {
		const std::size_t len = text_length(names + at);
		if (len == 0 || len >= VOSTREL_SERIAL_MODE_NAME_LEN)
			return false;
		at += len + 1;
	}
	return found == count;
}

static_assert(names_fit(serial_parity_types, VOSTREL_SERIAL_PARITY_TYPES), "parity types");
static_assert(names_fit(serial_flow_control, VOSTREL_SERIAL_FLOW_CONTROL), "flow control");
static_assert(names_fit(serial_duplex, VOSTREL_SERIAL_DUPLEX), "duplex");

template <typename Entry, std::size_t N, typename Value>
void set_numbers(Entry (&entries)[N], Value Entry::*field,
		 const Value (&values)[N], uint8_t enabled)
{
	for (std::size_t i = 0; i < N; i++) {
		entries[i].*field = values[i];
		entries[i].enabled = enabled;
	}
}

// Each name is copied with its NUL into a name field that is zero already,
// so every byte after it stays zero. names as the tables above.
void set_names(vostrel_serial_mode *entries, std::size_t count, const char *names,
	       uint8_t enabled)
{
	for (std::size_t i = 0; i < count; i++) {
		char *to = entries[i].name;
		while ((*to++ = *names++) != '\0') {
		}
		entries[i].enabled = enabled;
	}
}

} // namespace

// --- The "serial" section, as serial_rows describes it.

namespace {

constexpr std::size_t serial_keys = keyed(serial_rows);

// Calls fn with the text of each element of a list that is a sound STRING;
// other elements carry no text and are passed over.
template <typename Fn>
void for_each_text(const blob_attr *list, Fn &&fn)
{
	if (!attr_is_sound(list))
		return;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, list, rem)
	{
		if (const char *text = attr_text(cur))
			fn(text);
	}
}

// Enables the first entry whose number equals number. Compared as long
// long, so that a value that only wraps onto an entry's width never matches
// it.
template <typename Entry, typename Value>
void enable_number(Entry *entries, std::size_t count, Value Entry::*field, long long number)
{
	for (std::size_t i = 0; i < count; i++) {
		if (static_cast<long long>(entries[i].*field) == number) {
			entries[i].enabled = 1;
			break;
		}
	}
}

// Enables the first entry whose name is text exactly.
void enable_name(vostrel_serial_mode *entries, std::size_t count, const char *text)
{
	for (std::size_t i = 0; i < count; i++) {
		if (std::strcmp(entries[i].name, text) == 0) {
			entries[i].enabled = 1;
			break;
		}
	}
}

// Applies one text of the list that row r holds to the record.
//   device      "/dev/" and the text; the field is cleared before each
//               write so that no byte of a longer earlier name stays behind
//               the NUL: the last text decides
//   bauds, bits, modes: the entry the text names is enabled (a number as
//               text_to_int reads it)
void apply_text(const row &r, const char *text, vostrel_serial *record)
{
	switch (r.kind) {
	case field_kind::device: {
		char *device = field_at<char>(record, r);
		std::memset(device, 0, r.size);
		std::snprintf(device, r.size, "%s%s", device_dir, text);
		break;
	}
	case field_kind::bauds:
		enable_number(field_at<vostrel_serial_baud>(record, r),
			      r.size / sizeof(vostrel_serial_baud), &vostrel_serial_baud::rate,
			      text_to_int(text));
		break;
	case field_kind::bits:
		enable_number(field_at<vostrel_serial_bits>(record, r),
			      r.size / sizeof(vostrel_serial_bits), &vostrel_serial_bits::value,
			      text_to_int(text));
		break;
	case field_kind::modes:
		enable_name(field_at<vostrel_serial_mode>(record, r),
			    r.size / sizeof(vostrel_serial_mode), text);
		break;
	default:
		break;
	}
}

// Applies the value that the key list found for row r to the record: a
// fixed_text field takes the string, at most size - 1 characters of it with
// every byte after the text zero; a list applies each of its texts in turn
// (apply_text); an element that is not a string carries no text and changes
// nothing.
void apply_row(const row &r, const blob_attr *attr, vostrel_serial *record)
{
	if (r.kind == field_kind::fixed_text) {
		char *text_field = field_at<char>(record, r);
		std::memset(text_field, 0, r.size);
		if (const char *text = attr_text(attr))
			std::snprintf(text_field, r.size, "%s", text);
		return;
	}
	for_each_text(attr, [&](const char *text) { apply_text(r, text, record); });
}

// Applies one element of "serial" to a record that holds the all-disabled
// defaults. Only a sound table has members; anything else leaves the
// defaults. Each key the key list finds runs its handler once, on its
// member. A member whose name only begins with a key ("bauds_extra") adds
// nothing: it stands for that key's own member, if there is one, and the
// handlers give the same result when run again, each on fields of its own.
void parse_element(const blob_attr *element, vostrel_serial *record)
{
	if (!attr_is_sound(element) || blob_id(element) != BLOBMSG_TYPE_TABLE)
		return;

	blob_attr *tb[serial_keys];
	parse_keys(serial_policy, tb, element);
	for (std::size_t slot = 0; slot < serial_keys; slot++)
		if (tb[slot])
			apply_row(serial_section.rows[serial_section.slot_row[slot]], tb[slot], record);
}

} // namespace

void serial_set_defaults(vostrel_serial *record, bool usb_default)
{
	const uint8_t enabled = usb_default ? 1 : 0;
	vostrel_serial fresh;
	std::memset(&fresh, 0, sizeof(fresh));

	set_numbers(fresh.bauds, &vostrel_serial_baud::rate, serial_bauds,
		    enabled);
	set_numbers(fresh.data_bits, &vostrel_serial_bits::value,
		    serial_data_bits, enabled);
	set_numbers(fresh.stop_bits, &vostrel_serial_bits::value,
		    serial_stop_bits, enabled);
	set_names(fresh.parity_types, VOSTREL_SERIAL_PARITY_TYPES, serial_parity_types, enabled);
	set_names(fresh.flow_control, VOSTREL_SERIAL_FLOW_CONTROL, serial_flow_control, enabled);
	set_names(fresh.duplex, VOSTREL_SERIAL_DUPLEX, serial_duplex, enabled);
	if (usb_default)
		std::snprintf(fresh.device, sizeof(fresh.device), "%s%s",
			      device_dir, usb_device_name);

	std::memcpy(record, &fresh, sizeof(fresh));
}

} // namespace vostrel

using namespace vostrel;

int vostrel_parse_serial(vostrel_serial *records, int capacity,
			 struct blob_attr *serial_attr,
			 const vostrel_hwinfo *hwinfo)
{
	if (!records || !hwinfo || capacity < 1)
		return 0;

	int count = 0;
	if (hwinfo->usb) {
		serial_set_defaults(&records[0], true);
		count = 1;
	}
	if (!attr_is_sound(serial_attr))
		return count;

	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, serial_attr, rem)
	{
		if (count >= capacity) {
			log_error("Too many serial devices for vostrel! omitting...");
			return count;
		}
		vostrel_serial *record = &records[count];
		serial_set_defaults(record, false);
		parse_element(cur, record);
		count++;
	}
	return count;
}
