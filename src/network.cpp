// Networks with their ports, and switches with their ports and roles.

#include "fields.h"

namespace vostrel {

// --- Networks: the members of "network", each with a "ports" array.

const blobmsg_policy network_policy[] = {
	{"device", BLOBMSG_TYPE_STRING},
	{"macaddr", BLOBMSG_TYPE_STRING},
	{"ifname", BLOBMSG_TYPE_STRING},
	{"proto", BLOBMSG_TYPE_STRING},
	{"protocol", BLOBMSG_TYPE_STRING},
	{"default_ip", BLOBMSG_TYPE_STRING},
	{"ports", BLOBMSG_TYPE_ARRAY},
};

const blobmsg_policy net_port_policy[] = {
	{"name", BLOBMSG_TYPE_STRING},
	{"type", BLOBMSG_TYPE_STRING},
	{"num", BLOBMSG_TYPE_STRING},
	{"position", BLOBMSG_TYPE_STRING},
	{"block", BLOBMSG_TYPE_STRING},
};

namespace {

// What each key of net_port_policy fills, in the same order.
const field<vostrel_net_port> net_port_fields[] = {
	text<&vostrel_net_port::name>,
	text<&vostrel_net_port::type>,
	text<&vostrel_net_port::num>,
	text<&vostrel_net_port::position>,
	text<&vostrel_net_port::block>,
};

void net_ports(vostrel_network &network, blob_attr *ports)
{
	network.port_count = static_cast<uint32_t>(
		fill_list(ports, VOSTREL_MAX_NET_PORTS,
			  "Too many network ports for vostrel!, ommiting...",
			  [&](int32_t n, const blob_attr *port) {
				  fill_entry(network.ports[n], net_port_policy,
					     net_port_fields, port);
			  }));
}

// What each key of network_policy fills, in the same order.
const field<vostrel_network> network_fields[] = {
	text<&vostrel_network::device>,
	text<&vostrel_network::macaddr>,
	text<&vostrel_network::ifname>,
	text<&vostrel_network::proto>,
	text<&vostrel_network::protocol>,
	text<&vostrel_network::default_ip>,
	net_ports,
};

} // namespace

// --- Switches: the members of "switch", each with "ports" and "roles".

const blobmsg_policy switch_policy[] = {
	{"enable", BLOBMSG_TYPE_BOOL},
	{"reset", BLOBMSG_TYPE_BOOL},
	{"ports", BLOBMSG_TYPE_ARRAY},
	{"roles", BLOBMSG_TYPE_ARRAY},
};

const blobmsg_policy switch_port_policy[] = {
	{"num", BLOBMSG_TYPE_INT32},
	{"need_tag", BLOBMSG_TYPE_BOOL},
	{"want_untag", BLOBMSG_TYPE_BOOL},
	{"index", BLOBMSG_TYPE_INT32},
	{"role", BLOBMSG_TYPE_STRING},
	{"device", BLOBMSG_TYPE_STRING},
};

const blobmsg_policy switch_role_policy[] = {
	{"role", BLOBMSG_TYPE_STRING},
	{"ports", BLOBMSG_TYPE_STRING},
	{"device", BLOBMSG_TYPE_STRING},
};

namespace {

// What each key of switch_port_policy fills, in the same order.
const field<vostrel_switch_port> switch_port_fields[] = {
	integer<&vostrel_switch_port::num>,
	flag<&vostrel_switch_port::need_tag>,
	flag<&vostrel_switch_port::want_untag>,
	integer<&vostrel_switch_port::index>,
	text<&vostrel_switch_port::role>,
	text<&vostrel_switch_port::device>,
};

// What each key of switch_role_policy fills, in the same order.
const field<vostrel_switch_role> switch_role_fields[] = {
	text<&vostrel_switch_role::role>,
	text<&vostrel_switch_role::ports>,
	text<&vostrel_switch_role::device>,
};

// The ports and roles of a switch are cut at their capacity without a
// message.
void switch_ports(vostrel_switch &sw, blob_attr *ports)
{
	sw.port_count = fill_list(ports, VOSTREL_MAX_SWITCH_PORTS, nullptr,
				  [&](int32_t n, const blob_attr *port) {
					  fill_entry(sw.ports[n],
						     switch_port_policy,
						     switch_port_fields, port);
				  });
}

void switch_roles(vostrel_switch &sw, blob_attr *roles)
{
	sw.role_count = fill_list(roles, VOSTREL_MAX_SWITCH_ROLES, nullptr,
				  [&](int32_t n, const blob_attr *role) {
					  fill_entry(sw.roles[n],
						     switch_role_policy,
						     switch_role_fields, role);
				  });
}

// What each key of switch_policy fills, in the same order.
const field<vostrel_switch> switch_fields[] = {
	flag<&vostrel_switch::enable>,
	flag<&vostrel_switch::reset>,
	switch_ports,
	switch_roles,
};

} // namespace

// A member's name is its entry's name; a member that is not a table still
// takes a slot, with every other field at its absent value.
void parse_networks(vostrel_board *board, const blob_attr *network)
{
	board->network_count =
		fill_list(network, VOSTREL_MAX_NETWORKS,
			  "Too many networks for vostrel!, ommiting...",
			  [&](int32_t n, const blob_attr *member) {
				  vostrel_network &entry = board->networks[n];
				  entry.name = copy_text(member_name(member));
				  fill_entry(entry, network_policy,
					     network_fields, member);
			  });
}

void parse_switches(vostrel_board *board, const blob_attr *sw)
{
	board->switch_count =
		fill_list(sw, VOSTREL_MAX_SWITCHES,
			  "Too many switch objects for vostrel! omitting...",
			  [&](int32_t n, const blob_attr *member) {
				  vostrel_switch &entry = board->switches[n];
				  entry.name = copy_text(member_name(member));
				  fill_entry(entry, switch_policy,
					     switch_fields, member);
			  });
}

} // namespace vostrel
