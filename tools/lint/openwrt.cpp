// SPDX-License-Identifier: ISC
// The rules of `vostrel check --profile openwrt`: the document read as stock
// OpenWrt reads it, with its generator's sections and keys (openwrt_keys.h and the
// document view's tables).
// A network's ports are strings, no section is required, and this
// firmware's own sections ("hwinfo", "modems", "serial"), where a board has
// them, are checked by the library's rules as in the default profile.

#include <climits>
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

// The JSON type of a value, as bits (none: null, a number with a fraction).
std::uint8_t kind_of(const blob_attr *v)
{
	return kinds_of_type(static_cast<int>(blob_id(v)));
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
void wrong_type(walk &w, const blob_attr *v, std::uint8_t wanted, const char *then, const char *hint = nullptr,
		const char *readers = "OpenWrt's readers need")
{
	type_finding(w.c, rule_id::wrong_type, v, readers, kinds_phrase(wanted), wanted, then, hint);
}

// A text that should be a MAC or an IP address.
void check_text(walk &w, const char *text, ow::text kind)
{
	if (kind != ow::text::any)
		check_value(w.c, kind == ow::text::mac ? rule_id::mac_address : rule_id::ip_address, text);
}

// An element of a list of names (a network's ports, a LED's ports): an
// object with a "name", as the library's format writes a port, gets the
// string to write instead.
void wrong_element(walk &w, const blob_attr *element, std::uint8_t wanted)
{
	const char *name = text_of(member(element, "name"));
	const bool named = name && wanted == ow::string;
	char hint[200];
	if (named) {
		sink h = sink::into(hint, sizeof(hint));
		h.put("write ");
		put_escaped(h, name, true);
		h.put(", not an object");
	}
	wrong_type(w, element, wanted, "ignored", named ? hint : nullptr);
}

// A walk over the members or the elements of a value: what each one is
// checked against.
struct step {
	walk *w;
	const ow::section *s; // the section of the members, or of each entry
	const ow::key *k;     // the key whose array holds the elements
	const char *name;     // the entry the members belong to
};

void each_member(walk &w, const blob_attr *v, bool named, entry_check check, step st)
{
	each_entry(w.c, v, named, INT_MAX, "", check, &st);
}

void entry_step(checker &, const blob_attr *entry, int, void *ctx)
{
	const step &st = *static_cast<const step *>(ctx);
	walk_entry(*st.w, entry, *st.s);
}

void walk_entry(walk &w, const blob_attr *entry, const ow::section &each)
{
	if (kind_of(entry) != ow::object)
		wrong_type(w, entry, ow::object, "ignored");
	else
		walk_section(w, entry, each, blobmsg_name(entry));
}

// An element of an array: an object with the rows of the key's list, or a
// plain value of its element types.
void element_step(checker &, const blob_attr *cur, int, void *ctx)
{
	const step &st = *static_cast<const step *>(ctx);
	const ow::key &k = *st.k;
	if (k.kind == view_kind::list && k.sub())
		walk_entry(*st.w, cur, *k.sub());
	else if (!(kind_of(cur) & k.elements))
		wrong_element(*st.w, cur, k.elements);
}

void walk_value(walk &w, const blob_attr *v, const ow::key &k)
{
	const std::uint8_t kind = kind_of(v);
	const std::uint8_t wanted = k.json_kinds();
	if (!(kind & wanted)) {
		wrong_type(w, v, wanted, "treated as absent");
		return;
	}
	if (kind == ow::object && k.names()) {
		walk_section(w, v, *k.names(), blobmsg_name(v));
	} else if (kind == ow::object && k.sub() && (k.kind == view_kind::map || k.kind == view_kind::entries)) {
		each_member(w, v, true, entry_step, step{&w, k.sub(), nullptr, nullptr});
	} else if (kind == ow::object && k.sub()) {
		walk_section(w, v, *k.sub(), blobmsg_name(v));
	} else if (kind == ow::array) {
		each_member(w, v, false, element_step, step{&w, nullptr, &k, nullptr});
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
	const char *at(std::size_t i) const { return i < s.count ? s.row(i).key() : top_policy[i - s.count].name; }
	bool has(const char *name) const
	{
		for (std::size_t i = 0; i < count(); i++)
			if (std::strcmp(at(i), name) == 0)
				return true;
		return false;
	}
};

void unknown_name(walk &w, const known_names &known, bool open, const char *name)
{
	const known_fn has = [](const void *ctx, const char *key) { return static_cast<const known_names *>(ctx)->has(key); };
	if (dash_key(w.c, name, has, &known))
		return;
	const char *near = nearest(name, known.count(), [&](std::size_t i) { return known.at(i); });
	unknown_member(w.c, near, known.top, open ? nullptr : "unknown key: OpenWrt's generator writes none such here");
}

// --- Rules over a whole entry.

void model_rules(walk &w, const blob_attr *model, const char *)
{
	check_model_fields(w.c, model, "has no \"%1$s\": LuCI and the command show none");
}

// A port of network st.name, which an earlier network may list too.
void port_step(checker &, const blob_attr *cur, int, void *ctx)
{
	const step &st = *static_cast<const step *>(ctx);
	walk &w = *st.w;
	const char *port = text_of(cur);
	if (!port)
		return;
	const port_seen *seen = nullptr;
	for (int i = 0; i < w.port_count && !seen; i++)
		if (std::strcmp(w.ports[i].name, port) == 0 && std::strcmp(w.ports[i].network, st.name) != 0)
			seen = &w.ports[i];
	if (seen)
		finding_at(w.c, rule_id::shared_port, "%s is a port of network %s too: a port belongs to one network's bridge",
			   quoted(port).text, quoted(seen->network).text);
	else if (w.port_count < static_cast<int>(std::size(w.ports)))
		w.ports[w.port_count++] = port_seen{port, st.name};
}

// A network names a device, or ports for a bridge of several; a port that an
// earlier network lists too is bridged twice.
void network_rules(walk &w, const blob_attr *network, const char *name)
{
	const blob_attr *ports = member(network, "ports");
	if (!text_of(member(network, "device")) && !text_of(member(network, "ifname")) &&
	    !(ports && blob_id(ports) == BLOBMSG_TYPE_ARRAY))
		finding_at(w.c, rule_id::no_device,
			   "has neither \"device\" nor \"ports\": OpenWrt's network set-up makes no device for it");
	step st{&w, nullptr, nullptr, name};
	each_element(w.c, network, "ports", port_step, &st);
}

// The integer "num" of a switch's port, into the port_numbers at ctx.
void port_number_step(checker &, const blob_attr *port, int, void *ctx)
{
	const blob_attr *num = member(port, "num");
	if (num && kind_of(num) == ow::integer)
		static_cast<port_numbers *>(ctx)->add(num);
}

// Each role's port list against the switch's own port numbers.
void switch_rules(walk &w, const blob_attr *sw, const char *name)
{
	port_numbers nums;
	const bool have_ports = each_element(w.c, sw, "ports", port_number_step, &nums);
	switch_ports sw_ports{name, have_ports ? &nums : nullptr};
	each_element(w.c, sw, "roles", check_role_ports, &sw_ports);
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

// This firmware's own sections, each with its type: the top-level key of
// one of them, or -1.
constexpr int firmware_sections[] = {TOP_RELEASE_VERSION, TOP_MODEMS, TOP_HWINFO, TOP_SERIAL};

int firmware(const char *name)
{
	for (const int key : firmware_sections)
		if (std::strcmp(top_policy[key].name, name) == 0)
			return key;
	return -1;
}

// A member of a section: by its row, as an entry of the section's other
// members, or at the top level as one of this firmware's own sections.
void member_step(checker &c, const blob_attr *cur, int, void *ctx)
{
	const step &st = *static_cast<const step *>(ctx);
	walk &w = *st.w;
	const ow::section &s = *st.s;
	const bool top = &s == &ow::top;
	const char *name = blobmsg_name(cur);
	int key = -1;
	if (const ow::key *k = ow::find_key(s, name)) {
		walk_value(w, cur, *k);
	} else if (top && (key = firmware(name)) >= 0) {
		const int wanted = top_policy[key].type;
		if (static_cast<int>(blob_id(cur)) != wanted)
			wrong_type(w, cur, kinds_of_type(wanted), "treated as absent", nullptr, "the library needs");
		else
			check_section(c, key, cur);
	} else if (s.each_other()) {
		walk_entry(w, cur, *s.each_other());
	} else {
		unknown_name(w, known_names{s, top}, s.open, name);
	}
}

void walk_section(walk &w, const blob_attr *table, const ow::section &s, const char *entry_name)
{
	each_member(w, table, true, member_step, step{&w, &s, nullptr, nullptr});
	for (const entry_rule &r : entry_rules)
		if (r.s == &s)
			r.check(w, table, entry_name);
}

} // namespace

void check_openwrt(checker &c, const blob_attr *doc)
{
	walk w{c, {}, 0};
	// The USB serial flag, which the serial entries need, whatever the order.
	const blob_attr *hwinfo = member(doc, top_policy[TOP_HWINFO].name);
	if (const blob_attr *flag = member(hwinfo, hwinfo_policy[hwinfo_usb_bit].name))
		c.usb = blob_id(flag) == BLOBMSG_TYPE_BOOL && blobmsg_get_bool(const_cast<blob_attr *>(flag));
	walk_section(w, doc, ow::top, nullptr);
}

} // namespace tool
