// SPDX-License-Identifier: ISC
// The document view's sections as tables: for each section of the board file
// (the record's and stock OpenWrt's), the keys it knows, how each is shown
// and under which name. The view walker (view.cpp) reads them; members that
// no row takes are shown as they are, under the section's "other" name.
// The rows of OpenWrt's sections also say what OpenWrt's readers take, and
// `check --profile openwrt` walks them too (openwrt_keys.h), so that a key
// OpenWrt adds is written here once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_pool.h"

namespace vostrel {

namespace openwrt {

// The JSON types of a value, as bits: what OpenWrt's readers take.
enum kinds : std::uint8_t {
	string = 1,
	integer = 2,
	boolean = 4,
	object = 8,
	array = 16,
	scalar = string | integer | boolean,
};

// What a text is meant to be, for the rules that look at values.
enum class text : std::uint8_t { any, mac, ip };

} // namespace openwrt

enum class view_kind : std::uint8_t {
	text,      // a string
	boolean,   // true or false
	integer,   // an integer of any width
	digits,    // a string of decimal digits, shown as the number
	value,     // any value, shown as it is
	secret,    // any value, shown as "(hidden)" (an array: one per element)
	object,    // an object: the rows of sub
	map,       // an object of objects by name, each with the rows of sub
	entries,   // an object of objects by name: an array, each with "name"
	list,      // an array of objects, each with the rows of sub
	ports,     // a list whose plain strings are entries by that name
	serial,    // a list, led by the library's USB device on "hwinfo.usb"
	flags,     // "hwinfo": every feature flag by its key
	device,    // "/dev/" and the last string of an array
	numbers,   // an array of strings, those of decimal digits as numbers
	role,      // a modem's role as its number (no key)
	role_name, // a modem's role as its text (no key)
	unshown,   // a key OpenWrt writes that the view leaves among the others
};

// Every section of the tables below, by which rows link to one another.
enum class view_id : std::uint8_t {
	none,
	model,
	bridge,
	net_port,
	network,
	switch_port,
	switch_role,
	switch_,
	modem,
	serial,
	network_device,
	led,
	system,
	atmbridge,
	dsl_modem,
	dsl,
	rssimon,
	gpioswitch,
	ssid,
	ssid_bands,
	wlan_defaults,
	radio,
	wlan,
	poe,
	credentials,
	top,
	ow_model,
	ow_network_entry,
	ow_top,
};

struct view_section_def;

// The pointers first and the bytes after them, so that a row has no
// padding; the rows are written in the order of the constructor's
// arguments.
struct view_row_def {
	const char *key; // in the file; NULL for a value the view works out
	const char *label; // shown as; NULL: the key
	view_id sub;
	// A map whose names are fixed (the bands of the SSIDs): the section
	// of those names, for the checker.
	view_id names = view_id::none;
	view_kind kind;
	// What OpenWrt's readers take here, for `check --profile openwrt`: the
	// JSON types (0: those the kind shows), for an array of plain values
	// the types of its elements, and what a text is meant to be.
	std::uint8_t accepts = 0;
	std::uint8_t elements = 0;
	openwrt::text text_kind = openwrt::text::any;

	constexpr view_row_def(const char *key_, view_kind kind_, const char *label_ = nullptr,
			   view_id sub_ = view_id::none)
		: key(key_), label(label_), sub(sub_), kind(kind_)
	{
	}

};

// A row whose value OpenWrt's readers take as other types than it is
// shown as (for an array of plain values: elements of those types).
constexpr view_row_def read_as(view_row_def r, std::uint8_t accepts, std::uint8_t elements = 0)
{
	r.accepts = accepts;
	r.elements = elements;
	return r;
}

// A map row whose member names are those of the section names.
constexpr view_row_def with_names(view_row_def r, view_id names)
{
	r.names = names;
	return r;
}

// A text row that holds a MAC or an IP address.
constexpr view_row_def address(const char *key, openwrt::text kind)
{
	view_row_def r{key, view_kind::text};
	r.text_kind = kind;
	return r;
}

struct view_section_def {
	view_id id;
	const view_row_def *rows;
	std::size_t count;
	// The name of the object that holds the members no row takes (the
	// unknown keys, and known ones of another type); NULL: "other".
	const char *others = nullptr;
	// An entry of an object by name (kind entries): the member that holds
	// that name; NULL: "name". A section whose entries have a "name" of
	// their own holds it under "id".
	const char *entry_key = nullptr;
	// For the checker: unknown keys are expected here (a switch's
	// attributes, a radio's further fields), and the section of the
	// entries that the members no row takes are (the radios of "wlan").
	bool open = false;
	view_id each_other = view_id::none;
};

template <std::size_t N>
constexpr view_section_def make_view(view_id id, const view_row_def (&rows)[N], const char *others = nullptr,
				     const char *entry_key = nullptr, bool open = false,
				     view_id each_other = view_id::none)
{
	static_assert(N <= 32, "the walker keeps at most 32 rows of a section at hand");
	return {id, rows, N, others, entry_key, open, each_other};
}

using vk = view_kind;
namespace ow = openwrt;

// --- The record's sections, in the shape the record is shown in. The
// checker reads the bridge's and the switch's rows as OpenWrt's keys too.

inline constexpr view_row_def view_model_rows[] = {
	{"id", vk::text}, {"name", vk::text}, {"platform", vk::text},
};
inline constexpr view_section_def view_model_def = make_view(view_id::model, view_model_rows);

inline constexpr view_row_def view_bridge_rows[] = {{"name", vk::text}, address("macaddr", ow::text::mac)};
inline constexpr view_section_def view_bridge_def = make_view(view_id::bridge, view_bridge_rows);

inline constexpr view_row_def view_net_port_rows[] = {
	{"name", vk::text}, {"type", vk::text}, {"num", vk::text}, {"position", vk::text},
	{"block", vk::text},
};
inline constexpr view_section_def view_net_port_def = make_view(view_id::net_port, view_net_port_rows);

// OpenWrt writes "device" or, for several devices, "ports" (as strings),
// "protocol" and "macaddr"; any other option lands under "other".
inline constexpr view_row_def view_network_rows[] = {
	{"device", vk::text},   {"ifname", vk::text},
	{"macaddr", vk::text},  {"proto", vk::text},
	{"protocol", vk::text}, {"default_ip", vk::text},
	{"ports", vk::ports, nullptr, view_id::net_port},
};
inline constexpr view_section_def view_network_def = make_view(view_id::network, view_network_rows);

inline constexpr view_row_def view_switch_port_rows[] = {
	{"num", vk::integer},	   {"index", vk::integer},    {"role", vk::text},
	{"device", vk::text},	   {"need_tag", vk::boolean}, {"want_untag", vk::boolean},
	read_as({"attr", vk::value}, ow::object),
};
inline constexpr view_section_def view_switch_port_def = make_view(view_id::switch_port, view_switch_port_rows);

inline constexpr view_row_def view_switch_role_rows[] = {
	{"role", vk::text}, {"ports", vk::text}, {"device", vk::text},
};
inline constexpr view_section_def view_switch_role_def = make_view(view_id::switch_role, view_switch_role_rows);

// The switch's own attributes (ucidef_add_switch_attr) are its other keys.
inline constexpr view_row_def view_switch_rows[] = {
	{"enable", vk::boolean},
	{"reset", vk::boolean},
	{"ports", vk::list, nullptr, view_id::switch_port},
	{"roles", vk::list, nullptr, view_id::switch_role},
	{"ar8xxx_mib_type", vk::integer},
	{"ar8xxx_mib_poll_interval", vk::integer},
};
inline constexpr view_section_def view_switch_def = make_view(view_id::switch_, view_switch_rows, "attributes", nullptr, true);

inline constexpr view_row_def view_modem_rows[] = {
	{"id", vk::text},
	{"vendor", vk::text},
	{"product", vk::text},
	{"type", vk::text},
	{"desc", vk::text},
	{"num", vk::digits},
	{"builtin", vk::boolean},
	{"primary", vk::boolean},
	{"simcount", vk::integer},
	{"gps", vk::digits},
	{"gps_out", vk::boolean},
	{"stop_bits", vk::digits},
	{"boudrate", vk::digits},
	{"control", vk::digits},
	{nullptr, vk::role, "modem_type"},
	{nullptr, vk::role_name, "role"},
	{"service_modes", vk::value},
};
inline constexpr view_section_def view_modem_def = make_view(view_id::modem, view_modem_rows);

inline constexpr view_row_def view_serial_rows[] = {
	{"devices", vk::device, "device"}, {"devices", vk::value},
	{"path", vk::text},		   {"bauds", vk::numbers},
	{"data_bits", vk::numbers},	   {"stop_bits", vk::numbers},
	{"parity_types", vk::value},	   {"flow_control", vk::value},
	{"duplex", vk::value},
};
inline constexpr view_section_def view_serial_def = make_view(view_id::serial, view_serial_rows);

// --- Stock OpenWrt's sections, in the file's own shape: objects by name
// become arrays of entries with "name" (or "id"), as the networks are. The
// checker reads these rows as OpenWrt's keys.

inline constexpr view_row_def view_network_device_rows[] = {
	address("macaddr", ow::text::mac), {"path", vk::text}, {"port", vk::text},
	{"gro", vk::text}, {"conduit", vk::text},
};
inline constexpr view_section_def view_network_device_def = make_view(view_id::network_device, view_network_device_rows);

// What a LED holds depends on its kind (ucidef_set_led_*): every key of
// every kind is listed, absent ones are null.
inline constexpr view_row_def view_led_rows[] = {
	{"name", vk::text},
	{"sysfs", vk::text},
	{"type", vk::text},
	{"trigger", vk::text},
	read_as({"default", vk::value}, ow::string),
	{"gpio", vk::integer},
	{"inverted", vk::boolean},
	{"device", vk::text},
	{"mode", vk::text},
	{"iface", vk::text},
	{"minq", vk::text},
	{"maxq", vk::text},
	{"offset", vk::text},
	{"factor", vk::text},
	read_as({"port_mask", vk::value}, ow::string),
	read_as({"speed_mask", vk::value}, ow::string),
	read_as({"port_state", vk::value}, ow::string),
	{"delayon", vk::integer},
	{"delayoff", vk::integer},
	read_as({"ports", vk::value}, ow::array, ow::string),
};
inline constexpr view_section_def view_led_def = make_view(view_id::led, view_led_rows, nullptr, "id");

inline constexpr view_row_def view_system_rows[] = {
	address("label_macaddr", ow::text::mac), {"compat_version", vk::text}, {"hostname", vk::text},
	{"timezone", vk::text}, read_as({"ntpserver", vk::value}, ow::array, ow::string),
};
inline constexpr view_section_def view_system_def = make_view(view_id::system, view_system_rows);

inline constexpr view_row_def view_atmbridge_rows[] = {
	{"vpi", vk::integer}, {"vci", vk::integer},	 {"encaps", vk::text},
	{"payload", vk::text}, {"nameprefix", vk::text},
};
inline constexpr view_section_def view_atmbridge_def = make_view(view_id::atmbridge, view_atmbridge_rows);

inline constexpr view_row_def view_dsl_modem_rows[] = {
	{"type", vk::text}, {"annex", vk::text},     {"firmware", vk::text},
	{"tone", vk::text}, {"xfer_mode", vk::text},
};
inline constexpr view_section_def view_dsl_modem_def = make_view(view_id::dsl_modem, view_dsl_modem_rows);

inline constexpr view_row_def view_dsl_rows[] = {
	{"atmbridge", vk::object, nullptr, view_id::atmbridge},
	{"modem", vk::object, nullptr, view_id::dsl_modem},
};
inline constexpr view_section_def view_dsl_def = make_view(view_id::dsl, view_dsl_rows);

inline constexpr view_row_def view_rssimon_rows[] = {{"refresh", vk::integer}, {"threshold", vk::integer}};
inline constexpr view_section_def view_rssimon_def = make_view(view_id::rssimon, view_rssimon_rows);

inline constexpr view_row_def view_gpioswitch_rows[] = {
	{"name", vk::text}, {"pin", vk::text}, read_as({"default", vk::value}, ow::integer),
};
inline constexpr view_section_def view_gpioswitch_def = make_view(view_id::gpioswitch, view_gpioswitch_rows, nullptr, "id");

// The default Wi-Fi key is a secret: the view says only whether one is set.
inline constexpr view_row_def view_ssid_rows[] = {
	{"ssid", vk::text},
	{"encryption", vk::text},
	read_as({"key", vk::secret}, ow::string),
	read_as({"mac_count", vk::value}, ow::string),
	read_as({"htmode", vk::unshown}, ow::string),
};
inline constexpr view_section_def view_ssid_def = make_view(view_id::ssid, view_ssid_rows);

// The SSIDs by band: one for all bands, or one for each.
inline constexpr view_row_def view_ssid_band_rows[] = {
	{"all", vk::object, nullptr, view_id::ssid},
	{"2g", vk::object, nullptr, view_id::ssid},
	{"5g", vk::object, nullptr, view_id::ssid},
	{"6g", vk::object, nullptr, view_id::ssid},
};
inline constexpr view_section_def view_ssid_bands_def = make_view(view_id::ssid_bands, view_ssid_band_rows);

inline constexpr view_row_def view_wlan_defaults_rows[] = {
	{"country", vk::text},
	with_names({"ssids", vk::map, nullptr, view_id::ssid}, view_id::ssid_bands),
};
inline constexpr view_section_def view_wlan_defaults_def = make_view(view_id::wlan_defaults, view_wlan_defaults_rows);

// A radio: the wifi scripts write more fields than its path.
inline constexpr view_row_def view_radio_rows[] = {{"path", vk::text}};
inline constexpr view_section_def view_radio_def = make_view(view_id::radio, view_radio_rows, nullptr, nullptr, true);

// Besides its defaults, "wlan" holds the radios by name, as they are.
inline constexpr view_row_def view_wlan_rows[] = {
	{"defaults", vk::object, nullptr, view_id::wlan_defaults},
};
inline constexpr view_section_def view_wlan_def = make_view(view_id::wlan, view_wlan_rows, "radios", nullptr, false, view_id::radio);

inline constexpr view_row_def view_poe_rows[] = {
	{"budget", vk::text}, read_as({"ports", vk::value}, ow::array, ow::string),
};
inline constexpr view_section_def view_poe_def = make_view(view_id::poe, view_poe_rows);

inline constexpr view_row_def view_credentials_rows[] = {
	read_as({"root_password_plain", vk::secret}, ow::string),
	read_as({"root_password_hash", vk::secret}, ow::string),
	read_as({"ssh_authorized_keys", vk::secret}, ow::array, ow::string),
};
inline constexpr view_section_def view_credentials_def = make_view(view_id::credentials, view_credentials_rows);

// --- The top level: the record's sections first, in the record's order,
// then OpenWrt's.
inline constexpr view_row_def view_top_rows[] = {
	{"model", vk::object, nullptr, view_id::model},
	{"bridge", vk::object, nullptr, view_id::bridge},
	{"release_version", vk::text},
	{"network", vk::entries, "networks", view_id::network},
	{"switch", vk::entries, "switches", view_id::switch_},
	{"modems", vk::list, nullptr, view_id::modem},
	{"hwinfo", vk::flags},
	{"serial", vk::serial, nullptr, view_id::serial},
	{"network_device", vk::entries, nullptr, view_id::network_device},
	{"led", vk::entries, nullptr, view_id::led},
	{"system", vk::object, nullptr, view_id::system},
	{"dsl", vk::object, nullptr, view_id::dsl},
	{"rssimon", vk::entries, nullptr, view_id::rssimon},
	{"gpioswitch", vk::entries, nullptr, view_id::gpioswitch},
	{"wlan", vk::object, nullptr, view_id::wlan},
	{"poe", vk::object, nullptr, view_id::poe},
	{"credentials", vk::object, nullptr, view_id::credentials},
};
inline constexpr view_section_def view_top_def = make_view(view_id::top, view_top_rows);


// --- The sections stock OpenWrt writes whose keys the view takes
// otherwise (it shows the record's model and networks), and its top level:
// `check --profile openwrt` walks these (openwrt_keys.h).
namespace openwrt {

inline constexpr view_row_def model_keys[] = {{"id", vk::text}, {"name", vk::text}};
inline constexpr view_section_def model_def = make_view(view_id::ow_model, model_keys);

// A member of "network": device, or ports for several devices, protocol and
// the options ucidef_set_interface was given.
inline constexpr view_row_def network_keys[] = {
	{"device", vk::text},
	read_as({"ports", vk::value}, ow::array, ow::string),
	{"protocol", vk::text},
	address("macaddr", ow::text::mac),
	address("ipaddr", ow::text::ip),
	{"netmask", vk::text},
	{"metric", vk::text},
	{"vlan", vk::text},
	{"ifname", vk::text},
};
inline constexpr view_section_def network_entry_def = make_view(view_id::ow_network_entry, network_keys);

// The top level: every section OpenWrt's generator writes.
inline constexpr view_row_def top_keys[] = {
	{"model", vk::object, nullptr, view_id::ow_model},
	{"bridge", vk::object, nullptr, view_id::bridge},
	{"network", vk::entries, nullptr, view_id::ow_network_entry},
	{"network_device", vk::entries, nullptr, view_id::network_device},
	{"switch", vk::entries, nullptr, view_id::switch_},
	{"led", vk::entries, nullptr, view_id::led},
	{"system", vk::object, nullptr, view_id::system},
	{"dsl", vk::object, nullptr, view_id::dsl},
	{"rssimon", vk::entries, nullptr, view_id::rssimon},
	{"gpioswitch", vk::entries, nullptr, view_id::gpioswitch},
	{"wlan", vk::object, nullptr, view_id::wlan},
	{"poe", vk::object, nullptr, view_id::poe},
	{"credentials", vk::object, nullptr, view_id::credentials},
};
inline constexpr view_section_def top_def = make_view(view_id::ow_top, top_keys);

} // namespace openwrt

// ---------------------------------------------------------------------------
// The tables as the walkers read them, made from the sections above at
// compile time: every row of every section in one array, the sections in
// another, names as offsets into one pool of texts and links between
// sections as indexes. Nothing in them is a pointer, so the loader has
// nothing to relocate and their pages stay shared between processes.
// view_top, view_modem and the others below name the built sections.

// Every section, in the order of view_id (index 0 stands for none).
inline constexpr const view_section_def *view_section_defs[] = {
	nullptr,
	&view_model_def,
	&view_bridge_def,
	&view_net_port_def,
	&view_network_def,
	&view_switch_port_def,
	&view_switch_role_def,
	&view_switch_def,
	&view_modem_def,
	&view_serial_def,
	&view_network_device_def,
	&view_led_def,
	&view_system_def,
	&view_atmbridge_def,
	&view_dsl_modem_def,
	&view_dsl_def,
	&view_rssimon_def,
	&view_gpioswitch_def,
	&view_ssid_def,
	&view_ssid_bands_def,
	&view_wlan_defaults_def,
	&view_radio_def,
	&view_wlan_def,
	&view_poe_def,
	&view_credentials_def,
	&view_top_def,
	&openwrt::model_def,
	&openwrt::network_entry_def,
	&openwrt::top_def,
};

constexpr std::size_t view_section_count = sizeof(view_section_defs) / sizeof(view_section_defs[0]);
static_assert(view_section_count <= 256, "a section's index is a byte");

constexpr bool view_sections_in_order()
{
	for (std::size_t i = 1; i < view_section_count; i++)
		if (static_cast<std::size_t>(view_section_defs[i]->id) != i)
			return false;
	return true;
}
static_assert(view_sections_in_order(), "view_section_defs follows view_id");

constexpr std::uint8_t view_index_of(view_id id)
{
	return static_cast<std::uint8_t>(id);
}

constexpr std::size_t view_row_total()
{
	std::size_t n = 0;
	for (std::size_t i = 1; i < view_section_count; i++)
		n += view_section_defs[i]->count;
	return n;
}

constexpr std::size_t view_text_total = 2 * view_row_total() + 2 * view_section_count;

// Every name the tables hold: each row's key and label, each section's
// others and entry names.
struct view_text_list {
	const char *text[view_text_total];
};

constexpr view_text_list view_texts_of()
{
	view_text_list list{};
	std::size_t n = 0;
	for (std::size_t i = 1; i < view_section_count; i++) {
		const view_section_def &s = *view_section_defs[i];
		for (std::size_t r = 0; r < s.count; r++) {
			list.text[n++] = s.rows[r].key;
			list.text[n++] = s.rows[r].label;
		}
		list.text[n++] = s.others;
		list.text[n++] = s.entry_key;
	}
	return list;
}

inline constexpr view_text_list view_texts = view_texts_of();
inline constexpr auto view_names = make_text_pool<text_pool_size(view_texts.text)>(view_texts.text);

struct view_section;

// A row as the walkers read it (see view_row_def).
struct view_row {
	std::uint16_t key_at;
	std::uint16_t label_at;
	std::uint8_t sub_at;
	std::uint8_t names_at;
	view_kind kind;
	std::uint8_t accepts;
	std::uint8_t elements;
	openwrt::text text_kind;

	// In the file; NULL for a value the view works out.
	constexpr const char *key() const { return view_names.at(key_at); }
	// Shown as: the label, else the key.
	constexpr const char *shown() const { return view_names.at(label_at ? label_at : key_at); }
	constexpr const view_section *sub() const;
	constexpr const view_section *names() const;
	constexpr std::uint8_t json_kinds() const
	{
		if (accepts)
			return accepts;
		switch (kind) {
		case view_kind::text: return openwrt::string;
		case view_kind::boolean: return openwrt::boolean;
		case view_kind::integer: return openwrt::integer;
		case view_kind::object:
		case view_kind::map:
		case view_kind::entries: return openwrt::object;
		case view_kind::list: return openwrt::array;
		default: return 0;
		}
	}
};

// A section as the walkers read it (see view_section_def): its rows are
// count rows from first on.
struct view_section {
	std::uint16_t first;
	std::uint8_t count;
	bool open;
	std::uint16_t others_at;
	std::uint16_t entry_at;
	std::uint8_t each_other_at;

	constexpr const view_row &row(std::size_t i) const;
	constexpr const char *others_name() const { return others_at ? view_names.at(others_at) : "other"; }
	constexpr const char *entry_name() const { return entry_at ? view_names.at(entry_at) : "name"; }
	constexpr const view_section *each_other() const;
};

struct view_table_set {
	view_row rows[view_row_total()];
	view_section sections[view_section_count];
};

constexpr view_table_set make_view_tables()
{
	view_table_set t{};
	std::size_t n = 0;
	for (std::size_t i = 1; i < view_section_count; i++) {
		const view_section_def &d = *view_section_defs[i];
		t.sections[i] = {static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(d.count), d.open,
				 view_names.offset_of(d.others), view_names.offset_of(d.entry_key),
				 view_index_of(d.each_other)};
		for (std::size_t r = 0; r < d.count; r++) {
			const view_row_def &row = d.rows[r];
			t.rows[n++] = {view_names.offset_of(row.key), view_names.offset_of(row.label),
				       view_index_of(row.sub), view_index_of(row.names), row.kind,
				       row.accepts, row.elements, row.text_kind};
		}
	}
	return t;
}

inline constexpr view_table_set view_tables = make_view_tables();

constexpr const view_section *view_section_at(std::uint8_t index)
{
	return index ? &view_tables.sections[index] : nullptr;
}

constexpr const view_section *view_row::sub() const { return view_section_at(sub_at); }
constexpr const view_section *view_row::names() const { return view_section_at(names_at); }
constexpr const view_row &view_section::row(std::size_t i) const { return view_tables.rows[first + i]; }
constexpr const view_section *view_section::each_other() const { return view_section_at(each_other_at); }

// The built section of id.
constexpr const view_section &view_built(view_id id)
{
	return view_tables.sections[view_index_of(id)];
}

inline constexpr const view_section &view_top = view_built(view_id::top);
inline constexpr const view_section &view_modem = view_built(view_id::modem);
inline constexpr const view_section &view_bridge = view_built(view_id::bridge);
inline constexpr const view_section &view_switch = view_built(view_id::switch_);

namespace openwrt {
inline constexpr const view_section &model = view_built(view_id::ow_model);
inline constexpr const view_section &network_entry = view_built(view_id::ow_network_entry);
inline constexpr const view_section &top = view_built(view_id::ow_top);
} // namespace openwrt

// The text a set secret is shown as.
inline constexpr char hidden_text[] = "(hidden)";

} // namespace vostrel
