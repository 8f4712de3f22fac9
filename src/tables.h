// SPDX-License-Identifier: ISC
// The record's sections as tables. Each row names one field of a record
// entry: the key that fills it (NULL for a field no key fills), the blobmsg
// type the key needs, where the field lies, what kind of value it holds, and
// the label it is shown under (NULL: the key). The rows stand in the order
// the record is shown; the key list that the build matches is made from the
// rows that have a key, in the same order. The build, the release, the
// record walker, the command's text and the linter all read these rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

extern "C" {
#include <libubox/blobmsg.h>
}

#include "text_pool.h"
#include "tools_api.h"
#include "vostrel.h"

namespace vostrel {

enum class field_kind : std::uint8_t {
	text,      // char *, by the string rule
	flag,      // an unsigned integer: 1 for a true BOOL, 0 otherwise
	integer,   // int32_t from an INT32, 0 when absent
	unsigned_integer, // uint32_t from an INT32, 0 when absent
	digits,    // int32_t from a STRING read as atoi reads it, 0 when absent
	blob,      // blob_attr *: a copy of the value, NULL when absent
	list,      // an array of entries and its count (see list_of)
	name,      // char *: the entry's own member name; no key
	role,      // vostrel_modem_type, set once the modems are read; no key
	role_name, // the same field, shown as its text; no key
	object,    // a section whose fields lie in the same entry (see sub)
	flags,     // vostrel_hwinfo: a flag per key of hwinfo_flags
	// The serial vocabulary: a record holds every entry and the key only
	// switches their enabled flags (serial.cpp).
	device,    // char[N]: "/dev/" and the last string of an array
	fixed_text, // char[N]: a string, cut to N - 1 characters
	bauds,     // vostrel_serial_baud[N]
	bits,      // vostrel_serial_bits[N]
	modes,     // vostrel_serial_mode[N]
};

struct section;

// What a list field holds: entries of a section, with a count field beside
// the array. Entries past the capacity are dropped; the first of them logs
// overflow, unless that is NULL.
struct list_of {
	const section *entries;
	std::size_t entry_size;
	std::uint32_t count_offset;
	bool count_signed; // int32_t, else uint32_t
	std::int32_t capacity;
	const char *overflow;
	// Called once the list is filled, with its first entry and the count.
	void (*filled)(void *first, std::int32_t count);
};

// The lists and the object sections that rows name, by index into
// the arrays lists and objects of record_tables (below).
enum class list_id : std::uint8_t {
	none,
	net_ports,
	networks,
	switch_ports,
	switch_roles,
	switches,
	modems,
	serial,
};

enum class object_id : std::uint8_t { none, model, bridge };

// The labels rows are shown under where that is not their key: few rows
// have one, so a row names its label by index into this table (0: none).
struct row_label {
	char text[11];
};

inline constexpr row_label row_labels[] = {
	{""}, {"name"}, {"modem_type"}, {"role"}, {"device"}, {"networks"}, {"switches"},
};

// The key is held in the row, and the label, lists and sections are named
// by index, so that a row holds no pointer: the tables need no relocation
// when the object is loaded, and stay shared between processes. The numbers
// are as narrow as they can be: a row takes 26 bytes.
struct row {
	std::uint16_t offset;
	std::uint16_t size;
	std::uint8_t type; // the blobmsg type the key needs
	field_kind kind;
	list_id list_at;
	object_id sub_at;     // kind object: its rows
	std::uint8_t label_at; // in row_labels; 0: shown under the key
	char key_text[16];     // empty for a field no key fills

	// Kind list: what it holds; NULL otherwise.
	const list_of *list() const;
	// Kind object: its section; NULL otherwise.
	const section *sub() const;

	constexpr bool has_key() const { return key_text[0] != '\0'; }
	constexpr const char *key() const { return has_key() ? key_text : nullptr; }
	constexpr const char *shown() const
	{
		return label_at ? row_labels[label_at].text : key_text;
	}
};
static_assert(sizeof(row) == 26, "a row holds no padding but its last byte");

// The index of a label in row_labels; one the table lacks stops the build.
constexpr std::uint8_t label_index(const char *label)
{
	for (std::size_t i = 1; i < sizeof(row_labels) / sizeof(row_labels[0]); i++)
		if (same_text(row_labels[i].text, label))
			return static_cast<std::uint8_t>(i);
	text_not_in_pool();
	return 0;
}

// A key list as the record build matches it: the keys, the lengths of their
// names, and how many there are. Names within one list are unique.
struct key_names {
	const blobmsg_policy *keys;
	const std::uint8_t *lens;
	std::size_t count;
};

// A section: its rows, and the key list made from them. slot_row[i] is the
// row of key i.
struct section {
	const row *rows;
	std::size_t row_count;
	const blobmsg_policy *keys;
	const std::uint8_t *key_lens;
	const std::uint8_t *slot_row;
	std::size_t key_count;
	// Every row is a text under a key of its own, in key order (the ports
	// of a network): entries are filled and released as a row of string
	// copies, without a dispatch per field.
	bool texts_only;

	constexpr key_names names() const { return {keys, key_lens, key_count}; }
};

// ---------------------------------------------------------------------------
// Making rows: the field's type is checked against the kind.

void row_kind_does_not_fit_field(); // never defined: a misfit stops the build

template <typename T> constexpr bool fits(field_kind kind)
{
	using E = std::remove_extent_t<T>;
	switch (kind) {
	case field_kind::text:
	case field_kind::name: return std::is_same_v<T, char *>;
	case field_kind::flag:
		return std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t>;
	case field_kind::integer:
	case field_kind::digits: return std::is_same_v<T, std::int32_t>;
	case field_kind::unsigned_integer: return std::is_same_v<T, std::uint32_t>;
	case field_kind::blob: return std::is_same_v<T, blob_attr *>;
	case field_kind::list: return std::is_array_v<T>;
	case field_kind::role:
	case field_kind::role_name: return std::is_same_v<T, vostrel_modem_type>;
	case field_kind::device:
	case field_kind::fixed_text: return std::is_array_v<T> && std::is_same_v<E, char>;
	case field_kind::bauds: return std::is_array_v<T> && std::is_same_v<E, vostrel_serial_baud>;
	case field_kind::bits: return std::is_array_v<T> && std::is_same_v<E, vostrel_serial_bits>;
	case field_kind::modes: return std::is_array_v<T> && std::is_same_v<E, vostrel_serial_mode>;
	case field_kind::object: return true;
	case field_kind::flags: return std::is_same_v<T, vostrel_hwinfo>;
	}
	return false;
}

template <typename T>
constexpr row make_row(const char *key, enum blobmsg_type type, std::size_t offset, field_kind kind,
		       const char *label, list_id list, object_id sub = object_id::none)
{
	if (!fits<T>(kind) || (!key && !label) || (key && !*key) || (label && !*label) ||
	    offset > 0xffff || sizeof(T) > 0xffff)
		row_kind_does_not_fit_field();
	row r{};
	r.type = static_cast<std::uint8_t>(type);
	r.offset = static_cast<std::uint16_t>(offset);
	r.size = static_cast<std::uint16_t>(sizeof(T));
	r.kind = kind;
	if (key)
		copy_text(r.key_text, key);
	if (label)
		r.label_at = label_index(label);
	r.list_at = list;
	r.sub_at = sub;
	return r;
}

// A row that holds no list.
template <typename T>
constexpr row make_row(const char *key, enum blobmsg_type type, std::size_t offset, field_kind kind,
		       const char *label, std::nullptr_t, object_id sub = object_id::none)
{
	return make_row<T>(key, type, offset, kind, label, list_id::none, sub);
}

// VOSTREL_ROW(entry type, field, key, blobmsg type suffix, kind, label,
// list[, section]). For kind object, field is the section's first field.
#define VOSTREL_ROW(Entry, field, key, type, kind, ...)                                \
	::vostrel::make_row<decltype(Entry::field)>(key, BLOBMSG_TYPE_##type,          \
						    offsetof(Entry, field),            \
						    ::vostrel::field_kind::kind, __VA_ARGS__)

// ---------------------------------------------------------------------------
// Key lists made from rows.

template <std::size_t N> constexpr std::size_t keyed(const row (&rows)[N])
{
	std::size_t n = 0;
	for (const row &r : rows)
		n += r.has_key();
	return n;
}

template <std::size_t K> struct key_list {
	blobmsg_policy keys[K];
	std::uint8_t lens[K];
	std::uint8_t rows[K];
};

template <std::size_t K, std::size_t N> constexpr key_list<K> make_keys(const row (&rows)[N])
{
	key_list<K> list{};
	std::size_t k = 0;
	for (std::size_t i = 0; i < N; i++) {
		if (!rows[i].has_key())
			continue;
		// Names are unique within a section: a member matches one key at
		// most (match_section_keys relies on it).
		for (std::size_t j = 0; j < k; j++) {
			if (same_text(list.keys[j].name, rows[i].key_text))
				row_kind_does_not_fit_field();
		}
		list.keys[k].name = rows[i].key_text;
		list.keys[k].type = static_cast<enum blobmsg_type>(rows[i].type);
		list.lens[k] = static_cast<std::uint8_t>(text_length(rows[i].key_text));
		list.rows[k] = static_cast<std::uint8_t>(i);
		k++;
	}
	return list;
}

// The slot in the key list of the row whose field lies at offset: how code
// that picks one key names it, by its field.
template <std::size_t N> constexpr std::size_t key_slot(const row (&rows)[N], std::size_t offset)
{
	std::size_t k = 0;
	for (const row &r : rows) {
		if (r.has_key() && r.offset == offset)
			return k;
		k += r.has_key();
	}
	row_kind_does_not_fit_field();
	return k;
}

// The key of slot k of the key list made from rows: the name, for code
// that copies it at compile time.
template <std::size_t N> constexpr const char *slot_key(const row (&rows)[N], std::size_t k)
{
	for (const row &r : rows) {
		if (r.has_key() && k-- == 0)
			return r.key_text;
	}
	row_kind_does_not_fit_field();
	return nullptr;
}

template <std::size_t N> constexpr bool only_texts(const row (&rows)[N])
{
	for (const row &r : rows)
		if (!r.has_key() || r.kind != field_kind::text)
			return false;
	return true;
}

// ---------------------------------------------------------------------------
// The sections.

// "model" and "bridge": fields of the board record itself.
inline constexpr row model_rows[] = {
	VOSTREL_ROW(vostrel_board, model_id, "id", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_board, model_name, "name", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_board, model_platform, "platform", STRING, text, nullptr, nullptr),
};

inline constexpr row bridge_rows[] = {
	VOSTREL_ROW(vostrel_board, bridge_name, "name", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_board, bridge_macaddr, "macaddr", STRING, text, nullptr, nullptr),
};

// A network's "ports".
inline constexpr row net_port_rows[] = {
	VOSTREL_ROW(vostrel_net_port, name, "name", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_net_port, type, "type", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_net_port, num, "num", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_net_port, position, "position", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_net_port, block, "block", STRING, text, nullptr, nullptr),
};

// The members of "network".
inline constexpr row network_rows[] = {
	VOSTREL_ROW(vostrel_network, name, nullptr, UNSPEC, name, "name", nullptr),
	VOSTREL_ROW(vostrel_network, device, "device", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, ifname, "ifname", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, macaddr, "macaddr", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, proto, "proto", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, protocol, "protocol", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, default_ip, "default_ip", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_network, ports, "ports", ARRAY, list, nullptr, list_id::net_ports),
};

inline constexpr std::size_t network_ports_key =
	key_slot(network_rows, offsetof(vostrel_network, ports));

// A switch's "ports" and "roles".
inline constexpr row switch_port_rows[] = {
	VOSTREL_ROW(vostrel_switch_port, num, "num", INT32, integer, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_port, index, "index", INT32, integer, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_port, role, "role", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_port, device, "device", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_port, need_tag, "need_tag", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_port, want_untag, "want_untag", BOOL, flag, nullptr, nullptr),
};

inline constexpr row switch_role_rows[] = {
	VOSTREL_ROW(vostrel_switch_role, role, "role", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_role, ports, "ports", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch_role, device, "device", STRING, text, nullptr, nullptr),
};

// The members of "switch".
inline constexpr row switch_rows[] = {
	VOSTREL_ROW(vostrel_switch, name, nullptr, UNSPEC, name, "name", nullptr),
	VOSTREL_ROW(vostrel_switch, enable, "enable", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch, reset, "reset", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_switch, ports, "ports", ARRAY, list, nullptr, list_id::switch_ports),
	VOSTREL_ROW(vostrel_switch, roles, "roles", ARRAY, list, nullptr, list_id::switch_roles),
};

// The elements of "modems". Their roles depend on how many modems the board
// has, so they are set once the list is filled (modem.cpp).
inline constexpr row modem_rows[] = {
	VOSTREL_ROW(vostrel_modem, id, "id", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, vendor, "vendor", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, product, "product", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, type, "type", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, desc, "desc", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, num, "num", STRING, digits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, builtin, "builtin", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, primary, "primary", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, simcount, "simcount", INT32, unsigned_integer, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, gps, "gps", STRING, digits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, gps_out, "gps_out", BOOL, flag, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, stop_bits, "stop_bits", STRING, digits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, baudrate, "boudrate", STRING, digits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, control, "control", STRING, digits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_modem, modem_type, nullptr, UNSPEC, role, "modem_type", nullptr),
	VOSTREL_ROW(vostrel_modem, modem_type, nullptr, UNSPEC, role_name, "role", nullptr),
	VOSTREL_ROW(vostrel_modem, service_modes, "service_modes", TABLE, blob, nullptr, nullptr),
};

void set_modem_roles(void *first, std::int32_t count);

// The elements of "serial" (serial.cpp reads them).
inline constexpr row serial_rows[] = {
	VOSTREL_ROW(vostrel_serial, device, "devices", ARRAY, device, "device", nullptr),
	VOSTREL_ROW(vostrel_serial, path, "path", STRING, fixed_text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, bauds, "bauds", ARRAY, bauds, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, data_bits, "data_bits", ARRAY, bits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, stop_bits, "stop_bits", ARRAY, bits, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, parity_types, "parity_types", ARRAY, modes, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, flow_control, "flow_control", ARRAY, modes, nullptr, nullptr),
	VOSTREL_ROW(vostrel_serial, duplex, "duplex", ARRAY, modes, nullptr, nullptr),
};

// ---------------------------------------------------------------------------
// The hardware feature flags: the "hwinfo" key of each, in bit order, the
// only list of their names. Flag bit lies in bit (bit % 8) of byte (bit / 8)
// of vostrel_hwinfo on either byte order, so setting and reading one is a
// bit operation on the record's bytes. The keys are held in the rows, not
// pointed to, so that the table needs no relocation.
struct hwinfo_flag {
	char key[17];
	std::uint8_t bit;
};

inline constexpr hwinfo_flag hwinfo_flags[] = {
	{"dual_sim", 0},	  {"usb", 1},		   {"bluetooth", 2},
	{"wifi", 3},		  {"dual_band_ssid", 4},   {"wps", 5},
	{"mobile", 6},		  {"gps", 7},		   {"sfp_port", 8},
	{"ios", 9},		  {"at_sim", 10},	   {"poe", 11},
	{"ethernet", 12},	  {"sfp_switch", 13},	   {"rs232", 14},
	{"rs232_control", 15},	  {"rs485", 16},	   {"console", 17},
	{"dual_modem", 18},	  {"m2_modem", 19},	   {"sd_card", 20},
	{"sw_rst_on_init", 21},	  {"dsa", 22},		   {"nat_offloading", 23},
	{"hw_nat", 24},		  {"vcert", 25},	   {"port_link", 26},
	{"multi_tag", 27},	  {"micro_usb", 28},	   {"soft_port_mirror", 29},
	{"gigabit_port", 30},	  {"2_5_gigabit_port", 31}, {"esim", 32},
	{"custom_usbcfg", 33},	  {"mbus", 34},		   {"urc_control", 35},
};

constexpr std::size_t hwinfo_flag_count = sizeof(hwinfo_flags) / sizeof(hwinfo_flags[0]);

// The flag that gives a board the library's USB serial device.
constexpr unsigned int hwinfo_usb_bit = 1;

constexpr bool in_bit_order()
{
	for (std::size_t i = 0; i < hwinfo_flag_count; i++)
		if (hwinfo_flags[i].bit != i)
			return false;
	return true;
}

static_assert(in_bit_order(), "the flags are listed in bit order");
static_assert(hwinfo_flag_count <= 8 * sizeof(vostrel_hwinfo), "every flag has a bit");

// The lengths of the flags' names, in the same order, with which the record
// build matches the members of "hwinfo" against the key list below.
struct hwinfo_key_lens {
	std::uint8_t of[hwinfo_flag_count];
};

constexpr hwinfo_key_lens make_hwinfo_lens()
{
	hwinfo_key_lens lens{};
	for (std::size_t i = 0; i < hwinfo_flag_count; i++) {
		if (text_length(hwinfo_flags[i].key) > 255)
			row_kind_does_not_fit_field();
		for (std::size_t j = 0; j < i; j++) // unique, as in every key list
			if (same_text(hwinfo_flags[j].key, hwinfo_flags[i].key))
				row_kind_does_not_fit_field();
		lens.of[i] = static_cast<std::uint8_t>(text_length(hwinfo_flags[i].key));
	}
	return lens;
}

inline constexpr hwinfo_key_lens hwinfo_lens = make_hwinfo_lens();

// The "hwinfo" key list, made from hwinfo_flags in the same order, for the
// record build and the checker.
struct hwinfo_key_list {
	blobmsg_policy keys[hwinfo_flag_count];
};

constexpr hwinfo_key_list make_hwinfo_keys()
{
	hwinfo_key_list list{};
	for (std::size_t i = 0; i < hwinfo_flag_count; i++) {
		list.keys[i].name = hwinfo_flags[i].key;
		list.keys[i].type = BLOBMSG_TYPE_BOOL;
	}
	return list;
}

inline bool hwinfo_is_set(const vostrel_hwinfo &flags, unsigned int bit)
{
	unsigned char bytes[sizeof(vostrel_hwinfo)];
	std::memcpy(bytes, &flags, sizeof(bytes));
	return (bytes[bit / 8] >> (bit % 8) & 1) != 0;
}

inline void hwinfo_set(vostrel_hwinfo &flags, unsigned int bit)
{
	unsigned char bytes[sizeof(vostrel_hwinfo)];
	std::memcpy(bytes, &flags, sizeof(bytes));
	bytes[bit / 8] = static_cast<unsigned char>(bytes[bit / 8] | 1u << (bit % 8));
	std::memcpy(&flags, bytes, sizeof(bytes));
}

// ---------------------------------------------------------------------------
// The top level of the document: the board record's sections. Its key list
// is top_policy, and top_key names its slots.
inline constexpr row board_rows[] = {
	VOSTREL_ROW(vostrel_board, model_id, "model", TABLE, object, nullptr, nullptr, object_id::model),
	VOSTREL_ROW(vostrel_board, bridge_name, "bridge", TABLE, object, nullptr, nullptr,
		    object_id::bridge),
	VOSTREL_ROW(vostrel_board, release_version, "release_version", STRING, text, nullptr, nullptr),
	VOSTREL_ROW(vostrel_board, networks, "network", TABLE, list, "networks", list_id::networks),
	VOSTREL_ROW(vostrel_board, switches, "switch", TABLE, list, "switches", list_id::switches),
	VOSTREL_ROW(vostrel_board, modems, "modems", ARRAY, list, nullptr, list_id::modems),
	VOSTREL_ROW(vostrel_board, hwinfo, "hwinfo", TABLE, flags, nullptr, nullptr),
	VOSTREL_ROW(vostrel_board, serial, "serial", ARRAY, list, nullptr, list_id::serial),
};

enum top_key : int {
	TOP_MODEL = key_slot(board_rows, offsetof(vostrel_board, model_id)),
	TOP_BRIDGE = key_slot(board_rows, offsetof(vostrel_board, bridge_name)),
	TOP_RELEASE_VERSION = key_slot(board_rows, offsetof(vostrel_board, release_version)),
	TOP_NETWORK = key_slot(board_rows, offsetof(vostrel_board, networks)),
	TOP_SWITCH = key_slot(board_rows, offsetof(vostrel_board, switches)),
	TOP_MODEMS = key_slot(board_rows, offsetof(vostrel_board, modems)),
	TOP_HWINFO = key_slot(board_rows, offsetof(vostrel_board, hwinfo)),
	TOP_SERIAL = key_slot(board_rows, offsetof(vostrel_board, serial)),
	TOP_COUNT = keyed(board_rows)
};

// ---------------------------------------------------------------------------
// What the code reads at run time beside the rows: the key lists made from
// them, the sections, the lists and the two arrays that rows index. They are
// members of one object, which the library defines (tables.cpp) and exports:
// the private object reads the library's copy through that one name rather
// than holding one of its own, and so reaches the library's rows through
// them. Code names each member by the references below (model_section,
// network_policy, modem_list ...). What is known at compile time (keyed,
// key_slot, slot_key, the top_key slots) is taken from the rows themselves.
struct record_tables {
	key_list<keyed(model_rows)> model_keys;
	key_list<keyed(bridge_rows)> bridge_keys;
	key_list<keyed(net_port_rows)> net_port_keys;
	key_list<keyed(network_rows)> network_keys;
	key_list<keyed(switch_port_rows)> switch_port_keys;
	key_list<keyed(switch_role_rows)> switch_role_keys;
	key_list<keyed(switch_rows)> switch_keys;
	key_list<keyed(modem_rows)> modem_keys;
	key_list<keyed(serial_rows)> serial_keys;
	key_list<keyed(board_rows)> top_keys;
	hwinfo_key_list hwinfo_keys;
	section model, bridge, net_port, network, switch_port, switch_role, switch_, modem, serial, top;
	list_of net_ports, networks, switch_ports, switch_roles, switches, modems, serials;
	// By list_id and object_id: pointers in two small arrays instead of
	// one in every row.
	const list_of *lists[8];
	const section *objects[3];
	// The sections a document must hold, each as a table, for the library
	// to take it (vostrel_get with no key gives 3 otherwise).
	top_key required[3];
};

VOSTREL_PRIVATE_API extern const record_tables tables VOSTREL_PRIVATE_NAME(tables);

#define VOSTREL_SECTION(name, member)                                                 \
	inline constexpr const section &name##_section = tables.member;                  \
	inline constexpr const blobmsg_policy(&name##_policy)[std::size(                 \
		tables.name##_keys.keys)] = tables.name##_keys.keys
VOSTREL_SECTION(model, model);
VOSTREL_SECTION(bridge, bridge);
VOSTREL_SECTION(net_port, net_port);
VOSTREL_SECTION(network, network);
VOSTREL_SECTION(switch_port, switch_port);
VOSTREL_SECTION(switch_role, switch_role);
VOSTREL_SECTION(switch, switch_);
VOSTREL_SECTION(modem, modem);
VOSTREL_SECTION(serial, serial);
VOSTREL_SECTION(top, top);
#undef VOSTREL_SECTION

inline constexpr const list_of &net_port_list = tables.net_ports;
inline constexpr const list_of &network_list = tables.networks;
inline constexpr const list_of &switch_port_list = tables.switch_ports;
inline constexpr const list_of &switch_role_list = tables.switch_roles;
inline constexpr const list_of &switch_list = tables.switches;
inline constexpr const list_of &modem_list = tables.modems;
inline constexpr const list_of &serial_list = tables.serials;

inline constexpr const blobmsg_policy (&hwinfo_policy)[hwinfo_flag_count] = tables.hwinfo_keys.keys;

inline constexpr const top_key (&required_sections)[std::size(tables.required)] = tables.required;

inline const list_of *row::list() const
{
	return tables.lists[static_cast<std::size_t>(list_at)];
}

inline const section *row::sub() const
{
	return tables.objects[static_cast<std::size_t>(sub_at)];
}

inline bool is_required_section(std::size_t key)
{
	for (const top_key k : required_sections)
		if (static_cast<std::size_t>(k) == key)
			return true;
	return false;
}

// Whether the top-level slots of a document hold every required section.
inline bool has_required_sections(blob_attr *const (&top)[TOP_COUNT])
{
	for (const top_key k : required_sections)
		if (!top[k])
			return false;
	return true;
}

// ---------------------------------------------------------------------------
// Reading and writing a field of an entry through its row.

template <typename T> inline T *field_at(void *entry, const row &r)
{
	return reinterpret_cast<T *>(static_cast<unsigned char *>(entry) + r.offset);
}

template <typename T> inline const T *field_at(const void *entry, const row &r)
{
	return reinterpret_cast<const T *>(static_cast<const unsigned char *>(entry) + r.offset);
}

// An unsigned integer field of 1 or 4 bytes (a flag), or an int32_t/uint32_t.
inline std::int64_t unsigned_field(const void *entry, const row &r)
{
	if (r.size == 1)
		return *field_at<std::uint8_t>(entry, r);
	return *field_at<std::uint32_t>(entry, r);
}

// The count of a list field, bounded by its capacity (a count of 0 or less
// is none).
inline std::int32_t list_count(const void *entry, const list_of &list)
{
	const auto *at = static_cast<const unsigned char *>(entry) + list.count_offset;
	std::int64_t count;
	if (list.count_signed)
		count = *reinterpret_cast<const std::int32_t *>(at);
	else
		count = *reinterpret_cast<const std::uint32_t *>(at);
	return count < 0 ? 0 : count > list.capacity ? list.capacity : static_cast<std::int32_t>(count);
}

inline void set_list_count(void *entry, const list_of &list, std::int32_t count)
{
	auto *at = static_cast<unsigned char *>(entry) + list.count_offset;
	if (list.count_signed)
		*reinterpret_cast<std::int32_t *>(at) = count;
	else
		*reinterpret_cast<std::uint32_t *>(at) = static_cast<std::uint32_t>(count);
}

// Entry i of a list field.
inline void *list_entry(void *entry, const row &r, std::int32_t i)
{
	return static_cast<unsigned char *>(entry) + r.offset +
	       static_cast<std::size_t>(i) * r.list()->entry_size;
}

inline const void *list_entry(const void *entry, const row &r, std::int32_t i)
{
	return static_cast<const unsigned char *>(entry) + r.offset +
	       static_cast<std::size_t>(i) * r.list()->entry_size;
}

} // namespace vostrel
