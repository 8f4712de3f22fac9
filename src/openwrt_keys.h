// SPDX-License-Identifier: ISC
// The sections and keys of the board description as stock OpenWrt writes it
// (its generator's ucidef_* functions, through jshn), for what reads the
// document by OpenWrt's rules. Every section is optional. The sections that
// only OpenWrt writes are the document view's own tables (view_tables.h),
// whose rows say what OpenWrt's readers take, and so are the bridge and the
// switches; here are the two whose keys the view takes otherwise (it shows
// the record's model and networks), and the top level.
#pragma once

#include <cstddef>
#include <cstring>

#include "view_tables.h"

namespace vostrel::openwrt {

using section = view_section;
using key = view_row;

inline constexpr key model_keys[] = {{"id", vk::text}, {"name", vk::text}};
inline constexpr section model = make_view(model_keys);

// A member of "network": device, or ports for several devices, protocol and
// the options ucidef_set_interface was given.
inline constexpr key network_keys[] = {
	{"device", vk::text},
	read_as({"ports", vk::value}, array, string),
	{"protocol", vk::text},
	address("macaddr", text::mac),
	address("ipaddr", text::ip),
	{"netmask", vk::text},
	{"metric", vk::text},
	{"vlan", vk::text},
	{"ifname", vk::text},
};
inline constexpr section network_entry = make_view(network_keys);

// The top level: every section OpenWrt's generator writes.
inline constexpr key top_keys[] = {
	{"model", vk::object, nullptr, &model},
	{"bridge", vk::object, nullptr, &view_bridge},
	{"network", vk::entries, nullptr, &network_entry},
	{"network_device", vk::entries, nullptr, &view_network_device},
	{"switch", vk::entries, nullptr, &view_switch},
	{"led", vk::entries, nullptr, &view_led},
	{"system", vk::object, nullptr, &view_system},
	{"dsl", vk::object, nullptr, &view_dsl},
	{"rssimon", vk::entries, nullptr, &view_rssimon},
	{"gpioswitch", vk::entries, nullptr, &view_gpioswitch},
	{"wlan", vk::object, nullptr, &view_wlan},
	{"poe", vk::object, nullptr, &view_poe},
	{"credentials", vk::object, nullptr, &view_credentials},
};
inline constexpr section top = make_view(top_keys);

// The key of a section by name, or NULL.
inline const key *find_key(const section &s, const char *name)
{
	for (std::size_t i = 0; i < s.count; i++)
		if (s.rows[i].key && std::strcmp(s.rows[i].key, name) == 0)
			return &s.rows[i];
	return nullptr;
}

} // namespace vostrel::openwrt
