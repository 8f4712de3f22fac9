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

// The path one step deeper: at member name, or without a name at the
// element index.
static std::size_t push_step(checker &c, const char *name, std::size_t index)
{
	const std::size_t old = c.len;
	if (c.depth < static_cast<int>(std::size(c.marks)))
		c.marks[c.depth] = old;
	c.depth++;
	sink s{nullptr, c.path, sizeof(c.path), c.len, false};
	if (name)
		put_path_name(s, name, old == 0);
	else
		put_path_index(s, index);
	c.len = s.len;
	return old;
}

std::size_t push_name(checker &c, const char *name)
{
	return push_step(c, name, 0);
}

std::size_t push_index(checker &c, int index)
{
	return push_step(c, nullptr, static_cast<std::size_t>(index));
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
void finding_fix(checker &c, rule_id rule, const fix *mend, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vfinding(c, rule, mend, fmt, ap);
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
	case BLOBMSG_TYPE_INT16:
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
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT64: s.printf("%lld", static_cast<long long>(integer_of(v))); break;
	case BLOBMSG_TYPE_BOOL: s.put(blobmsg_get_bool(a) ? "true" : "false"); break;
	default: break;
	}
}

} // namespace

bool value_hint(const blob_attr *v, std::uint8_t wanted, char *out, std::size_t n)
{
	sink s = sink::into(out, n);
	const char *text = attr_text(v);
	const char *literal = wanted == ow::boolean ? boolean_literal(v) : nullptr;
	if (wanted == ow::integer && text && integer_text(text))
		literal = text;
	if (literal) {
		s.printf("write %s", literal);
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

bool dash_key(checker &c, const char *name, known_fn known, const void *ctx)
{
	// The key jshn makes of name.
	char jshn[256];
	const std::size_t len = std::strlen(name);
	if (!std::strchr(name, '-') || len >= sizeof(jshn))
		return false;
	for (std::size_t i = 0; i <= len; i++)
		jshn[i] = name[i] == '-' ? '_' : name[i];
	if (!known(ctx, jshn))
		return false;
	finding_at(c, rule_id::dash_key,
		   "jshn reads this key as \"%s\": OpenWrt's shell readers take it for that key, its C and "
		   "ucode readers (netifd, the wifi scripts) and the library do not know it%cwrite \"%s\"",
		   jshn, hint_mark, jshn);
	return true;
}


void unknown_member(checker &c, const char *near, bool misspelt_section, const char *unknown)
{
	if (near && misspelt_section)
		finding_at(c, rule_id::misspelt_section, "unknown key, ignored; did you mean \"%s\"? What it holds is lost",
			   near);
	else if (near)
		finding_at(c, rule_id::misspelt_key, "unknown key, ignored; did you mean \"%s\"?", near);
	else if (unknown)
		finding_at(c, rule_id::unknown_key, "%s", unknown);
}

void type_finding(checker &c, rule_id rule, const blob_attr *v, const char *needs, const char *needed,
		  std::uint8_t hint_kinds, const char *then, const char *hint)
{
	char written[200];
	if (!hint && value_hint(v, hint_kinds, written, sizeof(written)))
		hint = written;
	const char mark[] = {hint_mark, '\0'};
	finding_at(c, rule, "is %s, %s %s: %s%s%s", type_phrase(static_cast<int>(blob_id(v))), needs, needed,
		   then, hint ? mark : "", hint ? hint : "");
}

std::size_t each_entry(checker &c, const blob_attr *list, bool named, int capacity, const char *kept,
		       entry_check check, void *ctx)
{
	int index = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, list, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const std::size_t old = push_step(c, named ? blobmsg_name(cur) : nullptr, static_cast<std::size_t>(index));
		if (index >= capacity)
			finding_at(c, rule_id::over_capacity, "dropped: the library keeps %s", kept);
		else
			check(c, cur, index, ctx);
		pop(c, old);
		index++;
	}
	return static_cast<std::size_t>(index < capacity ? index : capacity);
}

bool each_element(checker &c, const blob_attr *entry, const char *key, entry_check check, void *ctx)
{
	const blob_attr *list = member(entry, key);
	if (!list || blob_id(list) != BLOBMSG_TYPE_ARRAY)
		return false;
	const std::size_t at = push_name(c, key);
	each_entry(c, list, false, INT_MAX, "", check, ctx);
	pop(c, at);
	return true;
}

namespace {

// --- Key lists.

const char *needed_phrase(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_INT32: return "an integer of 32 bits";
	case BLOBMSG_TYPE_BOOL: return "true or false";
	default: return type_phrase(type);
	}
}

int key_index(const blobmsg_policy *policy, std::size_t n, const char *name)
{
	for (std::size_t i = 0; i < n; i++)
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

// Which unknown keys are worth a finding: in the sections the library reads
// whole, every one; at the top level, where other members are allowed, only
// those that look like a known key misspelt; in "hwinfo", where any boolean
// still answers the feature query, those and every one that is no boolean.
enum class unknown_keys { all, misspelt, misspelt_or_not_bool };

// Keys that no key list has and that are known all the same: those
// OpenWrt's own board.json generator writes into sections that the library
// reads (it has no field for them), and a common misspelling.
// The section is named by the list of its entries, not by a pointer: the
// table then needs no relocation.
struct known_key {
	list_id list; // the list whose entries have the key list of the section
	char key[16];
	rule_id rule; // openwrt_key, or baudrate_key for the misspelling
};

constexpr known_key known_keys[] = {
	{list_id::networks, "ipaddr", rule_id::openwrt_key},
	{list_id::networks, "netmask", rule_id::openwrt_key},
	{list_id::networks, "vlan", rule_id::openwrt_key},
	{list_id::switches, "blinkrate", rule_id::openwrt_key},
	{list_id::switches, "enable_vlan4k", rule_id::openwrt_key},
	{list_id::switch_ports, "attr", rule_id::openwrt_key},
	{list_id::modems, "baudrate", rule_id::baudrate_key},
};

const known_key *known(const blobmsg_policy *policy, const char *name)
{
	for (const known_key &k : known_keys)
		if (tables.lists[static_cast<std::size_t>(k.list)]->entries->keys == policy &&
		    std::strcmp(k.key, name) == 0)
			return &k;
	return nullptr;
}

void check_values(checker &c, const blobmsg_policy *policy, std::size_t n, blob_attr *const *tb);

// The n keys of a key list.
struct key_list {
	const blobmsg_policy *policy;
	std::size_t n;
};

// A member of a table that the parse with policy passes over.
void passed_over(checker &c, const blobmsg_policy *policy, std::size_t n, unknown_keys mode, const char *name,
		 int type)
{
	const char *near = nearest(
		name, n, [&](std::size_t k) { return policy[k].name; },
		[&](std::size_t k) { return static_cast<int>(policy[k].type) == type; });
	// A key of the list, one OpenWrt writes there, or at the top level one
	// of OpenWrt's sections.
	const key_list keys{policy, n};
	const known_fn listed = [](const void *ctx, const char *key) {
		const key_list &k = *static_cast<const key_list *>(ctx);
		return key_index(k.policy, k.n, key) >= 0 || known(k.policy, key) ||
		       (k.policy == top_policy && ow::find_key(ow::top, key));
	};
	if (dash_key(c, name, listed, &keys))
		return;
	if (const known_key *k = known(policy, name); k && k->rule == rule_id::baudrate_key)
		finding_at(c, k->rule,
			   "unknown key, ignored: the library reads a modem's baud rate from \"%s\" (spelt so), as a "
			   "string of digits",
			   modem_policy[modem_baudrate_key].name);
	else if (k)
		finding_at(c, k->rule, "written by OpenWrt's board.json generator, not read by the library");
	else
		unknown_member(c, near, mode == unknown_keys::misspelt,
			       mode == unknown_keys::all || (mode == unknown_keys::misspelt_or_not_bool && type != BLOBMSG_TYPE_BOOL)
				       ? "unknown key, ignored"
				       : nullptr);
}

// Parses table with the n keys of policy into tb as the library does, and
// reports each member that the parse passes over. A mistyped required
// section of the top level says what that leads to instead of being treated
// as absent.
void check_keys(checker &c, const blob_attr *table, const blobmsg_policy *policy, std::size_t n,
		blob_attr **tb, unknown_keys mode)
{
	blobmsg_parse(policy, static_cast<int>(n), tb, blobmsg_data(table),
		      static_cast<unsigned int>(blobmsg_data_len(table)));
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, table, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const char *name = blobmsg_name(cur);
		const int type = static_cast<int>(blob_id(cur));
		const int i = key_index(policy, n, name);
		const std::size_t old = push_name(c, name);
		if (i < 0) {
			passed_over(c, policy, n, mode, name, type);
		} else if (tb[i] != cur) {
			const char *then = policy == top_policy && is_required_section(static_cast<std::size_t>(i))
						   ? c.rejected
						   : "treated as absent";
			if (type == static_cast<int>(policy[i].type))
				finding_at(c, rule_id::duplicate_key, "repeats an earlier key: ignored");
			else
				type_finding(c, rule_id::wrong_type, cur, "the library needs", needed_phrase(policy[i].type),
					     kinds_of_type(policy[i].type), then);
		}
		pop(c, old);
	}
	check_values(c, policy, n, tb);
}

// Reports an entry that is not an object; true when it is one.
bool check_object(checker &c, const blob_attr *entry, const char *what_then)
{
	if (blob_id(entry) == BLOBMSG_TYPE_TABLE)
		return true;
	type_finding(c, rule_id::not_object, entry, "the library needs", "an object", 0, what_then);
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
	finding_fix(c, rule_id::string_port, o.cut ? nullptr : &mend,
		    "is a string, the library needs an object: %s%c%s", what_then, hint_mark, hint);
}

// The path one step deeper at key slot of policy.
std::size_t push_key(checker &c, const blobmsg_policy *policy, std::size_t slot)
{
	return push_name(c, policy[slot].name);
}

} // namespace

const char *text_of(const blob_attr *attr)
{
	return attr ? attr_text(attr) : nullptr;
}

void check_model_fields(checker &c, const blob_attr *model, const char *lacking)
{
	for (const std::size_t key : {model_name_key, model_id_key}) {
		const char *name = model_policy[key].name;
		const char *text = text_of(member(model, name));
		if (!text || !text[0])
			finding_at(c, rule_id::model_field, lacking, name);
	}
}

namespace {

// --- Values that are probably wrong.

// A hex digit, of either case (what isxdigit takes in every locale).
bool hex_digit(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hex_pair(const char *p)
{
	return hex_digit(p[0]) && hex_digit(p[1]);
}

// Six pairs of hex digits separated by colons, as OpenWrt writes them.
bool is_mac(const char *text)
{
	bool ok = std::strlen(text) == 17;
	for (int i = 0; ok && i < 6; i++)
		ok = hex_pair(text + 3 * i) && (i == 5 || text[3 * i + 2] == ':');
	return ok;
}

// An IPv4 or IPv6 address, optionally with a prefix length.
bool is_ip(const char *text)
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
// a string, check_value() with the rule.
struct value_rule {
	const section *list;
	field_kind kind;
	std::size_t offset;
	rule_id rule;
};

constexpr std::size_t any_field = SIZE_MAX;

constexpr value_rule value_rules[] = {
	{&bridge_section, field_kind::text, offsetof(vostrel_board, bridge_macaddr), rule_id::mac_address},
	{&network_section, field_kind::text, offsetof(vostrel_network, macaddr), rule_id::mac_address},
	{&network_section, field_kind::text, offsetof(vostrel_network, default_ip), rule_id::ip_address},
	// The modem's numbers written as text, read as atoi reads them.
	{&modem_section, field_kind::digits, any_field, rule_id::number_text},
};

} // namespace

void check_value(checker &c, rule_id rule, const char *text)
{
	char detail[100] = "";
	bool sound;
	const char *message;
	switch (rule) {
	case rule_id::mac_address:
		sound = is_mac(text);
		message = "%s is no MAC address (six pairs of hex digits separated by colons, like 02:00:00:00:00:01)%s";
		break;
	case rule_id::ip_address:
		sound = is_ip(text);
		message = "%s is no IP address%s";
		break;
	default:
		sound = reads_as_written(text, detail, sizeof(detail));
		message = "%s %s"; // the detail says how the text is read
		break;
	}
	if (!sound)
		finding_at(c, rule, message, quoted(text).text, detail);
}

namespace {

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
			const std::size_t old = push_key(c, policy, k);
			check_value(c, rule.rule, text);
			pop(c, old);
		}
	}
}

// --- Lists of entries.

// The most keys of an entry of a list.
constexpr std::size_t max_entry_keys = 16;

// What a message calls the entries of each list, and what becomes of an
// entry that is no object, by list_id: only the build reads this table, to
// make the pool of these texts and the offsets of each list's.
struct list_words {
	const char *noun, *what_then;
};

// The noun of the modems is their top-level key, copied at compile time.
constexpr auto modems_key = make_names<1, 8>([](std::size_t) { return slot_key(board_rows, TOP_MODEMS); });

constexpr list_words words_of_lists[] = {
	{nullptr, nullptr}, // none
	{"ports of a network", "the port is counted with every field empty"},
	{"networks", "the network gets only its name"},
	{"ports of a switch", "the port is counted with every field empty"},
	{"roles of a switch", "the role is counted with every field empty"},
	{"switches", "the switch gets only its name"},
	{modems_key.names[0], "the modem is counted with every field empty"},
	{"", "the device is counted with nothing enabled"},
};
constexpr std::size_t list_count = std::size(words_of_lists);
static_assert(static_cast<std::size_t>(list_id::serial) + 1 == list_count, "words for every list");

struct list_text_list {
	const char *text[2 * list_count];
};

constexpr list_text_list list_texts_of()
{
	list_text_list t{};
	for (std::size_t i = 0; i < list_count; i++) {
		t.text[2 * i] = words_of_lists[i].noun;
		t.text[2 * i + 1] = words_of_lists[i].what_then;
	}
	return t;
}

constexpr list_text_list list_text_table = list_texts_of();
constexpr auto list_texts = vostrel::make_text_pool<vostrel::text_pool_size(list_text_table.text)>(list_text_table.text);

// Each list's two texts by their offsets in list_texts.
struct list_text_offsets {
	std::uint16_t at[list_count][2];
};

constexpr list_text_offsets offsets_of_lists()
{
	list_text_offsets o{};
	for (std::size_t i = 0; i < list_count; i++)
		for (std::size_t j = 0; j < 2; j++)
			o.at[i][j] = list_texts.offset_of(list_text_table.text[2 * i + j]);
	return o;
}

constexpr list_text_offsets list_text_at = offsets_of_lists();

// A list of the record, with what its entries are checked by: each entry an
// object with the keys of its section (else what_then says what becomes of
// it), or, with string_ports, a network port that may be written as a
// string; entries past the list's capacity are reported as "the first N
// noun". each(tb, entry, index, ctx), when given, takes the keys of an
// object. The rule names its list by id, and so its texts too: it needs a
// relocation for its function alone.
struct list_rule {
	list_id list;
	bool named; // the members of a table, by name; else an array's elements
	bool string_ports;
	void (*each)(checker &c, blob_attr *const *tb, const blob_attr *entry, int index, void *ctx);

	const list_of &of() const { return *tables.lists[static_cast<std::size_t>(list)]; }
	const char *noun() const { return list_texts.at(list_text_at.at[static_cast<std::size_t>(list)][0]); }
	const char *what_then() const { return list_texts.at(list_text_at.at[static_cast<std::size_t>(list)][1]); }
};

struct list_walk {
	const list_rule *rule;
	void *ctx;
};

void list_entry(checker &c, const blob_attr *entry, int index, void *context)
{
	const list_walk &w = *static_cast<const list_walk *>(context);
	const list_rule &r = *w.rule;
	const char *text = attr_text(entry);
	if (text && r.string_ports) {
		check_string_port(c, text, r.what_then());
		return;
	}
	if (!check_object(c, entry, r.what_then()))
		return;
	const section &s = *r.of().entries;
	blob_attr *tb[max_entry_keys];
	check_keys(c, entry, s.keys, s.key_count, tb, unknown_keys::all);
	if (r.each)
		r.each(c, tb, entry, index, w.ctx);
}

// Checks each entry of list by r, capacity of them; returns how many it
// checked.
std::size_t check_list(checker &c, const blob_attr *list, const list_rule &r, void *ctx, int capacity,
		       const char *kept)
{
	list_walk w{&r, ctx};
	return each_entry(c, list, r.named, capacity, kept, list_entry, &w);
}

std::size_t check_list(checker &c, const blob_attr *list, const list_rule &r, void *ctx = nullptr)
{
	return check_list(c, list, r, ctx, r.of().capacity, first_entries(r.of().capacity, r.noun()).text);
}

// The list at key slot of an entry's keys tb, when it is there.
void check_list_at(checker &c, const blobmsg_policy *policy, blob_attr *const *tb, std::size_t slot,
		   const list_rule &r, void *ctx = nullptr)
{
	if (!tb[slot])
		return;
	const std::size_t old = push_key(c, policy, slot);
	check_list(c, tb[slot], r, ctx);
	pop(c, old);
}

constexpr list_rule net_ports_rule = {list_id::net_ports, false, true, nullptr};

void network_entry(checker &c, blob_attr *const *tb, const blob_attr *, int, void *)
{
	if (!text_of(tb[network_device_key]) && !text_of(tb[network_ifname_key]))
		finding_at(c, rule_id::no_device,
			   "has no \"%s\": programs that ask for the network's device get an empty text",
			   network_policy[network_device_key].name);
	check_list_at(c, network_policy, tb, network_ports_key, net_ports_rule);
}

constexpr list_rule network_rule = {list_id::networks, true, false, network_entry};

void switch_port_entry(checker &, blob_attr *const *tb, const blob_attr *, int, void *ctx)
{
	if (const blob_attr *num = tb[switch_port_num_key])
		static_cast<port_numbers *>(ctx)->add(num);
}

void switch_role_entry(checker &c, blob_attr *const *, const blob_attr *role, int index, void *ctx)
{
	check_role_ports(c, role, index, ctx);
}

constexpr list_rule switch_ports_rule = {list_id::switch_ports, false, false, switch_port_entry};
constexpr list_rule switch_roles_rule = {list_id::switch_roles, false, false, switch_role_entry};

void switch_entry(checker &c, blob_attr *const *tb, const blob_attr *member, int, void *)
{
	port_numbers nums;
	check_list_at(c, switch_policy, tb, switch_ports_key, switch_ports_rule, &nums);
	switch_ports sw{blobmsg_name(member), tb[switch_ports_key] ? &nums : nullptr};
	check_list_at(c, switch_policy, tb, switch_roles_key, switch_roles_rule, &sw);
}

constexpr list_rule switch_rule = {list_id::switches, true, false, switch_entry};

// What the lookups see of one kept modem.
struct modem_seen {
	const char *id;
	bool has_num;
	int num;
	bool builtin_primary;
};

void modem_entry(checker &, blob_attr *const *tb, const blob_attr *, int index, void *ctx)
{
	modem_seen &m = static_cast<modem_seen *>(ctx)[index];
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
}

constexpr list_rule modems_rule = {list_id::modems, false, false, modem_entry};

static_assert(keyed(net_port_rows) <= max_entry_keys && keyed(network_rows) <= max_entry_keys &&
		      keyed(switch_port_rows) <= max_entry_keys && keyed(switch_role_rows) <= max_entry_keys &&
		      keyed(switch_rows) <= max_entry_keys && keyed(modem_rows) <= max_entry_keys &&
		      keyed(serial_rows) <= max_entry_keys,
	      "max_entry_keys holds the keys of every list's entry");

} // namespace

// A role's "ports": port numbers separated by blanks, each perhaps followed
// by "t" (tagged), "u" (untagged) or "*" (the CPU port), as OpenWrt writes
// them ("1 2 3 0t").
void check_role_ports(checker &c, const blob_attr *role, int, void *ctx)
{
	const auto &sw = *static_cast<const switch_ports *>(ctx);
	const char *key = switch_role_policy[role_ports_key].name;
	const char *text = text_of(member(role, key));
	if (!text)
		return;
	const std::size_t old = push_name(c, key);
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
		// After the digits, nothing or one of the three marks.
		const bool marked = !*end || (!end[1] && std::strchr("tu*", *end));
		if (!digits || !marked) {
			finding_at(c, rule_id::role_port, "%s is no port number (a number, perhaps followed by t, u or *)",
				quoted(word).text);
			continue;
		}
		if (sw.ports && !sw.ports->has(num))
			finding_at(c, rule_id::unknown_port, "names port %ld, which %s does not have", num, quoted(sw.name).text);
	}
	pop(c, old);
}

namespace {

void check_modems(checker &c, const blob_attr *modems)
{
	modem_seen seen[VOSTREL_MAX_MODEMS] = {};
	const int count = static_cast<int>(check_list(c, modems, modems_rule, seen));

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
		// The first earlier modem with the same id, and with the same num.
		int same_id = -1, same_num = -1;
		for (int i = j - 1; i >= 0; i--) {
			if (seen[j].id && seen[i].id && std::strcmp(seen[i].id, seen[j].id) == 0)
				same_id = i;
			if (seen[j].has_num && seen[i].has_num && seen[i].num == seen[j].num)
				same_num = i;
		}
		if (same_id >= 0) {
			const std::size_t at = push_key(c, modem_policy, modem_id_key);
			finding_at(c, rule_id::duplicate_modem_id, "repeats the id of modems[%d]: the lookup by id finds modems[%d] only",
				   same_id, same_id);
			pop(c, at);
		}
		if (same_num >= 0) {
			const std::size_t at = push_key(c, modem_policy, modem_num_key);
			finding_at(c, rule_id::duplicate_modem_num,
				   "repeats the num of modems[%d] (%d): the lookup by num finds modems[%d] only", same_num,
				   seen[j].num, same_num);
			pop(c, at);
		}
		pop(c, old);
	}
}


// --- The serial section, against the library's own vocabulary.

vostrel_serial vocabulary;

// A list element as text, or NULL after reporting that it is none.
const char *element_text(checker &c, const blob_attr *element, const char *what_then)
{
	if (const char *text = attr_text(element))
		return text;
	type_finding(c, rule_id::wrong_type, element, "the library needs", "a string", 0, what_then);
	return nullptr;
}

// The vocabulary's entries of one kind of serial value, and what they are
// called in a message.
struct serial_values {
	const row *r;
	const char *kind;
};

// The number of an entry of the vocabulary's field of row r: a baud rate,
// or a count of bits.
long long vocabulary_number(const row &r, std::size_t i)
{
	if (r.kind == field_kind::bauds)
		return field_at<vostrel_serial_baud>(&vocabulary, r)[i].rate;
	return field_at<vostrel_serial_bits>(&vocabulary, r)[i].value;
}

std::size_t vocabulary_count(const row &r)
{
	return r.size / (r.kind == field_kind::bauds  ? sizeof(vostrel_serial_baud)
			 : r.kind == field_kind::bits ? sizeof(vostrel_serial_bits)
						      : sizeof(vostrel_serial_mode));
}

// An element of a list of serial values, against the vocabulary's entries:
// rates, data bits and stop bits read as strtol reads base 10 and matched
// by number; parity types, flow control and duplex matched by exact,
// case-sensitive name.
void check_serial_value(checker &c, const blob_attr *element, int, void *ctx)
{
	const serial_values &v = *static_cast<const serial_values *>(ctx);
	const char *text = element_text(c, element, "ignored");
	if (!text)
		return;
	const std::size_t count = vocabulary_count(*v.r);
	if (v.r->kind == field_kind::modes) {
		const vostrel_serial_mode *entries = field_at<vostrel_serial_mode>(&vocabulary, *v.r);
		for (std::size_t i = 0; i < count; i++)
			if (std::strcmp(entries[i].name, text) == 0)
				return;
		const char *near = nearest(text, count, [&](std::size_t i) { return entries[i].name; });
		if (near)
			finding_at(c, rule_id::unknown_serial_value,
				   "%s is no %s the library knows%s: ignored; did you mean \"%s\"?", quoted(text).text,
				   v.kind, strcasecmp(text, near) == 0 ? " (names are case-sensitive)" : "", near);
		else
			finding_at(c, rule_id::unknown_serial_value, "%s is no %s the library knows: ignored",
				   quoted(text).text, v.kind);
		return;
	}
	char *end = nullptr;
	const long long number = std::strtol(text, &end, 10);
	if (end == text) {
		finding_at(c, rule_id::number_text, "%s has no digits: ignored", quoted(text).text);
		return;
	}
	bool known = false;
	for (std::size_t i = 0; i < count; i++)
		known = known || vocabulary_number(*v.r, i) == number;
	if (!known) {
		finding_at(c, rule_id::unknown_serial_value, "%s is not a %s the library knows: ignored",
			   quoted(text).text, v.kind);
		return;
	}
	while (std::isspace(static_cast<unsigned char>(*end)))
		end++;
	if (*end)
		finding_at(c, rule_id::number_text, "%s is read as %lld: the rest is ignored", quoted(text).text, number);
}

constexpr std::size_t kept_text = VOSTREL_SERIAL_TEXT_LEN - 1;

struct devices_seen {
	int names;
	const char *last;
};

void check_device(checker &c, const blob_attr *element, int, void *ctx)
{
	auto &seen = *static_cast<devices_seen *>(ctx);
	const char *text = element_text(c, element, "it names no device");
	if (!text)
		return;
	seen.names++;
	seen.last = text;
	if (std::strlen("/dev/") + std::strlen(text) > kept_text)
		finding_at(c, rule_id::text_cut, "\"/dev/\" and %s make more than %zu characters: the device is cut",
			   quoted(text).text, kept_text);
}

// What the values of a serial list are called in a message, by the field
// they fill.
struct serial_noun {
	std::size_t offset;
	char noun[20];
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
	serial_values values{&r, noun_of(r)};
	switch (r.kind) {
	case field_kind::device: {
		devices_seen seen{0, nullptr};
		each_entry(c, attr, false, INT_MAX, "", check_device, &seen);
		if (seen.names > 1)
			finding_at(c, rule_id::several_devices, "lists %d device names: the library keeps only the last, %s",
				   seen.names, quoted(seen.last).text);
		return;
	}
	case field_kind::fixed_text: {
		const char *text = attr_text(attr);
		if (text && std::strlen(text) > kept_text)
			finding_at(c, rule_id::text_cut, "is longer than %zu characters: the path is cut", kept_text);
		return;
	}
	case field_kind::bauds:
	case field_kind::bits:
	case field_kind::modes: each_entry(c, attr, false, INT_MAX, "", check_serial_value, &values); return;
	default: return;
	}
}

void serial_entry(checker &c, blob_attr *const *tb, const blob_attr *, int, void *)
{
	for (std::size_t k = 0; k < std::size(serial_policy); k++) {
		if (!tb[k])
			continue;
		const std::size_t old = push_key(c, serial_policy, k);
		check_serial_key(c, serial_section.rows[serial_section.slot_row[k]], tb[k]);
		pop(c, old);
	}
}

constexpr list_rule serial_rule = {list_id::serial, false, false, serial_entry};

void check_serial(checker &c, const blob_attr *serial, bool usb)
{
	// The USB serial device, when its flag is set, takes the first record.
	const int capacity = usb ? VOSTREL_MAX_SERIAL - 1 : VOSTREL_MAX_SERIAL;
	const char *name = top_policy[TOP_SERIAL].name;
	char kept[160];
	if (usb)
		std::snprintf(kept, sizeof(kept),
			      "%d entries of \"%s\" when \"%s\" is set (the USB serial device takes the "
			      "first of %d records)",
			      capacity, name, hwinfo_policy[hwinfo_usb_bit].name, VOSTREL_MAX_SERIAL);
	else
		std::snprintf(kept, sizeof(kept), "the first %d entries of \"%s\"", capacity, name);
	check_list(c, serial, serial_rule, nullptr, capacity, kept);
}

bool check_hwinfo(checker &c, const blob_attr *hwinfo)
{
	// The flags' key list is the library's (tables.h).
	blob_attr *tb[hwinfo_flag_count];
	check_keys(c, hwinfo, hwinfo_policy, hwinfo_flag_count, tb, unknown_keys::misspelt_or_not_bool);
	// The flag as the record holds it.
	return tb[hwinfo_usb_bit] && blobmsg_get_bool(tb[hwinfo_usb_bit]);
}


// --- The document.

void check_model(checker &c, const blob_attr *model)
{
	blob_attr *tb[std::size(model_policy)];
	check_keys(c, model, model_policy, std::size(model_policy), tb, unknown_keys::all);
	check_model_fields(c, model, "has no \"%1$s\": programs that ask for the model's %1$s get an empty text");
}

void check_bridge(checker &c, const blob_attr *bridge)
{
	blob_attr *tb[std::size(bridge_policy)];
	check_keys(c, bridge, bridge_policy, std::size(bridge_policy), tb, unknown_keys::all);
}

void check_network(checker &c, const blob_attr *network)
{
	check_list(c, network, network_rule);
}

void check_switch(checker &c, const blob_attr *sw)
{
	check_list(c, sw, switch_rule);
}

void top_hwinfo(checker &c, const blob_attr *hwinfo)
{
	c.usb = check_hwinfo(c, hwinfo);
}

void top_serial(checker &c, const blob_attr *serial)
{
	check_serial(c, serial, c.usb);
}

// The sections in the order they are checked ("hwinfo" before "serial",
// which needs its USB flag).
struct top_section {
	int key;
	void (*check)(checker &, const blob_attr *);
};

constexpr top_section top_sections[] = {
	{TOP_MODEL, check_model},     {TOP_BRIDGE, check_bridge}, {TOP_NETWORK, check_network},
	{TOP_SWITCH, check_switch},   {TOP_MODEMS, check_modems}, {TOP_HWINFO, top_hwinfo},
	{TOP_SERIAL, top_serial},
};

} // namespace

void check_section(checker &c, int key, const blob_attr *value)
{
	for (const top_section &section : top_sections)
		if (section.key == key)
			section.check(c, value);
}

namespace {

void check_top(checker &c, const blob_attr *doc)
{
	blob_attr *top[TOP_COUNT];
	check_keys(c, doc, top_policy, TOP_COUNT, top, unknown_keys::misspelt);

	// A required section that is there with another type was reported above.
	for (std::size_t key = 0; key < TOP_COUNT; key++) {
		if (!is_required_section(key) || top[key])
			continue;
		if (!member(doc, top_policy[key].name)) {
			const std::size_t old = push_key(c, top_policy, key);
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

	for (const top_section &section : top_sections) {
		if (!top[section.key])
			continue;
		const std::size_t old = push_key(c, top_policy, section.key);
		section.check(c, top[section.key]);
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
