// SPDX-License-Identifier: ISC
// The sections and keys of the board description as stock OpenWrt writes it
// (its generator's ucidef_* functions, through jshn), one table per section:
// each key with the JSON types it may hold and, for an object or an array of
// objects, the section of its members. Every section is optional. The
// library's record reads only part of this; these tables know the rest, for
// what reads the document by OpenWrt's rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vostrel::openwrt {

// The JSON types of a value, as bits.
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

struct section;

struct key {
	const char *name;
	std::uint8_t kinds;
	// object: the section of its members; array: the section of its
	// elements when they are objects (NULL: elements of element_kinds).
	const section *sub = nullptr;
	std::uint8_t element_kinds = 0;
	openwrt::text text = openwrt::text::any;
};

struct section {
	const key *keys;
	std::size_t count;
	// Members that are none of the keys: entries read by this section (a
	// network by its name, a LED by its id), or NULL for none.
	const section *others;
	// Unknown keys are expected (a switch's attributes, a radio's further
	// fields): only one that looks like a known key misspelt is worth a word.
	bool open;
};

template <std::size_t N> constexpr section keys_of(const key (&keys)[N], const section *others = nullptr, bool open = false)
{
	return section{keys, N, others, open};
}

constexpr section entries_of(const section *each)
{
	return section{nullptr, 0, each, false};
}

// "model" and "bridge".
inline constexpr key model_keys[] = {{"id", string}, {"name", string}};
inline constexpr section model = keys_of(model_keys);

inline constexpr key bridge_keys[] = {{"name", string}, {"macaddr", string, nullptr, 0, text::mac}};
inline constexpr section bridge = keys_of(bridge_keys);

// A member of "network": device, or ports for several devices, protocol and
// the options ucidef_set_interface was given.
inline constexpr key network_keys[] = {
	{"device", string},
	{"ports", array, nullptr, string},
	{"protocol", string},
	{"macaddr", string, nullptr, 0, text::mac},
	{"ipaddr", string, nullptr, 0, text::ip},
	{"netmask", string},
	{"metric", string},
	{"vlan", string},
	{"ifname", string},
};
inline constexpr section network_entry = keys_of(network_keys);
inline constexpr section network = entries_of(&network_entry);

// A member of "network_device" (netifd reads it in C).
inline constexpr key network_device_keys[] = {
	{"macaddr", string, nullptr, 0, text::mac},
	{"path", string},
	{"port", string},
	{"gro", string},
	{"conduit", string},
};
inline constexpr section network_device_entry = keys_of(network_device_keys);
inline constexpr section network_device = entries_of(&network_device_entry);

// A switch: its ports and roles, the ar8xxx MIB settings and attributes of
// any name (ucidef_add_switch_attr).
inline constexpr section switch_port_attr = section{nullptr, 0, nullptr, true};
inline constexpr key switch_port_keys[] = {
	{"num", integer},     {"device", string}, {"need_tag", boolean}, {"want_untag", boolean},
	{"role", string},     {"index", integer}, {"attr", object, &switch_port_attr},
};
inline constexpr section switch_port = keys_of(switch_port_keys);

inline constexpr key switch_role_keys[] = {{"role", string}, {"ports", string}, {"device", string}};
inline constexpr section switch_role = keys_of(switch_role_keys);

inline constexpr key switch_keys[] = {
	{"enable", boolean},
	{"reset", boolean},
	{"ports", array, &switch_port},
	{"roles", array, &switch_role},
	{"ar8xxx_mib_type", integer},
	{"ar8xxx_mib_poll_interval", integer},
};
inline constexpr section switch_entry = keys_of(switch_keys, nullptr, true);
inline constexpr section switches = entries_of(&switch_entry);

// A LED by its id: name and sysfs, then what its kind writes.
inline constexpr key led_keys[] = {
	{"name", string},      {"sysfs", string},    {"default", string},   {"trigger", string},
	{"type", string},      {"gpio", integer},    {"inverted", boolean}, {"device", string},
	{"mode", string},      {"iface", string},    {"minq", string},      {"maxq", string},
	{"offset", string},    {"factor", string},   {"port_mask", string}, {"speed_mask", string},
	{"port_state", string}, {"delayon", integer}, {"delayoff", integer}, {"ports", array, nullptr, string},
};
inline constexpr section led_entry = keys_of(led_keys);
inline constexpr section led = entries_of(&led_entry);

inline constexpr key system_keys[] = {
	{"label_macaddr", string, nullptr, 0, text::mac},
	{"compat_version", string},
	{"hostname", string},
	{"timezone", string},
	{"ntpserver", array, nullptr, string},
};
inline constexpr section system = keys_of(system_keys);

inline constexpr key atmbridge_keys[] = {
	{"vpi", integer}, {"vci", integer}, {"encaps", string}, {"payload", string}, {"nameprefix", string},
};
inline constexpr section atmbridge = keys_of(atmbridge_keys);
inline constexpr key dsl_modem_keys[] = {
	{"type", string}, {"annex", string}, {"firmware", string}, {"tone", string}, {"xfer_mode", string},
};
inline constexpr section dsl_modem = keys_of(dsl_modem_keys);
inline constexpr key dsl_keys[] = {{"atmbridge", object, &atmbridge}, {"modem", object, &dsl_modem}};
inline constexpr section dsl = keys_of(dsl_keys);

inline constexpr key rssimon_keys[] = {{"refresh", integer}, {"threshold", integer}};
inline constexpr section rssimon_entry = keys_of(rssimon_keys);
inline constexpr section rssimon = entries_of(&rssimon_entry);

inline constexpr key gpioswitch_keys[] = {{"name", string}, {"pin", string}, {"default", integer}};
inline constexpr section gpioswitch_entry = keys_of(gpioswitch_keys);
inline constexpr section gpioswitch = entries_of(&gpioswitch_entry);

// "wlan": the defaults (country, and an SSID for all bands or each band),
// and the radios by name, which the wifi scripts write with more fields.
inline constexpr key ssid_keys[] = {
	{"ssid", string}, {"encryption", string}, {"key", string}, {"mac_count", string}, {"htmode", string},
};
inline constexpr section ssid = keys_of(ssid_keys);
inline constexpr key ssids_keys[] = {
	{"all", object, &ssid}, {"2g", object, &ssid}, {"5g", object, &ssid}, {"6g", object, &ssid},
};
inline constexpr section ssids = keys_of(ssids_keys);
inline constexpr key wlan_defaults_keys[] = {{"country", string}, {"ssids", object, &ssids}};
inline constexpr section wlan_defaults = keys_of(wlan_defaults_keys);
inline constexpr key radio_keys[] = {{"path", string}};
inline constexpr section radio = keys_of(radio_keys, nullptr, true);
inline constexpr key wlan_keys[] = {{"defaults", object, &wlan_defaults}};
inline constexpr section wlan = keys_of(wlan_keys, &radio);

inline constexpr key poe_keys[] = {{"budget", string}, {"ports", array, nullptr, string}};
inline constexpr section poe = keys_of(poe_keys);

inline constexpr key credentials_keys[] = {
	{"root_password_plain", string},
	{"root_password_hash", string},
	{"ssh_authorized_keys", array, nullptr, string},
};
inline constexpr section credentials = keys_of(credentials_keys);

// The top level: every section OpenWrt's generator writes.
inline constexpr key top_keys[] = {
	{"model", object, &model},
	{"bridge", object, &bridge},
	{"network", object, &network},
	{"network_device", object, &network_device},
	{"switch", object, &switches},
	{"led", object, &led},
	{"system", object, &system},
	{"dsl", object, &dsl},
	{"rssimon", object, &rssimon},
	{"gpioswitch", object, &gpioswitch},
	{"wlan", object, &wlan},
	{"poe", object, &poe},
	{"credentials", object, &credentials},
};
inline constexpr section top = keys_of(top_keys);

// The key of a section by name, or NULL.
inline const key *find_key(const section &s, const char *name)
{
	for (std::size_t i = 0; i < s.count; i++) {
		const char *a = s.keys[i].name, *b = name;
		while (*a && *a == *b)
			a++, b++;
		if (*a == *b)
			return &s.keys[i];
	}
	return nullptr;
}

} // namespace vostrel::openwrt
