// SPDX-License-Identifier: ISC
// The record walker: the board record, a modem or a blobmsg value handed to
// an emitter member by member.

#include "walk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace vostrel {

member_walk::member_walk(const blob_attr *container)
	: pos(container ? static_cast<const blob_attr *>(blobmsg_data(container)) : nullptr),
	  rem(container ? blobmsg_data_len(container) : 0)
{
}

const blob_attr *member_walk::next()
{
	if (rem < sizeof(blob_attr))
		return nullptr;
	const std::size_t len = blob_pad_len(pos);
	if (len > rem || len < sizeof(blob_attr))
		return nullptr;
	const blob_attr *cur = pos;
	rem -= len;
	pos = blob_next(cur);
	return cur;
}

void emit::open(const char *key, bool array) const
{
	out.open(out.ctx, key, array);
}

void emit::close(bool array) const
{
	out.close(out.ctx, array);
}

void emit::null(const char *key) const
{
	out.null(out.ctx, key);
}

void emit::number(const char *key, long long value) const
{
	out.number(out.ctx, key, value);
}

void emit::boolean(const char *key, bool value) const
{
	out.boolean(out.ctx, key, value);
}

void emit::real(const char *key, double value) const
{
	if (out.real)
		out.real(out.ctx, key, value);
	else
		out.null(out.ctx, key);
}

void emit::text(const char *key, const char *value, std::size_t max) const
{
	std::size_t len = 0;
	while (len < max && value[len])
		len++;
	out.text(out.ctx, key, value, len);
}

void emit::string(const char *key, const char *value) const
{
	if (!value)
		null(key);
	else
		out.text(out.ctx, key, value, std::strlen(value));
}

namespace {

// --- blobmsg values.

// Deeper than json-c ever nests; a hand-made blob that goes further is cut
// there rather than recursing without end.
constexpr int max_blob_depth = 100;

// The big-endian integer of n bytes at data, its sign taken from the first
// byte: every integer width of a blob, and a double's bits.
int64_t read_be(const void *data, std::size_t n)
{
	const auto *p = static_cast<const unsigned char *>(data);
	int64_t v = static_cast<signed char>(p[0]);
	for (std::size_t i = 1; i < n; i++)
		v = v * 256 + p[i];
	return v;
}

void blob_value(const emit &e, const char *key, const blob_attr *attr, int depth);

void blob_members(const emit &e, const blob_attr *container, bool named, int depth)
{
	member_walk walk(container);
	while (const blob_attr *cur = walk.next()) {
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
	const unsigned int id = depth > max_blob_depth ? 0u : blob_id(attr); // 0: UNSPEC, a null
	switch (id) {
	case BLOBMSG_TYPE_TABLE:
	case BLOBMSG_TYPE_ARRAY: {
		const bool array = id == BLOBMSG_TYPE_ARRAY;
		e.open(key, array);
		blob_members(e, attr, !array, depth);
		e.close(array);
		return;
	}
	case BLOBMSG_TYPE_STRING:
		e.text(key, static_cast<const char *>(data), len);
		return;
	case BLOBMSG_TYPE_INT64:
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT16:
		// 8, 4 and 2 bytes, in the order of the types.
		if (len == 8u >> (id - BLOBMSG_TYPE_INT64)) {
			e.number(key, read_be(data, len));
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
			const int64_t bits = read_be(data, 8);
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
static_assert(BLOBMSG_TYPE_INT32 == BLOBMSG_TYPE_INT64 + 1 && BLOBMSG_TYPE_INT16 == BLOBMSG_TYPE_INT64 + 2,
	      "blob_value gives the integer types' widths by their order");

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

// --- The record, through its tables.

// What a walk knows besides the record: the document it was built from, if
// any, and the network being walked.
struct context {
	const blob_attr *doc;
	// Index of the network being walked, -1 until list() reaches one; the port list nested in it
	// needs it to look up its texts.
	int network;
};

void rows(const emit &e, const void *entry, const section &s, context &c);

void list(const emit &e, const void *entry, const row &r, context &c)
{
	const list_of &l = *r.list();
	e.open(r.shown(), true);
	for (int32_t i = 0; i < list_count(entry, l); i++) {
		if (&l == &network_list)
			c.network = i;
		e.open(nullptr);
		rows(e, list_entry(entry, r, i), *l.entries, c);
		// Not a field of the record: the port's text, when the file
		// writes the port as a plain string.
		if (&l == &net_port_list && c.doc)
			if (const char *text = string_port(c.doc, c.network, i))
				e.string("string", text);
		e.close();
	}
	e.close(true);
}

// Where a vocabulary entry keeps its enabled flag, and how large it is.
struct vocabulary_entry {
	std::uint8_t enabled, size;
};

template <typename Entry> constexpr vocabulary_entry entry_of()
{
	return {offsetof(Entry, enabled), sizeof(Entry)};
}
// What serial_field reads of an entry: the value first, a mode's name up to
// its flag.
static_assert(offsetof(vostrel_serial_baud, rate) == 0 && offsetof(vostrel_serial_bits, value) == 0 &&
		      offsetof(vostrel_serial_mode, enabled) == sizeof(vostrel_serial_mode::name),
	      "a vocabulary entry holds its value first");

// The kinds of a serial device's fields: fixed texts, and the enabled
// entries of its vocabularies (rates, bit counts as numbers, modes by
// name). False for a field of another kind. Apart from the rest of
// field(): the view shows the library's USB serial device through
// walk_serial, which needs no more.
bool serial_field(const emit &e, const void *entry, const row &r)
{
	const char *key = r.shown();
	const auto *at = field_at<unsigned char>(entry, r);
	vocabulary_entry v;
	switch (r.kind) {
	case field_kind::device:
	case field_kind::fixed_text:
		e.text(key, field_at<char>(entry, r), r.size);
		return true;
	case field_kind::bauds: v = entry_of<vostrel_serial_baud>(); break;
	case field_kind::bits: v = entry_of<vostrel_serial_bits>(); break;
	case field_kind::modes: v = entry_of<vostrel_serial_mode>(); break;
	default:
		return false;
	}
	e.open(key, true);
	for (std::size_t i = 0; i + v.size <= r.size; i += v.size) {
		const unsigned char *p = at + i;
		if (!p[v.enabled])
			continue;
		if (r.kind == field_kind::modes) {
			e.text(nullptr, reinterpret_cast<const char *>(p), v.enabled);
		} else if (r.kind == field_kind::bits) {
			e.number(nullptr, p[0]);
		} else {
			std::uint32_t rate;
			std::memcpy(&rate, p, sizeof(rate));
			e.number(nullptr, rate);
		}
	}
	e.close(true);
	return true;
}

void field(const emit &e, const void *entry, const row &r, context &c)
{
	if (serial_field(e, entry, r))
		return;
	const char *key = r.shown();
	switch (r.kind) {
	case field_kind::text:
	case field_kind::name:
		e.string(key, *field_at<char *>(entry, r));
		return;
	case field_kind::flag:
		e.boolean(key, unsigned_field(entry, r) != 0);
		return;
	case field_kind::integer:
	case field_kind::digits:
		e.number(key, *field_at<int32_t>(entry, r));
		return;
	case field_kind::unsigned_integer:
		e.number(key, *field_at<uint32_t>(entry, r));
		return;
	case field_kind::blob:
		if (const blob_attr *attr = *field_at<blob_attr *>(entry, r))
			blob(e, key, attr);
		else
			e.null(key);
		return;
	case field_kind::list:
		list(e, entry, r, c);
		return;
	case field_kind::role:
		e.number(key, *field_at<vostrel_modem_type>(entry, r));
		return;
	case field_kind::role_name:
		e.string(key, vostrel_modem_type_itoa(*field_at<vostrel_modem_type>(entry, r)));
		return;
	case field_kind::object:
		e.open(key);
		rows(e, entry, *r.sub(), c);
		e.close();
		return;
	case field_kind::flags: {
		const vostrel_hwinfo &flags = *field_at<vostrel_hwinfo>(entry, r);
		e.open(key);
		for (unsigned int bit = 0; bit < hwinfo_flag_count; bit++)
			e.boolean(hwinfo_policy[bit].name, hwinfo_is_set(flags, bit));
		e.close();
		return;
	}
	default: // the serial kinds, above
		return;
	}
}

// Members come out in the order of the section's table.
void rows(const emit &e, const void *entry, const section &s, context &c)
{
	for (std::size_t i = 0; i < s.row_count; i++)
		field(e, entry, s.rows[i], c);
}

void object(const emit &e, const void *entry, const section &s, const blob_attr *doc)
{
	// A fresh context for each walk, so no network index carries over from an earlier one.
	context c{doc, -1};
	e.open(nullptr);
	rows(e, entry, s, c);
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
		// Every member is counted, whatever it holds, so network is a position in the document;
		// the record's networks must be in the same order for the index to fit both.
		if (i++ != network)
			continue;
		blob_attr *tb[std::size(network_policy)];
		parse_keys(network_policy, tb, net);
		const blob_attr *ports = tb[network_ports_key];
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
		// The network was found but has no such port, so the search ends here without trying the
		// networks after it.
		return nullptr;
	}
	return nullptr;
}

void walk_blob(const blob_attr *attr, const char *key, const record_emitter &out)
{
	blob(emit{out}, key, attr);
}

void walk_serial(const vostrel_serial &serial, const record_emitter &out, const char *from)
{
	const emit e{out};
	e.open(nullptr);
	for (std::size_t i = 0; i < serial_section.row_count; i++)
		serial_field(e, &serial, serial_section.rows[i]);
	if (from)
		e.string("from", from);
	e.close();
}

void walk_modem(const vostrel_modem &m, const record_emitter &out)
{
	// The section's offsets count from the modem itself, so the modem is the entry here, not the
	// board. No document means no port texts to look up.
	object(emit{out}, &m, modem_section, nullptr);
}

void walk_board(const vostrel_board &b, const record_emitter &out)
{
	object(emit{out}, &b, top_section, nullptr);
}

void walk_board(const vostrel_board &b, const record_emitter &out, const blob_attr *doc)
{
	// A NULL doc gives the same output as the overload without one.
	object(emit{out}, &b, top_section, doc);
}

} // namespace vostrel
