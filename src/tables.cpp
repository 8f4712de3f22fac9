// SPDX-License-Identifier: ISC
// The record's key lists, sections and lists, made from the rows of
// tables.h: one object, the one copy in a process (the private object reads
// this one). Within it, the sections and lists name each other and their
// rows by offset (table_ref): only the key lists' names, which blobmsg_parse
// takes as pointers, and the modems' step are pointers.
#include "tables.h"

namespace vostrel {

namespace {

// Where a member of the tables lies in them.
template <typename T> constexpr table_ref<T> ref(std::size_t offset)
{
	if (offset > 0xffff)
		row_kind_does_not_fit_field();
	return {static_cast<std::uint16_t>(offset)};
}

#define VOSTREL_AT(T, member) ref<T>(offsetof(record_tables, member))

// The section of rows, whose copy and key list lie at those members.
#define VOSTREL_SECTION(rows_of, copy, list)                                                   \
	section                                                                                 \
	{                                                                                       \
		VOSTREL_AT(row, rows.copy.of), VOSTREL_AT(blobmsg_policy, list.keys),             \
			VOSTREL_AT(std::uint8_t, list.lens), VOSTREL_AT(std::uint8_t, list.rows),         \
			std::size(rows_of), keyed(rows_of), only_texts(rows_of)                           \
	}

constexpr overflow_pool overflows = make_text_pool<sizeof(overflow_pool)>(overflow_messages);

// Whether entries of rows own a string or a blob.
template <std::size_t N> constexpr bool rows_own(const row (&rows)[N])
{
	for (const row &r : rows) {
		switch (r.kind) {
		case field_kind::text:
		case field_kind::name:
		case field_kind::blob:
		case field_kind::list:
			return true;
		case field_kind::object:
			if (r.sub_at == object_id::model ? rows_own(model_rows) : rows_own(bridge_rows))
				return true;
			break;
		default:
			break;
		}
	}
	return false;
}

// A list of entries of rows, whose section lies at that member, with the
// count at count_offset, and the message it logs past its capacity (NULL:
// none).
template <typename Entry, std::size_t N>
constexpr list_of make_list(const row (&rows)[N], std::size_t entries, std::size_t count_offset,
			    bool count_signed, std::int32_t capacity, const char *overflow,
			    void (*filled)(void *, std::int32_t) = nullptr)
{
	if (sizeof(Entry) > 0xffff || count_offset > 0xffff)
		row_kind_does_not_fit_field();
	return {ref<section>(entries),
		static_cast<std::uint16_t>(sizeof(Entry)),
		static_cast<std::uint16_t>(count_offset),
		count_signed,
		rows_own(rows),
		static_cast<std::uint8_t>(overflows.offset_of(overflow)),
		capacity,
		filled};
}

} // namespace

constexpr record_tables tables = {
	{
		list_rows(model_rows),
		list_rows(bridge_rows),
		list_rows(net_port_rows),
		list_rows(network_rows),
		list_rows(switch_port_rows),
		list_rows(switch_role_rows),
		list_rows(switch_rows),
		list_rows(modem_rows),
		list_rows(serial_rows),
		list_rows(board_rows),
	},
	make_keys<keyed(model_rows)>(model_rows, tables.rows.model.of),
	make_keys<keyed(bridge_rows)>(bridge_rows, tables.rows.bridge.of),
	make_keys<keyed(net_port_rows)>(net_port_rows, tables.rows.net_port.of),
	make_keys<keyed(network_rows)>(network_rows, tables.rows.network.of),
	make_keys<keyed(switch_port_rows)>(switch_port_rows, tables.rows.switch_port.of),
	make_keys<keyed(switch_role_rows)>(switch_role_rows, tables.rows.switch_role.of),
	make_keys<keyed(switch_rows)>(switch_rows, tables.rows.switch_.of),
	make_keys<keyed(modem_rows)>(modem_rows, tables.rows.modem.of),
	make_keys<keyed(serial_rows)>(serial_rows, tables.rows.serial.of),
	make_keys<keyed(board_rows)>(board_rows, tables.rows.top.of),
	make_hwinfo_keys(),

	VOSTREL_SECTION(model_rows, model, model_keys),
	VOSTREL_SECTION(bridge_rows, bridge, bridge_keys),
	VOSTREL_SECTION(net_port_rows, net_port, net_port_keys),
	VOSTREL_SECTION(network_rows, network, network_keys),
	VOSTREL_SECTION(switch_port_rows, switch_port, switch_port_keys),
	VOSTREL_SECTION(switch_role_rows, switch_role, switch_role_keys),
	VOSTREL_SECTION(switch_rows, switch_, switch_keys),
	VOSTREL_SECTION(modem_rows, modem, modem_keys),
	VOSTREL_SECTION(serial_rows, serial, serial_keys),
	VOSTREL_SECTION(board_rows, top, top_keys),

	// The lists: their entries, the count beside the array, the capacity,
	// and what logs the first entry past it (nothing for the ports and
	// roles of a switch).
	make_list<vostrel_net_port>(net_port_rows, offsetof(record_tables, net_port), offsetof(vostrel_network, port_count),
				    false, VOSTREL_MAX_NET_PORTS, overflow_messages[0]),
	make_list<vostrel_network>(network_rows, offsetof(record_tables, network), offsetof(vostrel_board, network_count), true,
				   VOSTREL_MAX_NETWORKS, overflow_messages[1]),
	make_list<vostrel_switch_port>(switch_port_rows, offsetof(record_tables, switch_port), offsetof(vostrel_switch, port_count),
				       true, VOSTREL_MAX_SWITCH_PORTS, nullptr),
	make_list<vostrel_switch_role>(switch_role_rows, offsetof(record_tables, switch_role), offsetof(vostrel_switch, role_count),
				       true, VOSTREL_MAX_SWITCH_ROLES, nullptr),
	make_list<vostrel_switch>(switch_rows, offsetof(record_tables, switch_), offsetof(vostrel_board, switch_count), true,
				  VOSTREL_MAX_SWITCHES, overflow_messages[2]),
	// The modems' roles depend on how many there are: set once the list
	// is filled (modem_roles.cpp).
	make_list<vostrel_modem>(modem_rows, offsetof(record_tables, modem), offsetof(vostrel_board, modem_count), true,
				 VOSTREL_MAX_MODEMS, overflow_messages[3], set_modem_roles),
	make_list<vostrel_serial>(serial_rows, offsetof(record_tables, serial), offsetof(vostrel_board, serial_count), true,
				  VOSTREL_MAX_SERIAL, overflow_messages[4]),
	overflows,

	{{0}, VOSTREL_AT(list_of, net_ports), VOSTREL_AT(list_of, networks), VOSTREL_AT(list_of, switch_ports),
	 VOSTREL_AT(list_of, switch_roles), VOSTREL_AT(list_of, switches), VOSTREL_AT(list_of, modems),
	 VOSTREL_AT(list_of, serials)},
	{{0}, VOSTREL_AT(section, model), VOSTREL_AT(section, bridge)},

	// The sections a document must hold.
	{TOP_MODEL, TOP_NETWORK, TOP_HWINFO},
};

// The members are filled in the order they are declared: each holds what
// its name says, and each list's entries are the section of that name.
namespace {

template <std::size_t N>
constexpr bool same_rows(const row (&copy)[N], const row (&rows)[N])
{
	for (std::size_t i = 0; i < N; i++)
		if (copy[i].offset != rows[i].offset || !same_text(copy[i].key_text, rows[i].key_text))
			return false;
	return true;
}

static_assert(same_rows(tables.rows.model.of, model_rows) && same_rows(tables.rows.bridge.of, bridge_rows) &&
		      same_rows(tables.rows.net_port.of, net_port_rows) &&
		      same_rows(tables.rows.network.of, network_rows) &&
		      same_rows(tables.rows.switch_port.of, switch_port_rows) &&
		      same_rows(tables.rows.switch_role.of, switch_role_rows) &&
		      same_rows(tables.rows.switch_.of, switch_rows) && same_rows(tables.rows.modem.of, modem_rows) &&
		      same_rows(tables.rows.serial.of, serial_rows) && same_rows(tables.rows.top.of, board_rows),
	      "each section's rows in its member");

static_assert(tables.net_ports.entries_own && !tables.serials.entries_own,
	      "net ports hold strings, serial devices none");

// The list of that id lies at offset list and holds the section at entries.
constexpr bool list_is(list_id id, const list_of &l, std::size_t list, std::size_t entries)
{
	return tables.lists[static_cast<std::size_t>(id)].at == list && l.entries.at == entries;
}

constexpr bool object_is(object_id id, std::size_t s)
{
	return tables.objects[static_cast<std::size_t>(id)].at == s;
}

#define VOSTREL_LIST_IS(id, list, entries)                                                   \
	list_is(list_id::id, tables.list, offsetof(record_tables, list), offsetof(record_tables, entries))

} // namespace

static_assert(VOSTREL_LIST_IS(net_ports, net_ports, net_port) && VOSTREL_LIST_IS(networks, networks, network) &&
		      VOSTREL_LIST_IS(switch_ports, switch_ports, switch_port) &&
		      VOSTREL_LIST_IS(switch_roles, switch_roles, switch_role) &&
		      VOSTREL_LIST_IS(switches, switches, switch_) && VOSTREL_LIST_IS(modems, modems, modem) &&
		      VOSTREL_LIST_IS(serial, serials, serial) &&
		      object_is(object_id::model, offsetof(record_tables, model)) &&
		      object_is(object_id::bridge, offsetof(record_tables, bridge)),
	      "each list and object section where its id points");

} // namespace vostrel
