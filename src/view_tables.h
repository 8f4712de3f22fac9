// SPDX-License-Identifier: ISC
// The document view's sections as tables: for each section of the board file
// (the record's and stock OpenWrt's), the keys it knows, how each is shown
// and under which name. The view walker (view.cpp) reads them; members that
// no row takes are shown as they are, under the section's "other" name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel {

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
};

struct view_section;

struct view_row {
	const char *key; // in the file; NULL for a value the view works out
	view_kind kind;
	const char *label = nullptr; // shown as; NULL: the key
	const view_section *sub = nullptr;

	constexpr const char *shown() const { return label ? label : key; }
};

struct view_section {
	const view_row *rows;
	std::size_t count;
	// The name of the object that holds the members no row takes (the
	// unknown keys, and known ones of another type); NULL: "other".
	const char *others = nullptr;
	// An entry of an object by name (kind entries): the member that holds
	// that name; NULL: "name". A section whose entries have a "name" of
	// their own holds it under "id".
	const char *entry_key = nullptr;

	constexpr const char *others_name() const { return others ? others : "other"; }
	constexpr const char *entry_name() const { return entry_key ? entry_key : "name"; }
};

template <std::size_t N> constexpr view_section make_view(const view_row (&rows)[N],
							 const char *others = nullptr,
							 const char *entry_key = nullptr)
{
	static_assert(N <= 32, "the walker keeps at most 32 rows of a section at hand");
	return {rows, N, others, entry_key};
}

using vk = view_kind;

// --- The record's sections, in the shape the record is shown in.

inline constexpr view_row view_model_rows[] = {
	{"id", vk::text}, {"name", vk::text}, {"platform", vk::text},
};
inline constexpr view_section view_model = make_view(view_model_rows);

inline constexpr view_row view_bridge_rows[] = {{"name", vk::text}, {"macaddr", vk::text}};
inline constexpr view_section view_bridge = make_view(view_bridge_rows);

inline constexpr view_row view_net_port_rows[] = {
	{"name", vk::text}, {"type", vk::text}, {"num", vk::text}, {"position", vk::text},
	{"block", vk::text},
};
inline constexpr view_section view_net_port = make_view(view_net_port_rows);

// OpenWrt writes "device" or, for several devices, "ports" (as strings),
// "protocol" and "macaddr"; any other option lands under "other".
inline constexpr view_row view_network_rows[] = {
	{"device", vk::text},   {"ifname", vk::text},
	{"macaddr", vk::text},  {"proto", vk::text},
	{"protocol", vk::text}, {"default_ip", vk::text},
	{"ports", vk::ports, nullptr, &view_net_port},
};
inline constexpr view_section view_network = make_view(view_network_rows);

inline constexpr view_row view_switch_port_rows[] = {
	{"num", vk::integer},	   {"index", vk::integer},    {"role", vk::text},
	{"device", vk::text},	   {"need_tag", vk::boolean}, {"want_untag", vk::boolean},
	{"attr", vk::value},
};
inline constexpr view_section view_switch_port = make_view(view_switch_port_rows);

inline constexpr view_row view_switch_role_rows[] = {
	{"role", vk::text}, {"ports", vk::text}, {"device", vk::text},
};
inline constexpr view_section view_switch_role = make_view(view_switch_role_rows);

// The switch's own attributes (ucidef_add_switch_attr) are its other keys.
inline constexpr view_row view_switch_rows[] = {
	{"enable", vk::boolean},
	{"reset", vk::boolean},
	{"ports", vk::list, nullptr, &view_switch_port},
	{"roles", vk::list, nullptr, &view_switch_role},
	{"ar8xxx_mib_type", vk::integer},
	{"ar8xxx_mib_poll_interval", vk::integer},
};
inline constexpr view_section view_switch = make_view(view_switch_rows, "attributes");

inline constexpr view_row view_modem_rows[] = {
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
inline constexpr view_section view_modem = make_view(view_modem_rows);

inline constexpr view_row view_serial_rows[] = {
	{"devices", vk::device, "device"}, {"devices", vk::value},
	{"path", vk::text},		   {"bauds", vk::numbers},
	{"data_bits", vk::numbers},	   {"stop_bits", vk::numbers},
	{"parity_types", vk::value},	   {"flow_control", vk::value},
	{"duplex", vk::value},
};
inline constexpr view_section view_serial = make_view(view_serial_rows);

// --- Stock OpenWrt's sections, in the file's own shape: objects by name
// become arrays of entries with "name" (or "id"), as the networks are.

inline constexpr view_row view_network_device_rows[] = {
	{"macaddr", vk::text}, {"path", vk::text},    {"port", vk::text},
	{"gro", vk::text},     {"conduit", vk::text},
};
inline constexpr view_section view_network_device = make_view(view_network_device_rows);

// What a LED holds depends on its kind (ucidef_set_led_*): every key of
// every kind is listed, absent ones are null.
inline constexpr view_row view_led_rows[] = {
	{"name", vk::text},	 {"sysfs", vk::text},	   {"type", vk::text},
	{"trigger", vk::text},	 {"default", vk::value},   {"gpio", vk::integer},
	{"inverted", vk::boolean}, {"device", vk::text},   {"mode", vk::text},
	{"iface", vk::text},	 {"minq", vk::text},	   {"maxq", vk::text},
	{"offset", vk::text},	 {"factor", vk::text},	   {"port_mask", vk::value},
	{"speed_mask", vk::value}, {"port_state", vk::value}, {"delayon", vk::integer},
	{"delayoff", vk::integer}, {"ports", vk::value},
};
inline constexpr view_section view_led = make_view(view_led_rows, nullptr, "id");

inline constexpr view_row view_system_rows[] = {
	{"label_macaddr", vk::text}, {"compat_version", vk::text}, {"hostname", vk::text},
	{"timezone", vk::text},	     {"ntpserver", vk::value},
};
inline constexpr view_section view_system = make_view(view_system_rows);

inline constexpr view_row view_atmbridge_rows[] = {
	{"vpi", vk::integer}, {"vci", vk::integer},	 {"encaps", vk::text},
	{"payload", vk::text}, {"nameprefix", vk::text},
};
inline constexpr view_section view_atmbridge = make_view(view_atmbridge_rows);

inline constexpr view_row view_dsl_modem_rows[] = {
	{"type", vk::text}, {"annex", vk::text},     {"firmware", vk::text},
	{"tone", vk::text}, {"xfer_mode", vk::text},
};
inline constexpr view_section view_dsl_modem = make_view(view_dsl_modem_rows);

inline constexpr view_row view_dsl_rows[] = {
	{"atmbridge", vk::object, nullptr, &view_atmbridge},
	{"modem", vk::object, nullptr, &view_dsl_modem},
};
inline constexpr view_section view_dsl = make_view(view_dsl_rows);

inline constexpr view_row view_rssimon_rows[] = {{"refresh", vk::integer}, {"threshold", vk::integer}};
inline constexpr view_section view_rssimon = make_view(view_rssimon_rows);

inline constexpr view_row view_gpioswitch_rows[] = {
	{"name", vk::text}, {"pin", vk::text}, {"default", vk::value},
};
inline constexpr view_section view_gpioswitch = make_view(view_gpioswitch_rows, nullptr, "id");

// The default Wi-Fi key is a secret: the view says only whether one is set.
inline constexpr view_row view_ssid_rows[] = {
	{"ssid", vk::text}, {"encryption", vk::text}, {"key", vk::secret}, {"mac_count", vk::value},
};
inline constexpr view_section view_ssid = make_view(view_ssid_rows);

inline constexpr view_row view_wlan_defaults_rows[] = {
	{"country", vk::text}, {"ssids", vk::map, nullptr, &view_ssid},
};
inline constexpr view_section view_wlan_defaults = make_view(view_wlan_defaults_rows);

// Besides its defaults, "wlan" holds the radios by name, as they are.
inline constexpr view_row view_wlan_rows[] = {
	{"defaults", vk::object, nullptr, &view_wlan_defaults},
};
inline constexpr view_section view_wlan = make_view(view_wlan_rows, "radios");

inline constexpr view_row view_poe_rows[] = {{"budget", vk::text}, {"ports", vk::value}};
inline constexpr view_section view_poe = make_view(view_poe_rows);

inline constexpr view_row view_credentials_rows[] = {
	{"root_password_plain", vk::secret},
	{"root_password_hash", vk::secret},
	{"ssh_authorized_keys", vk::secret},
};
inline constexpr view_section view_credentials = make_view(view_credentials_rows);

// --- The top level: the record's sections first, in the record's order,
// then OpenWrt's.
inline constexpr view_row view_top_rows[] = {
	{"model", vk::object, nullptr, &view_model},
	{"bridge", vk::object, nullptr, &view_bridge},
	{"release_version", vk::text},
	{"network", vk::entries, "networks", &view_network},
	{"switch", vk::entries, "switches", &view_switch},
	{"modems", vk::list, nullptr, &view_modem},
	{"hwinfo", vk::flags},
	{"serial", vk::serial, nullptr, &view_serial},
	{"network_device", vk::entries, nullptr, &view_network_device},
	{"led", vk::entries, nullptr, &view_led},
	{"system", vk::object, nullptr, &view_system},
	{"dsl", vk::object, nullptr, &view_dsl},
	{"rssimon", vk::entries, nullptr, &view_rssimon},
	{"gpioswitch", vk::entries, nullptr, &view_gpioswitch},
	{"wlan", vk::object, nullptr, &view_wlan},
	{"poe", vk::object, nullptr, &view_poe},
	{"credentials", vk::object, nullptr, &view_credentials},
};
inline constexpr view_section view_top = make_view(view_top_rows);

// The text a set secret is shown as.
inline constexpr char hidden_text[] = "(hidden)";

} // namespace vostrel
