// SPDX-License-Identifier: ISC
// The record's key lists, sections and lists, made from the rows of
// tables.h: one object, the one copy in a process (the private object reads
// this one).
#include "tables.h"

namespace vostrel {

namespace {

template <std::size_t K, std::size_t N>
constexpr section make_section(const row (&rows)[N], const key_list<K> &keys)
{
	return {rows, N, keys.keys, keys.lens, keys.rows, K, only_texts(rows)};
}

} // namespace

constexpr record_tables tables = {
	make_keys<keyed(model_rows)>(model_rows),
	make_keys<keyed(bridge_rows)>(bridge_rows),
	make_keys<keyed(net_port_rows)>(net_port_rows),
	make_keys<keyed(network_rows)>(network_rows),
	make_keys<keyed(switch_port_rows)>(switch_port_rows),
	make_keys<keyed(switch_role_rows)>(switch_role_rows),
	make_keys<keyed(switch_rows)>(switch_rows),
	make_keys<keyed(modem_rows)>(modem_rows),
	make_keys<keyed(serial_rows)>(serial_rows),
	make_keys<keyed(board_rows)>(board_rows),
	make_hwinfo_keys(),

	make_section(model_rows, tables.model_keys),
	make_section(bridge_rows, tables.bridge_keys),
	make_section(net_port_rows, tables.net_port_keys),
	make_section(network_rows, tables.network_keys),
	make_section(switch_port_rows, tables.switch_port_keys),
	make_section(switch_role_rows, tables.switch_role_keys),
	make_section(switch_rows, tables.switch_keys),
	make_section(modem_rows, tables.modem_keys),
	make_section(serial_rows, tables.serial_keys),
	make_section(board_rows, tables.top_keys),

	// The lists: their entries, the count beside the array, the capacity,
	// and what logs the first entry past it (nothing for the ports and
	// roles of a switch).
	{&tables.net_port, sizeof(vostrel_net_port), offsetof(vostrel_network, port_count), false,
	 VOSTREL_MAX_NET_PORTS, "Too many network ports for vostrel!, ommiting...", nullptr},
	{&tables.network, sizeof(vostrel_network), offsetof(vostrel_board, network_count), true,
	 VOSTREL_MAX_NETWORKS, "Too many networks for vostrel!, ommiting...", nullptr},
	{&tables.switch_port, sizeof(vostrel_switch_port), offsetof(vostrel_switch, port_count), true,
	 VOSTREL_MAX_SWITCH_PORTS, nullptr, nullptr},
	{&tables.switch_role, sizeof(vostrel_switch_role), offsetof(vostrel_switch, role_count), true,
	 VOSTREL_MAX_SWITCH_ROLES, nullptr, nullptr},
	{&tables.switch_, sizeof(vostrel_switch), offsetof(vostrel_board, switch_count), true,
	 VOSTREL_MAX_SWITCHES, "Too many switch objects for vostrel! omitting...", nullptr},
	// The modems' roles depend on how many there are: set once the list
	// is filled (modem_roles.cpp).
	{&tables.modem, sizeof(vostrel_modem), offsetof(vostrel_board, modem_count), true,
	 VOSTREL_MAX_MODEMS, "Too many modems for vostrel!, omitting...", set_modem_roles},
	{&tables.serial, sizeof(vostrel_serial), offsetof(vostrel_board, serial_count), true,
	 VOSTREL_MAX_SERIAL, "Too many serial devices for vostrel! omitting...", nullptr},

	{nullptr, &tables.net_ports, &tables.networks, &tables.switch_ports, &tables.switch_roles,
	 &tables.switches, &tables.modems, &tables.serials},
	{nullptr, &tables.model, &tables.bridge},

	// The sections a document must hold.
	{TOP_MODEL, TOP_NETWORK, TOP_HWINFO},
};

// The members are filled in the order they are declared: each holds what
// its name says, and each list's entries are the section of that name.
namespace {

template <std::size_t K, std::size_t N>
constexpr bool holds(const section &s, const row (&rows)[N], const key_list<K> &keys)
{
	return s.rows == rows && s.keys == keys.keys;
}

static_assert(holds(tables.model, model_rows, tables.model_keys) &&
		      holds(tables.bridge, bridge_rows, tables.bridge_keys) &&
		      holds(tables.net_port, net_port_rows, tables.net_port_keys) &&
		      holds(tables.network, network_rows, tables.network_keys) &&
		      holds(tables.switch_port, switch_port_rows, tables.switch_port_keys) &&
		      holds(tables.switch_role, switch_role_rows, tables.switch_role_keys) &&
		      holds(tables.switch_, switch_rows, tables.switch_keys) &&
		      holds(tables.modem, modem_rows, tables.modem_keys) &&
		      holds(tables.serial, serial_rows, tables.serial_keys) &&
		      holds(tables.top, board_rows, tables.top_keys),
	      "each section of the record's tables in its member");

constexpr bool list_is(list_id id, const list_of &list, const section &entries)
{
	return tables.lists[static_cast<std::size_t>(id)] == &list && list.entries == &entries;
}

constexpr bool object_is(object_id id, const section &s)
{
	return tables.objects[static_cast<std::size_t>(id)] == &s;
}

} // namespace

static_assert(list_is(list_id::net_ports, tables.net_ports, tables.net_port) &&
		      list_is(list_id::networks, tables.networks, tables.network) &&
		      list_is(list_id::switch_ports, tables.switch_ports, tables.switch_port) &&
		      list_is(list_id::switch_roles, tables.switch_roles, tables.switch_role) &&
		      list_is(list_id::switches, tables.switches, tables.switch_) &&
		      list_is(list_id::modems, tables.modems, tables.modem) &&
		      list_is(list_id::serial, tables.serials, tables.serial) &&
		      object_is(object_id::model, tables.model) && object_is(object_id::bridge, tables.bridge),
	      "each list and object section where its id points");

} // namespace vostrel
