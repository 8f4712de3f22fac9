// SPDX-License-Identifier: ISC
// The rules of `vostrel check --profile openwrt`: the document read as stock
// OpenWrt reads it, with its generator's sections and keys (openwrt_keys.h and the
// document view's tables).
// A network's ports are strings, no section is required, and this
// firmware's own sections ("hwinfo", "modems", "serial"), where a board has
// them, are checked by the library's rules as in the default profile.

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "checker.h"
#include "nearest.h"
#include "openwrt_keys.h"

namespace tool {

namespace {

using namespace vostrel;
namespace ow = vostrel::openwrt;

std::uint8_t kind_of(const blob_attr *v)
{
	switch (blob_id(v)) {
	case BLOBMSG_TYPE_STRING: return ow::string;
	case BLOBMSG_TYPE_INT16:
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT64: return ow::integer;
	case BLOBMSG_TYPE_BOOL: return ow::boolean;
	case BLOBMSG_TYPE_TABLE: return ow::object;
	case BLOBMSG_TYPE_ARRAY: return ow::array;
	default: return 0; // null, a number with a fraction
	}
}

// What the state of one document's walk keeps: the ports of the networks
// seen so far, as names in the blob, for a port listed by two of them.
struct port_seen {
	const char *name;
	const char *network;
};

struct walk {
	checker &c;
	port_seen ports[256];
	int port_count = 0;
};

void walk_section(walk &w, const blob_attr *table, const ow::section &s, const char *entry_name);
void walk_entry(walk &w, const blob_attr *entry, const ow::section &each);

// A value of another type than its readers need ("OpenWrt's readers", or
// "the library" for this firmware's own sections), with the value to write
// where there is a plain one.
void wrong_type(walk &w, const blob_attr *v, std::uint8_t wanted, const char *then,
		const char *readers = "OpenWrt's readers need")
{
	type_finding(w.c, rule_id::wrong_type, v, readers, kinds_phrase(wanted), wanted, then);
}

// A text that should be a MAC or an IP address.
void check_text(walk &w, const char *text, ow::text kind)
{
	switch (kind) {
	case ow::text::mac:
		if (!is_mac(text, nullptr, 0))
			finding_at(w.c, rule_id::mac_address,
				   "%s is no MAC address (six pairs of hex digits separated by colons, like "
				   "02:00:00:00:00:01)",
				   quoted(text).text);
		break;
	case ow::text::ip:
		if (!is_ip(text, nullptr, 0))
			finding_at(w.c, rule_id::ip_address, "%s is no IP address", quoted(text).text);
		break;
	default: break;
	}
}

// An element of a list of names (a network's ports, a LED's ports): an
// object with a "name", as the library's format writes a port, gets the
// string to write instead.
void wrong_element(walk &w, const blob_attr *element, std::uint8_t wanted)
{
	blob_attr *cur;
	size_t rem;
	const char *name = nullptr;
	if (blob_id(element) == BLOBMSG_TYPE_TABLE) {
		blobmsg_for_each_attr(cur, const_cast<blob_attr *>(element), rem)
		{
			if (attr_is_sound(cur) && blob_is_extended(cur) && std::strcmp(blobmsg_name(cur), "name") == 0)
				name = text_of(cur);
		}
	}
	if (!name || wanted != ow::string) {
		wrong_type(w, element, wanted, "ignored");
		return;
	}
	char hint[200];
	sink h = sink::into(hint, sizeof(hint));
	h.put("write ");
	put_escaped(h, name, true);
	h.put(", not an object");
	finding_at(w.c, rule_id::wrong_type, "is an object, OpenWrt's readers need %s: ignored%c%s",
		   kinds_phrase(wanted), hint_mark, hint);
}

// The members of an object by name, each an object with the rows of each.
void walk_entries(walk &w, const blob_attr *table, const ow::section &each)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(table), rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const std::size_t old = push_name(w.c, blobmsg_name(cur));
		walk_entry(w, cur, each);
		pop(w.c, old);
	}
}

void walk_entry(walk &w, const blob_attr *entry, const ow::section &each)
{
	if (kind_of(entry) != ow::object)
		wrong_type(w, entry, ow::object, "ignored");
	else
		walk_section(w, entry, each, blobmsg_name(entry));
}

void walk_value(walk &w, const blob_attr *v, const ow::key &k)
{
	const std::uint8_t kind = kind_of(v);
	const std::uint8_t wanted = k.json_kinds();
	if (!(kind & wanted)) {
		wrong_type(w, v, wanted, "treated as absent");
		return;
	}
	// A list's elements are objects with the rows of sub; any other array
	// holds plain values of the row's element types.
	const ow::section *elements = k.kind == view_kind::list ? k.sub : nullptr;
	if (kind == ow::object && k.names) {
		walk_section(w, v, *k.names, blobmsg_name(v));
	} else if (kind == ow::object && k.sub && (k.kind == view_kind::map || k.kind == view_kind::entries)) {
		walk_entries(w, v, *k.sub);
	} else if (kind == ow::object && k.sub) {
		walk_section(w, v, *k.sub, blobmsg_name(v));
	} else if (kind == ow::array) {
		int index = 0;
		blob_attr *cur;
		size_t rem;
		blobmsg_for_each_attr(cur, const_cast<blob_attr *>(v), rem)
		{
			if (!attr_is_sound(cur) || !blob_is_extended(cur))
				continue;
			const std::size_t old = push_index(w.c, index++);
			if (elements && kind_of(cur) != ow::object)
				wrong_type(w, cur, ow::object, "ignored");
			else if (elements)
				walk_section(w, cur, *elements, nullptr);
			else if (!(kind_of(cur) & k.elements))
				wrong_element(w, cur, k.elements);
			pop(w.c, old);
		}
	} else if (const char *text = text_of(v)) {
		check_text(w, text, k.text_kind);
	}
}

// The names an unknown key is compared with: the section's keys, and at the
// top level this firmware's own sections too.
struct known_names {
	const ow::section &s;
	bool top;
	std::size_t count() const { return s.count + (top ? TOP_COUNT : 0); }
	const char *at(std::size_t i) const { return i < s.count ? s.rows[i].key : top_policy[i - s.count].name; }
	bool has(const char *name) const
	{
		for (std::size_t i = 0; i < count(); i++)
			if (std::strcmp(at(i), name) == 0)
				return true;
		return false;
	}
};

void unknown_member(walk &w, const known_names &known, bool open, const char *name)
{
	char jshn[256];
	if (jshn_form(name, jshn, sizeof(jshn)) && known.has(jshn)) {
		dash_key(w.c, jshn);
		return;
	}
	const char *near = nearest(name, known.count(), [&](std::size_t i) { return known.at(i); });
	if (near && known.top)
		finding_at(w.c, rule_id::misspelt_section,
			   "unknown key, ignored; did you mean \"%s\"? What it holds is lost", near);
	else if (near)
		finding_at(w.c, rule_id::misspelt_key, "unknown key, ignored; did you mean \"%s\"?", near);
	else if (!open)
		finding_at(w.c, rule_id::unknown_key, "unknown key: OpenWrt's generator writes none such here");
}

// --- Rules over a whole entry.

const blob_attr *member(const blob_attr *table, const char *name)
{
	blob_attr *cur;
	size_t rem;
	const blob_attr *found = nullptr;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(table), rem)
	{
		if (attr_is_sound(cur) && blob_is_extended(cur) && std::strcmp(blobmsg_name(cur), name) == 0)
			found = cur;
	}
	return found;
}

void model_rules(walk &w, const blob_attr *model, const char *)
{
	for (const char *key : {"name", "id"}) {
		const char *text = text_of(member(model, key));
		if (!text || !text[0])
			finding_at(w.c, rule_id::model_field, "has no \"%s\": LuCI and the command show none", key);
	}
}

// A network names a device, or ports for a bridge of several; a port that an
// earlier network lists too is bridged twice.
void network_rules(walk &w, const blob_attr *network, const char *name)
{
	const blob_attr *ports = member(network, "ports");
	const bool has_ports = ports && blob_id(ports) == BLOBMSG_TYPE_ARRAY;
	if (!text_of(member(network, "device")) && !text_of(member(network, "ifname")) && !has_ports)
		finding_at(w.c, rule_id::no_device,
			   "has neither \"device\" nor \"ports\": OpenWrt's network set-up makes no device for it");
	if (!has_ports)
		return;
	const std::size_t at = push_name(w.c, "ports");
	int index = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(ports), rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const std::size_t old = push_index(w.c, index++);
		if (const char *port = text_of(cur)) {
			const port_seen *seen = nullptr;
			for (int i = 0; i < w.port_count && !seen; i++)
				if (std::strcmp(w.ports[i].name, port) == 0 && std::strcmp(w.ports[i].network, name) != 0)
					seen = &w.ports[i];
			if (seen)
				finding_at(w.c, rule_id::shared_port,
					   "%s is a port of network %s too: a port belongs to one network's bridge",
					   quoted(port).text, quoted(seen->network).text);
			else if (w.port_count < static_cast<int>(std::size(w.ports)))
				w.ports[w.port_count++] = port_seen{port, name};
		}
		pop(w.c, old);
	}
	pop(w.c, at);
}

// Each role's port list against the switch's own port numbers.
void switch_rules(walk &w, const blob_attr *sw, const char *name)
{
	port_numbers nums;
	const blob_attr *ports = member(sw, "ports");
	const bool have_ports = ports && blob_id(ports) == BLOBMSG_TYPE_ARRAY;
	blob_attr *cur;
	size_t rem;
	if (have_ports) {
		blobmsg_for_each_attr(cur, const_cast<blob_attr *>(ports), rem)
		{
			const blob_attr *num =
				attr_is_sound(cur) && blob_id(cur) == BLOBMSG_TYPE_TABLE ? member(cur, "num") : nullptr;
			if (num && kind_of(num) == ow::integer && nums.count < VOSTREL_MAX_SWITCH_PORTS)
				nums.nums[nums.count++] = blob_id(num) == BLOBMSG_TYPE_INT64
								  ? static_cast<std::int64_t>(blobmsg_get_u64(const_cast<blob_attr *>(num)))
								  : static_cast<std::int32_t>(blobmsg_get_u32(const_cast<blob_attr *>(num)));
		}
	}
	const blob_attr *roles = member(sw, "roles");
	if (!roles || blob_id(roles) != BLOBMSG_TYPE_ARRAY)
		return;
	const std::size_t at = push_name(w.c, "roles");
	int index = 0;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(roles), rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const std::size_t old = push_index(w.c, index++);
		const blob_attr *list = blob_id(cur) == BLOBMSG_TYPE_TABLE ? member(cur, "ports") : nullptr;
		if (list && text_of(list)) {
			const std::size_t key = push_name(w.c, "ports");
			check_role_ports(w.c, list, name, have_ports ? &nums : nullptr);
			pop(w.c, key);
		}
		pop(w.c, old);
	}
	pop(w.c, at);
}

// The rules over a whole entry of a section, once its keys are checked.
struct entry_rule {
	const ow::section *s;
	void (*check)(walk &w, const blob_attr *entry, const char *name);
};

constexpr entry_rule entry_rules[] = {
	{&ow::model, model_rules},
	{&ow::network_entry, network_rules},
	{&view_switch, switch_rules},
};

void walk_section(walk &w, const blob_attr *table, const ow::section &s, const char *entry_name)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(table), rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const char *name = blobmsg_name(cur);
		const std::size_t old = push_name(w.c, name);
		if (const ow::key *k = ow::find_key(s, name)) {
			walk_value(w, cur, *k);
		} else if (s.each_other) {
			walk_entry(w, cur, *s.each_other);
		} else {
			unknown_member(w, known_names{s, false}, s.open, name);
		}
		pop(w.c, old);
	}
	for (const entry_rule &r : entry_rules)
		if (r.s == &s)
			r.check(w, table, entry_name);
}

// This firmware's own sections, each with its type.
struct firmware_section {
	int key;
	void (*check)(checker &c, const blob_attr *value, bool usb);
};

void firmware_modems(checker &c, const blob_attr *v, bool) { check_modems(c, v); }
void firmware_serial(checker &c, const blob_attr *v, bool usb) { check_serial(c, v, usb); }
void firmware_hwinfo(checker &c, const blob_attr *v, bool) { check_hwinfo(c, v); }

constexpr firmware_section firmware_sections[] = {
	{TOP_RELEASE_VERSION, nullptr},
	{TOP_MODEMS, firmware_modems},
	{TOP_HWINFO, firmware_hwinfo},
	{TOP_SERIAL, firmware_serial},
};

const firmware_section *firmware(const char *name)
{
	for (const firmware_section &f : firmware_sections)
		if (std::strcmp(top_policy[f.key].name, name) == 0)
			return &f;
	return nullptr;
}

} // namespace

void check_openwrt(checker &c, const blob_attr *doc)
{
	walk w{c, {}, 0};
	// The USB serial flag, which the serial entries need, whatever the order.
	bool usb = false;
	if (const blob_attr *hwinfo = member(doc, top_policy[TOP_HWINFO].name))
		if (blob_id(hwinfo) == BLOBMSG_TYPE_TABLE)
			if (const blob_attr *flag = member(hwinfo, hwinfo_policy[hwinfo_usb_bit].name))
				usb = blob_id(flag) == BLOBMSG_TYPE_BOOL && blobmsg_get_bool(const_cast<blob_attr *>(flag));

	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(doc), rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const char *name = blobmsg_name(cur);
		const std::size_t old = push_name(c, name);
		if (const ow::key *k = ow::find_key(ow::top, name)) {
			walk_value(w, cur, *k);
		} else if (const firmware_section *f = firmware(name)) {
			const int wanted = top_policy[f->key].type;
			if (static_cast<int>(blob_id(cur)) != wanted)
				wrong_type(w, cur, kinds_of_type(wanted), "treated as absent", "the library needs");
			else if (f->check)
				f->check(c, cur, usb);
		} else {
			unknown_member(w, known_names{ow::top, true}, false, name);
		}
		pop(c, old);
	}
}

} // namespace tool
