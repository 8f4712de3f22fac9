// SPDX-License-Identifier: ISC
// The rules of the library's profile over a document: the blob walked with the
// library's own key lists, the path and its place in the text kept on the
// way, and each finding given to the run.

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <strings.h>

#include <cstddef>
#include <cstdint>

#include "checker.h"
#include "nearest.h"
#include "openwrt_keys.h"
#include "tables.h"

namespace tool {

using namespace vostrel;

// --- Walking a document: the path, the positions, and the findings.

std::size_t push_name(checker &c, const char *name)
{
	const std::size_t old = c.len;
	if (c.depth < static_cast<int>(std::size(c.marks)))
		c.marks[c.depth] = old;
	c.depth++;
	sink s{nullptr, c.path, sizeof(c.path), c.len, false};
	put_path_name(s, name, c.len == 0);
	c.len = s.len;
	return old;
}

std::size_t push_index(checker &c, int index)
{
	const std::size_t old = c.len;
	if (c.depth < static_cast<int>(std::size(c.marks)))
		c.marks[c.depth] = old;
	c.depth++;
	sink s{nullptr, c.path, sizeof(c.path), c.len, false};
	put_path_index(s, static_cast<std::size_t>(index));
	c.len = s.len;
	return old;
}

void pop(checker &c, std::size_t old)
{
	c.len = old;
	c.path[old] = '\0';
	if (c.depth > 0)
		c.depth--;
}

// Where the current path is in the text; else where the nearest value
// around it that has a place starts (a missing key: the object it is missing
// from).
static span locate(const checker &c)
{
	span at;
	if (!c.index || c.index->find(c.path, c.len, &at))
		return at;
	const int top = c.depth < static_cast<int>(std::size(c.marks)) ? c.depth : static_cast<int>(std::size(c.marks));
	for (int d = top - 1; d >= 0; d--) {
		if (c.index->find(c.path, c.marks[d], &at)) {
			at.end_line = at.end_column = 0;
			return at;
		}
	}
	return span{};
}

static void vfinding(checker &c, rule_id rule, const fix *mend, const char *fmt, va_list ap)
{
	char message[600];
	std::vsnprintf(message, sizeof(message), fmt, ap);
	add_finding(*c.run, rule, c.file, c.path, locate(c), message, mend);
}

void finding_at(checker &c, rule_id rule, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vfinding(c, rule, nullptr, fmt, ap);
	va_end(ap);
}

// A finding with a way to mend it: the text that replaces the current
// path's value.
void finding_fix(checker &c, rule_id rule, const fix &mend, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vfinding(c, rule, &mend, fmt, ap);
	va_end(ap);
}

namespace ow = vostrel::openwrt;

const char *kinds_phrase(std::uint8_t kinds)
{
	switch (kinds) {
	case ow::string: return "a string";
	case ow::integer: return "an integer";
	case ow::boolean: return "true or false";
	case ow::object: return "an object";
	case ow::array: return "an array";
	case ow::scalar: return "a string, an integer, true or false";
	default: return "another type";
	}
}

std::uint8_t kinds_of_type(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_STRING: return ow::string;
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT64: return ow::integer;
	case BLOBMSG_TYPE_BOOL: return ow::boolean;
	case BLOBMSG_TYPE_TABLE: return ow::object;
	case BLOBMSG_TYPE_ARRAY: return ow::array;
	default: return 0;
	}
}

namespace {

// A text of a whole integer, as JSON writes it: digits, perhaps after a "-",
// and nothing else.
bool integer_text(const char *text)
{
	const char *p = text + (text[0] == '-');
	if (!*p)
		return false;
	for (; *p; p++)
		if (*p < '0' || *p > '9')
			return false;
	return std::strlen(text) <= 19;
}

// The JSON literal a boolean written as text or number stands for, or NULL.
const char *boolean_literal(const blob_attr *v)
{
	if (const char *text = attr_text(v)) {
		for (const char *t : {"true", "false"})
			if (std::strcmp(text, t) == 0)
				return t;
		if (std::strcmp(text, "1") == 0)
			return "true";
		if (std::strcmp(text, "0") == 0)
			return "false";
		return nullptr;
	}
	if (blob_id(v) == BLOBMSG_TYPE_INT32) {
		const std::uint32_t n = blobmsg_get_u32(const_cast<blob_attr *>(v));
		return n == 1 ? "true" : n == 0 ? "false" : nullptr;
	}
	return nullptr;
}

// The value as the file writes it, for "not ...": a text quoted, a number.
void put_written(sink &s, const blob_attr *v)
{
	auto *a = const_cast<blob_attr *>(v);
	switch (blob_id(v)) {
	case BLOBMSG_TYPE_STRING: put_escaped(s, attr_text(v) ? attr_text(v) : "", true); break;
	case BLOBMSG_TYPE_INT32: s.printf("%d", static_cast<std::int32_t>(blobmsg_get_u32(a))); break;
	case BLOBMSG_TYPE_INT64: s.printf("%lld", static_cast<long long>(blobmsg_get_u64(a))); break;
	case BLOBMSG_TYPE_BOOL: s.put(blobmsg_get_bool(a) ? "true" : "false"); break;
	default: break;
	}
}

} // namespace

bool value_hint(const blob_attr *v, std::uint8_t wanted, char *out, std::size_t n)
{
	sink s = sink::into(out, n);
	const char *text = attr_text(v);
	if (wanted == ow::integer && text && integer_text(text)) {
		s.printf("write %s", text);
	} else if (wanted == ow::boolean && boolean_literal(v)) {
		s.printf("write %s", boolean_literal(v));
	} else if (wanted == ow::string &&
		   (blob_id(v) == BLOBMSG_TYPE_INT32 || blob_id(v) == BLOBMSG_TYPE_INT64)) {
		s.put("write \"");
		put_written(s, v);
		s.putc('"');
	} else {
		return false;
	}
	s.put(", not ");
	put_written(s, v);
	return !s.cut;
}

bool jshn_form(const char *name, char *out, std::size_t n)
{
	const std::size_t len = std::strlen(name);
	if (!std::strchr(name, '-') || len >= n)
		return false;
	for (std::size_t i = 0; i <= len; i++)
		out[i] = name[i] == '-' ? '_' : name[i];
	return true;
}

void dash_key(checker &c, const char *becomes)
{
	finding_at(c, rule_id::dash_key,
		   "jshn reads this key as \"%s\": OpenWrt's shell readers take it for that key, its C and "
		   "ucode readers (netifd, the wifi scripts) and the library do not know it%cwrite \"%s\"",
		   becomes, hint_mark, becomes);
}

namespace {

// --- Nearest known keys.

// --- Key lists.

const char *needed_phrase(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_INT32: return "an integer of 32 bits";
	case BLOBMSG_TYPE_BOOL: return "true or false";
	default: return type_phrase(type);
	}
}

template <std::size_t N>
int key_index(const blobmsg_policy (&policy)[N], const char *name)
{
	for (std::size_t i = 0; i < N; i++)
		if (std::strcmp(policy[i].name, name) == 0)
			return static_cast<int>(i);
	return -1;
}

// The keys the rules pick, named by the record field each fills: the slot in
// the section's key list (so no key of the format is spelt here).
#define KEY_OF(rows, Entry, field) key_slot(rows, offsetof(Entry, field))
constexpr std::size_t model_id_key = KEY_OF(model_rows, vostrel_board, model_id);
constexpr std::size_t model_name_key = KEY_OF(model_rows, vostrel_board, model_name);
constexpr std::size_t network_device_key = KEY_OF(network_rows, vostrel_network, device);
constexpr std::size_t network_ifname_key = KEY_OF(network_rows, vostrel_network, ifname);
constexpr std::size_t net_port_name_key = KEY_OF(net_port_rows, vostrel_net_port, name);
constexpr std::size_t switch_ports_key = KEY_OF(switch_rows, vostrel_switch, ports);
constexpr std::size_t switch_roles_key = KEY_OF(switch_rows, vostrel_switch, roles);
constexpr std::size_t switch_port_num_key = KEY_OF(switch_port_rows, vostrel_switch_port, num);
constexpr std::size_t role_ports_key = KEY_OF(switch_role_rows, vostrel_switch_role, ports);
constexpr std::size_t modem_id_key = KEY_OF(modem_rows, vostrel_modem, id);
constexpr std::size_t modem_num_key = KEY_OF(modem_rows, vostrel_modem, num);
constexpr std::size_t modem_builtin_key = KEY_OF(modem_rows, vostrel_modem, builtin);
constexpr std::size_t modem_primary_key = KEY_OF(modem_rows, vostrel_modem, primary);
constexpr std::size_t modem_baudrate_key = KEY_OF(modem_rows, vostrel_modem, baudrate);
#undef KEY_OF

// The "hwinfo" key of the flag that the record's field usb holds.
const char *usb_flag_key()
{
	for (const hwinfo_flag &f : hwinfo_flags) {
		vostrel_hwinfo flags{};
		hwinfo_set(flags, f.bit);
		if (flags.usb)
			return f.key;
	}
	return "";
}

// --- Key lists.

// Which unknown keys are worth a finding: in the sections the library reads
// whole, every one; at the top level, where other members are allowed, only
// those that look like a known key misspelt; in "hwinfo", where any boolean
// still answers the feature query, those and every one that is no boolean.
enum class unknown_keys { all, misspelt, misspelt_or_not_bool };

// Keys that no key list has and that are known all the same: those
// OpenWrt's own board.json generator writes into sections that the library
// reads (it has no field for them), and a common misspelling.
struct known_key {
	const blobmsg_policy *policy; // the key list of the section
	const char *key;
	rule_id rule;
	const char *message; // printf: the name of the key of slot names
	std::size_t names;   // no_key: none
};

constexpr std::size_t no_key = SIZE_MAX;

constexpr const char openwrt_message[] = "written by OpenWrt's board.json generator, not read by the library%s";

constexpr known_key known_keys[] = {
	{network_policy, "ipaddr", rule_id::openwrt_key, openwrt_message, no_key},
	{network_policy, "netmask", rule_id::openwrt_key, openwrt_message, no_key},
	{network_policy, "vlan", rule_id::openwrt_key, openwrt_message, no_key},
	{switch_policy, "blinkrate", rule_id::openwrt_key, openwrt_message, no_key},
	{switch_policy, "enable_vlan4k", rule_id::openwrt_key, openwrt_message, no_key},
	{switch_port_policy, "attr", rule_id::openwrt_key, openwrt_message, no_key},
	{modem_policy, "baudrate", rule_id::baudrate_key,
	 "unknown key, ignored: the library reads a modem's baud rate from \"%s\" (spelt so), as a "
	 "string of digits",
	 modem_baudrate_key},
};

const known_key *known(const blobmsg_policy *policy, const char *name)
{
	for (const known_key &k : known_keys)
		if (k.policy == policy && std::strcmp(k.key, name) == 0)
			return &k;
	return nullptr;
}

void check_values(checker &c, const blobmsg_policy *policy, std::size_t n, blob_attr *const *tb);

// Parses table with policy into tb as the library does, and reports each
// member that the parse passes over. consequence(i), when given, says what
// a mistyped key i leads to instead of being treated as absent.
template <std::size_t N>
void check_keys(checker &c, const blob_attr *table, const blobmsg_policy (&policy)[N],
		blob_attr *(&tb)[N], unknown_keys mode,
		const char *(*consequence)(checker &, std::size_t) = nullptr)
{
	parse_keys(policy, tb, table);
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, table, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const char *name = blobmsg_name(cur);
		const int type = static_cast<int>(blob_id(cur));
		const int i = key_index(policy, name);
		const std::size_t old = push_name(c, name);
		if (i < 0) {
			const char *near = nearest(
				name, N, [&](std::size_t k) { return policy[k].name; },
				[&](std::size_t k) { return static_cast<int>(policy[k].type) == type; });
			char jshn[256];
			const bool dashed = jshn_form(name, jshn, sizeof(jshn));
			if (dashed && (key_index(policy, jshn) >= 0 || known(policy, jshn) ||
				       (&policy[0] == &top_policy[0] && ow::find_key(ow::top, jshn))))
				dash_key(c, jshn);
			else if (const known_key *k = known(policy, name))
				finding_at(c, k->rule, k->message, k->names != no_key ? k->policy[k->names].name : "");
			else if (near && mode == unknown_keys::misspelt)
				finding_at(c, rule_id::misspelt_section,
					   "unknown key, ignored; did you mean \"%s\"? What it holds is lost",
					   near);
			else if (near)
				finding_at(c, rule_id::misspelt_key, "unknown key, ignored; did you mean \"%s\"?", near);
			else if (mode == unknown_keys::all ||
				 (mode == unknown_keys::misspelt_or_not_bool && type != BLOBMSG_TYPE_BOOL))
				finding_at(c, rule_id::unknown_key, "unknown key, ignored");
		} else if (tb[i] != cur) {
			const char *then = consequence ? consequence(c, static_cast<std::size_t>(i)) : nullptr;
			char hint[200];
			if (type == static_cast<int>(policy[i].type))
				finding_at(c, rule_id::duplicate_key, "repeats an earlier key: ignored");
			else if (value_hint(cur, kinds_of_type(policy[i].type), hint, sizeof(hint)))
				finding_at(c, rule_id::wrong_type, "is %s, the library needs %s: %s%c%s", type_phrase(type),
					   needed_phrase(policy[i].type), then ? then : "treated as absent", hint_mark, hint);
			else
				finding_at(c, rule_id::wrong_type, "is %s, the library needs %s: %s", type_phrase(type),
				      needed_phrase(policy[i].type), then ? then : "treated as absent");
		}
		pop(c, old);
	}
	check_values(c, policy, N, tb);
}

// Reports an entry that is not an object; true when it is one.
bool check_object(checker &c, const blob_attr *entry, const char *what_then)
{
	if (blob_id(entry) == BLOBMSG_TYPE_TABLE)
		return true;
	finding_at(c, rule_id::not_object, "is %s, the library needs an object: %s",
		   type_phrase(static_cast<int>(blob_id(entry))), what_then);
	return false;
}

// A network port written as a string, as OpenWrt's generator writes the
// ports of DSA boards: reported with the object to write instead.
void check_string_port(checker &c, const char *text, const char *what_then)
{
	char object[200], hint[300];
	sink o = sink::into(object, sizeof(object));
	o.printf("{\"%s\": ", net_port_policy[net_port_name_key].name);
	put_escaped(o, text, true);
	o.put("}");
	sink h = sink::into(hint, sizeof(hint));
	h.put("write each port as an object, ");
	h.put(object);
	h.put(" for ");
	put_escaped(h, text, true);
	const fix mend{"write the port as an object", object};
	if (o.cut)
		finding_at(c, rule_id::string_port, "is a string, the library needs an object: %s%c%s", what_then,
			   hint_mark, hint);
	else
		finding_fix(c, rule_id::string_port, mend, "is a string, the library needs an object: %s%c%s",
			    what_then, hint_mark, hint);
}

// Calls check(attr) with the path at key slot of policy, when the key was
// found.
template <std::size_t N, typename Check>
void at_key(checker &c, const blobmsg_policy (&policy)[N], blob_attr *const (&tb)[N],
	    std::size_t slot, Check check)
{
	if (!tb[slot])
		return;
	const std::size_t old = push_name(c, policy[slot].name);
	check(tb[slot]);
	pop(c, old);
}

} // namespace

const char *text_of(const blob_attr *attr)
{
	return attr ? attr_text(attr) : nullptr;
}

namespace {

// --- Values that are probably wrong.

bool hex_pair(const char *p)
{
	return std::isxdigit(static_cast<unsigned char>(p[0])) &&
	       std::isxdigit(static_cast<unsigned char>(p[1]));
}

} // namespace

// Six pairs of hex digits separated by colons, as OpenWrt writes them.
bool is_mac(const char *text, char *, std::size_t)
{
	bool ok = std::strlen(text) == 17;
	for (int i = 0; ok && i < 6; i++)
		ok = hex_pair(text + 3 * i) && (i == 5 || text[3 * i + 2] == ':');
	return ok;
}

// An IPv4 or IPv6 address, optionally with a prefix length.
bool is_ip(const char *text, char *, std::size_t)
{
	char address[64];
	std::snprintf(address, sizeof(address), "%s", text);
	char *slash = std::strchr(address, '/');
	long prefix = 0;
	bool ok = std::strlen(text) < sizeof(address);
	if (ok && slash) {
		*slash = '\0';
		char *end;
		prefix = std::strtol(slash + 1, &end, 10);
		ok = end != slash + 1 && *end == '\0' && prefix >= 0;
	}
	unsigned char bytes[16];
	const bool v4 = ok && inet_pton(AF_INET, address, bytes) == 1;
	const bool v6 = ok && !v4 && inet_pton(AF_INET6, address, bytes) == 1;
	return (v4 && prefix <= 32) || (v6 && prefix <= 128);
}

namespace {

// A text that the library reads as a number, the way atoi does: blanks, a
// sign, digits, and nothing after them counts. detail: how it is read.
bool reads_as_written(const char *text, char *detail, std::size_t n)
{
	const char *p = text;
	while (std::isspace(static_cast<unsigned char>(*p)))
		p++;
	if (*p == '+' || *p == '-')
		p++;
	const char *digits = p;
	while (*p >= '0' && *p <= '9')
		p++;
	if (p == digits) {
		std::snprintf(detail, n, "has no digits: read as 0");
		return false;
	}
	errno = 0;
	const long long value = std::strtoll(text, nullptr, 10);
	if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
		std::snprintf(detail, n, "is beyond 32 bits: read as %s", value < 0 ? "-2147483648" : "2147483647");
		return false;
	}
	const char *rest = p;
	while (std::isspace(static_cast<unsigned char>(*rest)))
		rest++;
	if (*rest) {
		std::snprintf(detail, n, "is read as %lld: the rest is ignored", value);
		return false;
	}
	return true;
}

// The rules on one text value: for each key of the section's rows that
// fills the field at offset (any_field: every field of that kind), found as
// a string, check(text, detail) says whether it is sound; when it is not,
// message is the finding, given the quoted text and the detail check wrote.
struct value_rule {
	const section *list;
	field_kind kind;
	std::size_t offset;
	bool (*check)(const char *text, char *detail, std::size_t n);
	rule_id rule;
	const char *message;
};

constexpr std::size_t any_field = SIZE_MAX;

constexpr const char mac_message[] =
	"%s is no MAC address (six pairs of hex digits separated by colons, like 02:00:00:00:00:01)%s";

constexpr value_rule value_rules[] = {
	{&bridge_section, field_kind::text, offsetof(vostrel_board, bridge_macaddr), is_mac,
	 rule_id::mac_address, mac_message},
	{&network_section, field_kind::text, offsetof(vostrel_network, macaddr), is_mac,
	 rule_id::mac_address, mac_message},
	{&network_section, field_kind::text, offsetof(vostrel_network, default_ip), is_ip,
	 rule_id::ip_address, "%s is no IP address%s"},
	// The modem's numbers written as text, read as atoi reads them.
	{&modem_section, field_kind::digits, any_field, reads_as_written, rule_id::number_text, "%s %s"},
};

void check_values(checker &c, const blobmsg_policy *policy, std::size_t n, blob_attr *const *tb)
{
	for (const value_rule &rule : value_rules) {
		const section &list = *rule.list;
		if (list.keys != policy)
			continue;
		for (std::size_t k = 0; k < n && k < list.key_count; k++) {
			const row &r = list.rows[list.slot_row[k]];
			if (r.kind != rule.kind || (rule.offset != any_field && r.offset != rule.offset))
				continue;
			const char *text = tb[k] ? attr_text(tb[k]) : nullptr;
			if (!text)
				continue;
			char detail[100] = "";
			if (rule.check(text, detail, sizeof(detail)))
				continue;
			const std::size_t old = push_name(c, policy[k].name);
			finding_at(c, rule.rule, rule.message, quoted(text).text, detail);
			pop(c, old);
		}
	}
}

// --- Sections.

// An array of objects that are read with one key list and hold no lists of
// their own: ports of a network or a switch, roles of a switch. on_string,
// when given, reports an entry that is a string in place of the generic
// finding.
template <std::size_t N, typename Each>
void check_object_list(checker &c, const blob_attr *list, int capacity, const char *kept,
		       const char *what_then, const blobmsg_policy (&policy)[N], Each each,
		       void (*on_string)(checker &, const char *text, const char *what_then) = nullptr)
{
	each_entry(c, list, false, capacity, kept, [&](const blob_attr *entry) {
		const char *text = attr_text(entry);
		if (text && on_string) {
			on_string(c, text, what_then);
			return;
		}
		if (!check_object(c, entry, what_then))
			return;
		blob_attr *tb[N];
		check_keys(c, entry, policy, tb, unknown_keys::all);
		each(tb);
	});
}

void check_network(checker &c, const blob_attr *network)
{
	each_entry(c, network, true, VOSTREL_MAX_NETWORKS, first_entries(VOSTREL_MAX_NETWORKS, "networks").text,
		   [&](const blob_attr *member) {
			   if (!check_object(c, member, "the network gets only its name"))
				   return;
			   blob_attr *tb[std::size(network_policy)];
			   check_keys(c, member, network_policy, tb, unknown_keys::all);
			   if (!text_of(tb[network_device_key]) && !text_of(tb[network_ifname_key]))
				   finding_at(c, rule_id::no_device,
					      "has no \"%s\": programs that ask for the network's device get an "
					      "empty text",
					      network_policy[network_device_key].name);
			   at_key(c, network_policy, tb, network_ports_key, [&](const blob_attr *ports) {
				   check_object_list(c, ports, VOSTREL_MAX_NET_PORTS,
						     first_entries(VOSTREL_MAX_NET_PORTS, "ports of a network").text,
						     "the port is counted with every field empty",
						     net_port_policy, [](blob_attr *const *) {}, check_string_port);
			   });
		   });
}

} // namespace

// A role's "ports": port numbers separated by blanks, each perhaps followed
// by "t" (tagged), "u" (untagged) or "*" (the CPU port), as OpenWrt writes
// them ("1 2 3 0t").
void check_role_ports(checker &c, const blob_attr *attr, const char *switch_name, const port_numbers *ports)
{
	const char *text = attr_text(attr);
	if (!text)
		return;
	for (const char *p = text; *p;) {
		while (*p == ' ' || *p == '\t')
			p++;
		if (!*p)
			break;
		const char *start = p;
		while (*p && *p != ' ' && *p != '\t')
			p++;
		char word[32];
		const std::size_t n = static_cast<std::size_t>(p - start);
		std::snprintf(word, sizeof(word), "%.*s", static_cast<int>(n < 31 ? n : 31), start);
		char *end;
		const long num = std::strtol(word, &end, 10);
		const bool digits = end != word && word[0] >= '0' && word[0] <= '9';
		if (!digits || (*end && (std::strcmp(end, "t") != 0 && std::strcmp(end, "u") != 0 &&
					 std::strcmp(end, "*") != 0))) {
			finding_at(c, rule_id::role_port, "%s is no port number (a number, perhaps followed by t, u or *)",
				quoted(word).text);
			continue;
		}
		if (ports && !ports->has(num))
			finding_at(c, rule_id::unknown_port, "names port %ld, which %s does not have", num, quoted(switch_name).text);
	}
}

namespace {

void check_switch(checker &c, const blob_attr *sw)
{
	each_entry(c, sw, true, VOSTREL_MAX_SWITCHES, first_entries(VOSTREL_MAX_SWITCHES, "switches").text, [&](const blob_attr *member) {
		if (!check_object(c, member, "the switch gets only its name"))
			return;
		blob_attr *tb[std::size(switch_policy)];
		check_keys(c, member, switch_policy, tb, unknown_keys::all);
		port_numbers nums;
		const bool have_ports = tb[switch_ports_key] != nullptr;
		at_key(c, switch_policy, tb, switch_ports_key, [&](const blob_attr *ports) {
			check_object_list(c, ports, VOSTREL_MAX_SWITCH_PORTS,
					  first_entries(VOSTREL_MAX_SWITCH_PORTS, "ports of a switch").text,
					  "the port is counted with every field empty", switch_port_policy,
					  [&](blob_attr *const *port) {
						  const blob_attr *num = port[switch_port_num_key];
						  if (num && nums.count < VOSTREL_MAX_SWITCH_PORTS)
							  nums.nums[nums.count++] = static_cast<std::int32_t>(
								  blobmsg_get_u32(const_cast<blob_attr *>(num)));
					  });
		});
		const char *name = blobmsg_name(member);
		at_key(c, switch_policy, tb, switch_roles_key, [&](const blob_attr *roles) {
			check_object_list(c, roles, VOSTREL_MAX_SWITCH_ROLES,
					  first_entries(VOSTREL_MAX_SWITCH_ROLES, "roles of a switch").text,
					  "the role is counted with every field empty", switch_role_policy,
					  [&](blob_attr *const *role) {
						  if (!role[role_ports_key])
							  return;
						  const std::size_t old = push_name(c, switch_role_policy[role_ports_key].name);
						  check_role_ports(c, role[role_ports_key], name, have_ports ? &nums : nullptr);
						  pop(c, old);
					  });
		});
	});
}

// What the lookups see of one kept modem.
struct modem_seen {
	const char *id;
	bool has_num;
	int num;
	bool builtin_primary;
};

} // namespace

void check_modems(checker &c, const blob_attr *modems)
{
	modem_seen seen[VOSTREL_MAX_MODEMS];
	int count = 0;
	each_entry(c, modems, false, VOSTREL_MAX_MODEMS, first_entries(VOSTREL_MAX_MODEMS, top_policy[TOP_MODEMS].name).text, [&](const blob_attr *modem) {
		modem_seen &m = seen[count++];
		m = modem_seen{nullptr, false, 0, false};
		if (!check_object(c, modem, "the modem is counted with every field empty"))
			return;
		blob_attr *tb[std::size(modem_policy)];
		check_keys(c, modem, modem_policy, tb, unknown_keys::all);
		const char *id = text_of(tb[modem_id_key]);
		m.id = id && id[0] ? id : nullptr;
		if (const char *num = text_of(tb[modem_num_key])) {
			m.has_num = true;
			m.num = std::atoi(num);
		}
		const blob_attr *builtin = tb[modem_builtin_key];
		const blob_attr *primary = tb[modem_primary_key];
		m.builtin_primary = builtin && primary && blobmsg_get_bool(const_cast<blob_attr *>(builtin)) &&
				    blobmsg_get_bool(const_cast<blob_attr *>(primary));
	});

	// What the lookups make of them: the first match wins.
	int first_primary = -1;
	for (int j = 0; j < count; j++) {
		const std::size_t old = push_index(c, j);
		if (seen[j].builtin_primary && count > 1) {
			if (first_primary < 0)
				first_primary = j;
			else
				finding_at(c, rule_id::duplicate_primary, "another built-in primary modem: the default lookup returns modems[%d]",
					first_primary);
		}
		for (int i = 0; i < j; i++) {
			if (seen[j].id && seen[i].id && std::strcmp(seen[i].id, seen[j].id) == 0) {
				const std::size_t at = push_name(c, modem_policy[modem_id_key].name);
				finding_at(c, rule_id::duplicate_modem_id, "repeats the id of modems[%d]: the lookup by id finds modems[%d] only", i, i);
				pop(c, at);
				break;
			}
		}
		for (int i = 0; i < j; i++) {
			if (seen[j].has_num && seen[i].has_num && seen[i].num == seen[j].num) {
				const std::size_t at = push_name(c, modem_policy[modem_num_key].name);
				finding_at(c, rule_id::duplicate_modem_num, "repeats the num of modems[%d] (%d): the lookup by num finds modems[%d] only",
					i, seen[j].num, i);
				pop(c, at);
				break;
			}
		}
		pop(c, old);
	}
}

namespace {

// --- The serial section, against the library's own vocabulary.

vostrel_serial vocabulary;

// A list element as text, or NULL after reporting that it is none.
const char *element_text(checker &c, const blob_attr *element, const char *what_then)
{
	if (const char *text = attr_text(element))
		return text;
	finding_at(c, rule_id::wrong_type, "is %s, the library needs a string: %s",
	      type_phrase(static_cast<int>(blob_id(element))), what_then);
	return nullptr;
}

template <typename Check> void each_element(checker &c, const blob_attr *list, Check check)
{
	each_entry(c, list, false, INT_MAX, "", check);
}

// Rates, data bits, stop bits: read as strtol reads base 10, matched by
// number against the vocabulary's count entries.
template <typename Entry, typename Value>
void check_numbers(checker &c, const blob_attr *list, const Entry *entries, std::size_t count,
		   Value Entry::*field, const char *kind)
{
	each_element(c, list, [&](const blob_attr *element) {
		const char *text = element_text(c, element, "ignored");
		if (!text)
			return;
		char *end = nullptr;
		const long long number = std::strtol(text, &end, 10);
		if (end == text) {
			finding_at(c, rule_id::number_text, "%s has no digits: ignored", quoted(text).text);
			return;
		}
		bool known = false;
		for (std::size_t i = 0; i < count; i++)
			known = known || static_cast<long long>(entries[i].*field) == number;
		if (!known) {
			finding_at(c, rule_id::unknown_serial_value, "%s is not a %s the library knows: ignored",
				   quoted(text).text, kind);
			return;
		}
		while (std::isspace(static_cast<unsigned char>(*end)))
			end++;
		if (*end)
			finding_at(c, rule_id::number_text, "%s is read as %lld: the rest is ignored", quoted(text).text,
				   number);
	});
}

// Parity types, flow control, duplex: matched by exact, case-sensitive name.
void check_names(checker &c, const blob_attr *list, const vostrel_serial_mode *entries, std::size_t count,
		 const char *kind)
{
	each_element(c, list, [&](const blob_attr *element) {
		const char *text = element_text(c, element, "ignored");
		if (!text)
			return;
		for (std::size_t i = 0; i < count; i++)
			if (std::strcmp(entries[i].name, text) == 0)
				return;
		const char *near = nearest(text, count, [&](std::size_t i) { return entries[i].name; });
		if (near)
			finding_at(c, rule_id::unknown_serial_value,
				   "%s is no %s the library knows%s: ignored; did you mean \"%s\"?", quoted(text).text,
				   kind, strcasecmp(text, near) == 0 ? " (names are case-sensitive)" : "", near);
		else
			finding_at(c, rule_id::unknown_serial_value, "%s is no %s the library knows: ignored",
				   quoted(text).text, kind);
	});
}

constexpr std::size_t kept_text = VOSTREL_SERIAL_TEXT_LEN - 1;

void check_devices(checker &c, const blob_attr *list)
{
	int names = 0;
	const char *last = nullptr;
	each_element(c, list, [&](const blob_attr *element) {
		const char *text = element_text(c, element, "it names no device");
		if (!text)
			return;
		names++;
		last = text;
		if (std::strlen("/dev/") + std::strlen(text) > kept_text)
			finding_at(c, rule_id::text_cut, "\"/dev/\" and %s make more than %zu characters: the device is cut",
			      quoted(text).text, kept_text);
	});
	if (names > 1)
		finding_at(c, rule_id::several_devices, "lists %d device names: the library keeps only the last, %s", names,
			quoted(last).text);
}

void check_path(checker &c, const blob_attr *path)
{
	const char *text = attr_text(path);
	if (text && std::strlen(text) > kept_text)
		finding_at(c, rule_id::text_cut, "is longer than %zu characters: the path is cut", kept_text);
}

// What the values of a serial list are called in a message, by the field
// they fill.
struct serial_noun {
	std::size_t offset;
	const char *noun;
};

constexpr serial_noun serial_nouns[] = {
	{offsetof(vostrel_serial, bauds), "baud rate"},
	{offsetof(vostrel_serial, data_bits), "number of data bits"},
	{offsetof(vostrel_serial, stop_bits), "number of stop bits"},
	{offsetof(vostrel_serial, parity_types), "parity type"},
	{offsetof(vostrel_serial, flow_control), "flow control"},
	{offsetof(vostrel_serial, duplex), "duplex mode"},
};

const char *noun_of(const row &r)
{
	for (const serial_noun &n : serial_nouns)
		if (n.offset == r.offset)
			return n.noun;
	return "value";
}

// One key of a serial entry, checked by the kind of its row against the
// vocabulary's own field.
void check_serial_key(checker &c, const row &r, const blob_attr *attr)
{
	switch (r.kind) {
	case field_kind::device: check_devices(c, attr); break;
	case field_kind::fixed_text: check_path(c, attr); break;
	case field_kind::bauds:
		check_numbers(c, attr, field_at<vostrel_serial_baud>(&vocabulary, r),
			      r.size / sizeof(vostrel_serial_baud), &vostrel_serial_baud::rate, noun_of(r));
		break;
	case field_kind::bits:
		check_numbers(c, attr, field_at<vostrel_serial_bits>(&vocabulary, r),
			      r.size / sizeof(vostrel_serial_bits), &vostrel_serial_bits::value, noun_of(r));
		break;
	case field_kind::modes:
		check_names(c, attr, field_at<vostrel_serial_mode>(&vocabulary, r),
			    r.size / sizeof(vostrel_serial_mode), noun_of(r));
		break;
	default: break;
	}
}

} // namespace

void check_serial(checker &c, const blob_attr *serial, bool usb)
{
	// The USB serial device, when its flag is set, takes the first record.
	const int capacity = usb ? VOSTREL_MAX_SERIAL - 1 : VOSTREL_MAX_SERIAL;
	const char *name = top_policy[TOP_SERIAL].name;
	first_entries kept(VOSTREL_MAX_SERIAL, "");
	std::snprintf(kept.text, sizeof(kept.text), "the first %d entries of \"%s\"", capacity, name);
	if (usb)
		std::snprintf(kept.text, sizeof(kept.text),
			      "%d entries of \"%s\" when \"%s\" is set (the USB serial device takes the "
			      "first of %d records)",
			      capacity, name, usb_flag_key(), VOSTREL_MAX_SERIAL);
	each_entry(c, serial, false, capacity, kept.text,
		   [&](const blob_attr *element) {
			   if (!check_object(c, element, "the device is counted with nothing enabled"))
				   return;
			   blob_attr *tb[std::size(serial_policy)];
			   check_keys(c, element, serial_policy, tb, unknown_keys::all);
			   for (std::size_t k = 0; k < std::size(serial_policy); k++)
				   at_key(c, serial_policy, tb, k, [&](const blob_attr *attr) {
					   check_serial_key(c, serial_rows[serial_section.slot_row[k]], attr);
				   });
		   });
}

namespace {

// --- The document.

} // namespace

bool check_hwinfo(checker &c, const blob_attr *hwinfo)
{
	blob_attr *tb[std::size(hwinfo_policy)];
	check_keys(c, hwinfo, hwinfo_policy, tb, unknown_keys::misspelt_or_not_bool);
	// The flags as the record holds them.
	vostrel_hwinfo flags{};
	for (std::size_t i = 0; i < hwinfo_flag_count; i++)
		if (tb[i] && blobmsg_get_bool(tb[i]))
			hwinfo_set(flags, hwinfo_flags[i].bit);
	return flags.usb;
}

namespace {

bool required(std::size_t key)
{
	return is_required_section(key);
}

const char *top_consequence(checker &c, std::size_t key)
{
	return required(key) ? c.rejected : nullptr;
}

void check_model(checker &c, const blob_attr *model)
{
	blob_attr *tb[std::size(model_policy)];
	check_keys(c, model, model_policy, tb, unknown_keys::all);
	for (const std::size_t key : {model_name_key, model_id_key}) {
		const char *text = text_of(tb[key]);
		if (!text || !text[0])
			finding_at(c, rule_id::model_field,
				   "has no \"%s\": programs that ask for the model's %s get an empty text",
				   model_policy[key].name, model_policy[key].name);
	}
}

void check_bridge(checker &c, const blob_attr *bridge)
{
	blob_attr *tb[std::size(bridge_policy)];
	check_keys(c, bridge, bridge_policy, tb, unknown_keys::all);
}

void check_top(checker &c, const blob_attr *doc)
{
	blob_attr *top[TOP_COUNT];
	check_keys(c, doc, top_policy, top, unknown_keys::misspelt, top_consequence);

	// A required section that is there with another type was reported above.
	for (std::size_t key = 0; key < TOP_COUNT; key++) {
		if (!required(key) || top[key])
			continue;
		bool present = false;
		blob_attr *cur;
		size_t rem;
		blobmsg_for_each_attr(cur, doc, rem)
			present = present || std::strcmp(blobmsg_name(cur), top_policy[key].name) == 0;
		if (!present) {
			const std::size_t old = push_name(c, top_policy[key].name);
			char early[160] = "";
			if (c.ended_early)
				std::snprintf(early, sizeof(early),
					      " (the document ends early, at line %lu, column %lu: what follows is "
					      "ignored)",
					      c.ended_early->line, c.ended_early->column);
			if (key == TOP_HWINFO && !c.ended_early)
				finding_at(c, rule_id::missing_section,
					   "missing: %s (OpenWrt's board.json generator writes no \"%s\": "
					   "the firmware adds it)%c--profile openwrt checks the file as stock OpenWrt "
					   "reads it",
					   c.rejected, top_policy[TOP_HWINFO].name, hint_mark);
			else
				finding_at(c, rule_id::missing_section, "missing%s: %s", early, c.rejected);
			pop(c, old);
		}
	}

	const struct {
		int key;
		void (*check)(checker &, const blob_attr *);
	} sections[] = {{TOP_MODEL, check_model},   {TOP_BRIDGE, check_bridge},
			{TOP_NETWORK, check_network}, {TOP_SWITCH, check_switch},
			{TOP_MODEMS, check_modems}};
	for (const auto &section : sections) {
		if (!top[section.key])
			continue;
		const std::size_t old = push_name(c, top_policy[section.key].name);
		section.check(c, top[section.key]);
		pop(c, old);
	}

	bool usb = false;
	if (top[TOP_HWINFO]) {
		const std::size_t old = push_name(c, top_policy[TOP_HWINFO].name);
		usb = check_hwinfo(c, top[TOP_HWINFO]);
		pop(c, old);
	}
	if (top[TOP_SERIAL]) {
		const std::size_t old = push_name(c, top_policy[TOP_SERIAL].name);
		check_serial(c, top[TOP_SERIAL], usb);
		pop(c, old);
	}
}

} // namespace

void set_up_rules()
{
	serial_set_defaults(&vocabulary, false);
}

void check_document(lint_run &run, int file, const position_index *index, const char *rejected,
		    const span *ended_early, const blob_attr *doc)
{
	// Static for its size; a run checks one document at a time.
	static checker c;
	std::memset(&c, 0, sizeof(c));
	c.run = &run;
	c.file = file;
	c.index = index;
	c.rejected = rejected;
	c.ended_early = ended_early;
	if (run.options.profile == profile::openwrt)
		check_openwrt(c, doc);
	else
		check_top(c, doc);
}

} // namespace tool
