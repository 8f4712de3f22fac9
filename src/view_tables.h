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

struct view_section;

// The pointers first and the bytes after them, so that a row has no
// padding; the rows are written in the order of the constructor's
// arguments.
struct view_row {
	const char *key; // in the file; NULL for a value the view works out
	const char *label; // shown as; NULL: the key
	const view_section *sub;
	// A map whose names are fixed (the bands of the SSIDs): the section
	// of those names, for the checker.
	const view_section *names = nullptr;
	view_kind kind;
	// What OpenWrt's readers take here, for `check --profile openwrt`: the
	// JSON types (0: those the kind shows), for an array of plain values
	// the types of its elements, and what a text is meant to be.
	std::uint8_t accepts = 0;
	std::uint8_t elements = 0;
	openwrt::text text_kind = openwrt::text::any;

	constexpr view_row(const char *key_, view_kind kind_, const char *label_ = nullptr,
			   const view_section *sub_ = nullptr)
		: key(key_), label(label_), sub(sub_), kind(kind_)
	{
	}

	constexpr const char *shown() const { return label ? label : key; }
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

// A row whose value OpenWrt's readers take as other types than it is
// shown as (for an array of plain values: elements of those types).
constexpr view_row read_as(view_row r, std::uint8_t accepts, std::uint8_t elements = 0)
{
	r.accepts = accepts;
	r.elements = elements;
	return r;
}

// A map row whose member names are those of the section names.
constexpr view_row with_names(view_row r, const view_section *names)
{
	r.names = names;
	return r;
}

// A text row that holds a MAC or an IP address.
constexpr view_row address(const char *key, openwrt::text kind)
{
	view_row r{key, view_kind::text};
	r.text_kind = kind;
	return r;
}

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
	// For the checker: unknown keys are expected here (a switch's
	// attributes, a radio's further fields), and the section of the
	// entries that the members no row takes are (the radios of "wlan").
	bool open = false;
	const view_section *each_other = nullptr;

	constexpr const char *others_name() const { return others ? others : "other"; }
	constexpr const char *entry_name() const { return entry_key ? entry_key : "name"; }
};

template <std::size_t N> constexpr view_section make_view(const view_row (&rows)[N],
							 const char *others = nullptr,
							 const char *entry_key = nullptr, bool open = false,
							 const view_section *each_other = nullptr)
{
	static_assert(N <= 32, "the walker keeps at most 32 rows of a section at hand");
	return {rows, N, others, entry_key, open, each_other};
}

using vk = view_kind;
namespace ow = openwrt;

// --- The record's sections, in the shape the record is shown in. The
// checker reads the bridge's and the switch's rows as OpenWrt's keys too.

inline constexpr view_row view_model_rows[] = {
	{"id", vk::text}, {"name", vk::text}, {"platform", vk::text},
};
inline constexpr view_section view_model = make_view(view_model_rows);

inline constexpr view_row view_bridge_rows[] = {{"name", vk::text}, address("macaddr", ow::text::mac)};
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
	read_as({"attr", vk::value}, ow::object),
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
inline constexpr view_section view_switch = make_view(view_switch_rows, "attributes", nullptr, true);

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
// become arrays of entries with "name" (or "id"), as the networks are. The
// checker reads these rows as OpenWrt's keys.

inline constexpr view_row view_network_device_rows[] = {
	address("macaddr", ow::text::mac), {"path", vk::text}, {"port", vk::text},
	{"gro", vk::text}, {"conduit", vk::text},
};
inline constexpr view_section view_network_device = make_view(view_network_device_rows);

// What a LED holds depends on its kind (ucidef_set_led_*): every key of
// every kind is listed, absent ones are null.
inline constexpr view_row view_led_rows[] = {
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
inline constexpr view_section view_led = make_view(view_led_rows, nullptr, "id");

inline constexpr view_row view_system_rows[] = {
	address("label_macaddr", ow::text::mac), {"compat_version", vk::text}, {"hostname", vk::text},
	{"timezone", vk::text}, read_as({"ntpserver", vk::value}, ow::array, ow::string),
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
	{"name", vk::text}, {"pin", vk::text}, read_as({"default", vk::value}, ow::integer),
};
inline constexpr view_section view_gpioswitch = make_view(view_gpioswitch_rows, nullptr, "id");

// The default Wi-Fi key is a secret: the view says only whether one is set.
inline constexpr view_row view_ssid_rows[] = {
	{"ssid", vk::text},
	{"encryption", vk::text},
	read_as({"key", vk::secret}, ow::string),
	read_as({"mac_count", vk::value}, ow::string),
	read_as({"htmode", vk::unshown}, ow::string),
};
inline constexpr view_section view_ssid = make_view(view_ssid_rows);

// The SSIDs by band: one for all bands, or one for each.
inline constexpr view_row view_ssid_band_rows[] = {
	{"all", vk::object, nullptr, &view_ssid},
	{"2g", vk::object, nullptr, &view_ssid},
	{"5g", vk::object, nullptr, &view_ssid},
	{"6g", vk::object, nullptr, &view_ssid},
};
inline constexpr view_section view_ssid_bands = make_view(view_ssid_band_rows);

inline constexpr view_row view_wlan_defaults_rows[] = {
	{"country", vk::text},
	with_names({"ssids", vk::map, nullptr, &view_ssid}, &view_ssid_bands),
};
inline constexpr view_section view_wlan_defaults = make_view(view_wlan_defaults_rows);

// A radio: the wifi scripts write more fields than its path.
inline constexpr view_row view_radio_rows[] = {{"path", vk::text}};
inline constexpr view_section view_radio = make_view(view_radio_rows, nullptr, nullptr, true);

// Besides its defaults, "wlan" holds the radios by name, as they are.
inline constexpr view_row view_wlan_rows[] = {
	{"defaults", vk::object, nullptr, &view_wlan_defaults},
};
inline constexpr view_section view_wlan = make_view(view_wlan_rows, "radios", nullptr, false, &view_radio);

inline constexpr view_row view_poe_rows[] = {
	{"budget", vk::text}, read_as({"ports", vk::value}, ow::array, ow::string),
};
inline constexpr view_section view_poe = make_view(view_poe_rows);

inline constexpr view_row view_credentials_rows[] = {
	read_as({"root_password_plain", vk::secret}, ow::string),
	read_as({"root_password_hash", vk::secret}, ow::string),
	read_as({"ssh_authorized_keys", vk::secret}, ow::array, ow::string),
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
