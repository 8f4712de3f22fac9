// The record walker: the board record, a modem or a blobmsg value handed to
// an emitter member by member.

#include "walk.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace vostrel {

namespace {

// A count from the record, bounded by the capacity of its array.
int bounded(int64_t count, int capacity)
{
	return count < 0 ? 0 : count > capacity ? capacity : static_cast<int>(count);
}

// The calls of one walk, named after what they emit.
struct emit {
	const record_emitter &out;

	void open(const char *key, bool array = false) const { out.open(out.ctx, key, array); }
	void close(bool array = false) const { out.close(out.ctx, array); }
	void null(const char *key) const { out.null(out.ctx, key); }
	void number(const char *key, long long value) const { out.number(out.ctx, key, value); }
	void boolean(const char *key, bool value) const { out.boolean(out.ctx, key, value); }
	void real(const char *key, double value) const
	{
		if (out.real)
			out.real(out.ctx, key, value);
		else
			out.null(out.ctx, key);
	}
	// A text of at most max bytes that may end earlier at a NUL.
	void text(const char *key, const char *value, std::size_t max) const
	{
		std::size_t len = 0;
		while (len < max && value[len])
			len++;
		out.text(out.ctx, key, value, len);
	}
	// A string of the record: NULL (a copy that failed) is a null.
	void string(const char *key, const char *value) const
	{
		if (!value)
			null(key);
		else
			out.text(out.ctx, key, value, std::strlen(value));
	}
};

// --- blobmsg values.

// Deeper than json-c ever nests; a hand-made blob that goes further is cut
// there rather than recursing without end.
constexpr int max_blob_depth = 100;

uint64_t read_be(const void *data, std::size_t n)
{
	const auto *p = static_cast<const unsigned char *>(data);
	uint64_t v = 0;
	for (std::size_t i = 0; i < n; i++)
		v = v << 8 | p[i];
	return v;
}

void blob_value(const emit &e, const char *key, const blob_attr *attr, int depth);

void blob_members(const emit &e, const blob_attr *container, bool named, int depth)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, container, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur)) {
			if (!named)
				e.null(nullptr);
			continue;
		}
		blob_value(e, named ? blobmsg_name(cur) : nullptr, cur, depth + 1);
	}
}

void blob_value(const emit &e, const char *key, const blob_attr *attr, int depth)
{
	const void *data = blobmsg_data(attr);
	const std::size_t len = blobmsg_data_len(attr);
	switch (depth > max_blob_depth ? -1 : static_cast<int>(blob_id(attr))) {
	case BLOBMSG_TYPE_TABLE:
	case BLOBMSG_TYPE_ARRAY: {
		const bool array = blob_id(attr) == BLOBMSG_TYPE_ARRAY;
		e.open(key, array);
		blob_members(e, attr, !array, depth);
		e.close(array);
		return;
	}
	case BLOBMSG_TYPE_STRING:
		e.text(key, static_cast<const char *>(data), len);
		return;
	case BLOBMSG_TYPE_INT64:
		if (len == 8) {
			e.number(key, static_cast<int64_t>(read_be(data, 8)));
			return;
		}
		break;
	case BLOBMSG_TYPE_INT32:
		if (len == 4) {
			e.number(key, static_cast<int32_t>(read_be(data, 4)));
			return;
		}
		break;
	case BLOBMSG_TYPE_INT16:
		if (len == 2) {
			e.number(key, static_cast<int16_t>(read_be(data, 2)));
			return;
		}
		break;
	case BLOBMSG_TYPE_BOOL:
		if (len == 1) {
			e.boolean(key, *static_cast<const unsigned char *>(data) != 0);
			return;
		}
		break;
	case BLOBMSG_TYPE_DOUBLE:
		if (len >= 8) {
			const uint64_t bits = read_be(data, 8);
			double value;
			std::memcpy(&value, &bits, sizeof(value));
			e.real(key, value);
			return;
		}
		break;
	default:
		break;
	}
	e.null(key);
}

void blob(const emit &e, const char *key, const blob_attr *attr)
{
	if (!attr_is_sound(attr)) {
		e.null(key);
		return;
	}
	if (!blob_is_extended(attr)) {
		// A buffer head: a table without a name header.
		e.open(key);
		blob_members(e, attr, true, 0);
		e.close();
		return;
	}
	blob_value(e, key, attr, 0);
}

// --- The record.

void network(const emit &e, const vostrel_network &n, int index, const blob_attr *doc)
{
	e.open(nullptr);
	e.string("name", n.name);
	e.string("device", n.device);
	e.string("ifname", n.ifname);
	e.string("macaddr", n.macaddr);
	e.string("proto", n.proto);
	e.string("protocol", n.protocol);
	e.string("default_ip", n.default_ip);
	e.open("ports", true);
	for (int i = 0; i < bounded(n.port_count, VOSTREL_MAX_NET_PORTS); i++) {
		const vostrel_net_port &p = n.ports[i];
		e.open(nullptr);
		e.string("name", p.name);
		e.string("type", p.type);
		e.string("num", p.num);
		e.string("position", p.position);
		e.string("block", p.block);
		if (const char *text = doc ? string_port(doc, index, i) : nullptr)
			e.string("string", text);
		e.close();
	}
	e.close(true);
	e.close();
}

void switch_object(const emit &e, const vostrel_switch &s)
{
	e.open(nullptr);
	e.string("name", s.name);
	e.boolean("enable", s.enable);
	e.boolean("reset", s.reset);
	e.open("ports", true);
	for (int i = 0; i < bounded(s.port_count, VOSTREL_MAX_SWITCH_PORTS); i++) {
		const vostrel_switch_port &p = s.ports[i];
		e.open(nullptr);
		e.number("num", p.num);
		e.number("index", p.index);
		e.string("role", p.role);
		e.string("device", p.device);
		e.boolean("need_tag", p.need_tag);
		e.boolean("want_untag", p.want_untag);
		e.close();
	}
	e.close(true);
	e.open("roles", true);
	for (int i = 0; i < bounded(s.role_count, VOSTREL_MAX_SWITCH_ROLES); i++) {
		const vostrel_switch_role &r = s.roles[i];
		e.open(nullptr);
		e.string("role", r.role);
		e.string("ports", r.ports);
		e.string("device", r.device);
		e.close();
	}
	e.close(true);
	e.close();
}

void modem(const emit &e, const vostrel_modem &m)
{
	e.open(nullptr);
	e.string("id", m.id);
	e.string("vendor", m.vendor);
	e.string("product", m.product);
	e.string("type", m.type);
	e.string("desc", m.desc);
	e.number("num", m.num);
	e.boolean("builtin", m.builtin);
	e.boolean("primary", m.primary);
	e.number("simcount", m.simcount);
	e.number("gps", m.gps);
	e.boolean("gps_out", m.gps_out);
	e.number("stop_bits", m.stop_bits);
	e.number("boudrate", m.baudrate);
	e.number("control", m.control);
	e.number("modem_type", m.modem_type);
	e.string("role", vostrel_modem_type_itoa(m.modem_type));
	if (m.service_modes)
		blob(e, "service_modes", m.service_modes);
	else
		e.null("service_modes");
	e.close();
}

template <std::size_t N>
void modes(const emit &e, const char *key, const vostrel_serial_mode (&list)[N])
{
	e.open(key, true);
	for (const auto &m : list)
		if (m.enabled)
			e.text(nullptr, m.name, sizeof(m.name));
	e.close(true);
}

template <std::size_t N>
void bits(const emit &e, const char *key, const vostrel_serial_bits (&list)[N])
{
	e.open(key, true);
	for (const auto &b : list)
		if (b.enabled)
			e.number(nullptr, b.value);
	e.close(true);
}

void serial(const emit &e, const vostrel_serial &s)
{
	e.open(nullptr);
	e.text("device", s.device, sizeof(s.device));
	e.text("path", s.path, sizeof(s.path));
	e.open("bauds", true);
	for (const auto &b : s.bauds)
		if (b.enabled)
			e.number(nullptr, b.rate);
	e.close(true);
	bits(e, "data_bits", s.data_bits);
	bits(e, "stop_bits", s.stop_bits);
	modes(e, "parity_types", s.parity_types);
	modes(e, "flow_control", s.flow_control);
	modes(e, "duplex", s.duplex);
	e.close();
}

} // namespace

const char *string_port(const blob_attr *doc, int network, int port)
{
	if (!doc)
		return nullptr;
	blob_attr *top[TOP_COUNT];
	parse_keys(top_policy, top, doc);
	if (!top[TOP_NETWORK])
		return nullptr;
	int i = 0;
	blob_attr *net;
	size_t rem;
	blobmsg_for_each_attr(net, top[TOP_NETWORK], rem)
	{
		if (i++ != network)
			continue;
		blob_attr *tb[std::size(network_policy)];
		parse_keys(network_policy, tb, net);
		blob_attr *ports = tb[6];
		if (!ports)
			return nullptr;
		int j = 0;
		blob_attr *cur;
		size_t left;
		blobmsg_for_each_attr(cur, ports, left)
		{
			if (j++ == port)
				return attr_text(cur);
		}
		return nullptr;
	}
	return nullptr;
}

void walk_blob(const blob_attr *attr, const char *key, const record_emitter &out)
{
	blob(emit{out}, key, attr);
}

void walk_modem(const vostrel_modem &m, const record_emitter &out)
{
	modem(emit{out}, m);
}

void walk_board(const vostrel_board &b, const record_emitter &out)
{
	walk_board(b, out, nullptr);
}

void walk_board(const vostrel_board &b, const record_emitter &out, const blob_attr *doc)
{
	const emit e{out};
	e.open(nullptr);
	e.open("model");
	e.string("id", b.model_id);
	e.string("name", b.model_name);
	e.string("platform", b.model_platform);
	e.close();
	e.open("bridge");
	e.string("name", b.bridge_name);
	e.string("macaddr", b.bridge_macaddr);
	e.close();
	e.string("release_version", b.release_version);

	e.open("networks", true);
	for (int i = 0; i < bounded(b.network_count, VOSTREL_MAX_NETWORKS); i++)
		network(e, b.networks[i], i, doc);
	e.close(true);
	e.open("switches", true);
	for (int i = 0; i < bounded(b.switch_count, VOSTREL_MAX_SWITCHES); i++)
		switch_object(e, b.switches[i]);
	e.close(true);
	e.open("modems", true);
	for (int i = 0; i < bounded(b.modem_count, VOSTREL_MAX_MODEMS); i++)
		modem(e, b.modems[i]);
	e.close(true);
	e.open("hwinfo");
	for (const hwinfo_flag &flag : hwinfo_flags)
		e.boolean(flag.key, hwinfo_is_set(b.hwinfo, flag.bit));
	e.close();
	e.open("serial", true);
	for (int i = 0; i < bounded(b.serial_count, VOSTREL_MAX_SERIAL); i++)
		serial(e, b.serial[i]);
	e.close(true);
	e.close();
}

} // namespace vostrel
