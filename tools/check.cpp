// `vostrel check [FILE...]`: a linter for board descriptions. It reads a file
// as the library does (the same parse and blob conversion, through
// vostrel_get) and walks the blob with the library's own key lists; it reads
// the file's text as well, for the positions json-c does not keep and for
// what json-c accepts that strict JSON parsers reject. Each finding has a
// level: an error where the library rejects the document or loses data, a
// warning where a value is ignored or probably wrong, a note for JSON that
// only json-c reads and for keys OpenWrt writes that the library does not
// read.

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"
#include "nearest.h"

namespace tool {

namespace {

using namespace vostrel;

// --- Findings of one run.

struct finding {
	level lvl;
	int file;                   // index into the run's file names
	unsigned long line, column; // 0: not known
	unsigned long seq;          // the order in which it was found
	char *path;
	char *message;
	std::size_t count;   // entries it stands for: a run of neighbours collapses into one
	std::size_t prefix;  // the length of path before its last index, or its length
	long first, last;    // that index for the first and last entry, -1 for none
	std::size_t key_len; // the length of message without its hint
};

struct check_run {
	finding *items = nullptr;
	std::size_t count = 0, capacity = 0;
	const char *files[64];
	int file_count = 0;
	int status = EXIT_YES;
	check_options options;

	~check_run()
	{
		for (std::size_t i = 0; i < count; i++) {
			std::free(items[i].path);
			std::free(items[i].message);
		}
		std::free(items);
	}
};

// Where the last index of path starts ("ports[12]": at "["), or len.
std::size_t index_start(const char *path, std::size_t len, long *index)
{
	*index = -1;
	if (len < 3 || path[len - 1] != ']')
		return len;
	std::size_t i = len - 1;
	while (i > 0 && path[i - 1] >= '0' && path[i - 1] <= '9')
		i--;
	if (i == len - 1 || i == 0 || path[i - 1] != '[')
		return len;
	*index = std::strtol(path + i, nullptr, 10);
	return i - 1;
}

// A message may end in a hint that names the entry ("write {"name": "lan1"}
// for "lan1""), after this separator: neighbours are compared without it,
// and a run of them keeps the first one's.
constexpr char hint_mark = '\x1f';

// Adds a finding, or widens the one before when this is its next neighbour:
// the same file, level and message at the next index of the same list.
void add_finding(check_run &run, level lvl, int file, const char *path, unsigned long line,
		 unsigned long column, const char *text)
{
	char message[800];
	const char *mark = std::strchr(text, hint_mark);
	const std::size_t key_len = mark ? static_cast<std::size_t>(mark - text) : std::strlen(text);
	std::snprintf(message, sizeof(message), "%.*s%s%s", static_cast<int>(key_len), text,
		      mark ? "; " : "", mark ? mark + 1 : "");
	const std::size_t len = std::strlen(path);
	long index;
	const std::size_t prefix = index_start(path, len, &index);
	if (run.count > 0 && index >= 0) {
		finding &last = run.items[run.count - 1];
		if (last.file == file && last.lvl == lvl && last.last >= 0 && last.last + 1 == index &&
		    last.prefix == prefix && std::strncmp(last.path, path, prefix) == 0 &&
		    last.key_len == key_len && std::strncmp(last.message, message, key_len) == 0) {
			last.last = index;
			last.count++;
			return;
		}
	}
	if (run.count == run.capacity) {
		const std::size_t capacity = run.capacity ? run.capacity * 2 : 64;
		auto *items = static_cast<finding *>(std::realloc(run.items, capacity * sizeof(finding)));
		if (!items)
			return;
		run.items = items;
		run.capacity = capacity;
	}
	finding &f = run.items[run.count];
	f = finding{lvl, file, line, column, run.count, strdup(path), strdup(message), 1, prefix, index, index, key_len};
	if (!f.path || !f.message) {
		std::free(f.path);
		std::free(f.message);
		return;
	}
	run.count++;
}

const char *level_name(level lvl)
{
	switch (lvl) {
	case level::error: return "error";
	case level::warning: return "warning";
	default: return "note";
	}
}

// The path of a finding, with a collapsed run as "ports[64..299999]".
void put_finding_path(sink &s, const finding &f)
{
	if (f.count > 1) {
		s.put(f.path, f.prefix);
		s.printf("[%ld..%ld]", f.first, f.last);
	} else {
		s.put(f.path[0] ? f.path : "(top level)");
	}
}

// --- Walking a document: the path, the positions, and the findings.

struct checker {
	check_run *run;
	int file;
	const position_index *index;
	// What a missing or mistyped required section leads to.
	const char *rejected;
	char path[1024];
	std::size_t len;
	std::size_t marks[64]; // the path's length before each step
	int depth;
};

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

// The position of the current path in the text, or of the nearest value
// around it that has one (a missing key: the object it is missing from).
void locate(const checker &c, unsigned long *line, unsigned long *column)
{
	*line = *column = 0;
	if (!c.index)
		return;
	if (c.index->find(c.path, c.len, line, column))
		return;
	const int top = c.depth < static_cast<int>(std::size(c.marks)) ? c.depth : static_cast<int>(std::size(c.marks));
	for (int d = top - 1; d >= 0; d--)
		if (c.index->find(c.path, c.marks[d], line, column))
			return;
}

void finding_at(checker &c, level lvl, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void finding_at(checker &c, level lvl, const char *fmt, ...)
{
	char message[600];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(message, sizeof(message), fmt, ap);
	va_end(ap);
	unsigned long line, column;
	locate(c, &line, &column);
	add_finding(*c.run, lvl, c.file, c.path, line, column, message);
}

#define ERROR(c, ...) finding_at(c, level::error, __VA_ARGS__)
#define WARNING(c, ...) finding_at(c, level::warning, __VA_ARGS__)
#define NOTE(c, ...) finding_at(c, level::note, __VA_ARGS__)

// A text from the file for a message.
using quoted = quoted_text<96>;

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

template <std::size_t N>
const blob_attr *found(const blobmsg_policy (&policy)[N], blob_attr *const (&tb)[N],
		       const char *name)
{
	const int i = key_index(policy, name);
	return i < 0 ? nullptr : tb[i];
}

// --- Key lists.

// Which unknown keys are worth a finding: in the sections the library reads
// whole, every one; at the top level, where other members are allowed, only
// those that look like a known key misspelt; in "hwinfo", where any boolean
// still answers the feature query, those and every one that is no boolean.
enum class unknown_keys { all, misspelt, misspelt_or_not_bool };

// Keys that OpenWrt's own board.json generator writes into sections that the
// library reads, and that the library has no field for.
struct openwrt_key {
	const blobmsg_policy *policy; // the key list of the section
	const char *key;
};
constexpr openwrt_key openwrt_keys[] = {
	{network_policy, "ipaddr"},   {network_policy, "netmask"},    {network_policy, "vlan"},
	{switch_policy, "blinkrate"}, {switch_policy, "enable_vlan4k"}, {switch_port_policy, "attr"},
};

bool openwrt_writes(const blobmsg_policy *policy, const char *name)
{
	for (const openwrt_key &k : openwrt_keys)
		if (k.policy == policy && std::strcmp(k.key, name) == 0)
			return true;
	return false;
}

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
			if (+policy == +modem_policy && std::strcmp(name, "baudrate") == 0)
				WARNING(c, "unknown key, ignored: the library reads a modem's baud rate from "
					   "\"boudrate\" (spelt so), as a string of digits");
			else if (openwrt_writes(policy, name))
				NOTE(c, "written by OpenWrt's board.json generator, not read by the library");
			else if (near)
				WARNING(c, "unknown key, ignored; did you mean \"%s\"?", near);
			else if (mode == unknown_keys::all ||
				 (mode == unknown_keys::misspelt_or_not_bool && type != BLOBMSG_TYPE_BOOL))
				WARNING(c, "unknown key, ignored");
		} else if (tb[i] != cur) {
			const char *then = consequence ? consequence(c, static_cast<std::size_t>(i)) : nullptr;
			if (type == static_cast<int>(policy[i].type))
				WARNING(c, "repeats an earlier key: ignored");
			else
				ERROR(c, "is %s, the library needs %s: %s", type_phrase(type),
				      needed_phrase(policy[i].type), then ? then : "treated as absent");
		}
		pop(c, old);
	}
}

// Reports an entry that is not an object; true when it is one. hint, when
// given, is added for an entry that is a string: how to write it instead.
bool check_object(checker &c, const blob_attr *entry, const char *what_then,
		  const char *string_hint = nullptr)
{
	if (blob_id(entry) == BLOBMSG_TYPE_TABLE)
		return true;
	const char *text = attr_text(entry);
	if (text && string_hint)
		ERROR(c, "is a string, the library needs an object: %s%c%s", what_then, hint_mark, string_hint);
	else
		ERROR(c, "is %s, the library needs an object: %s",
		      type_phrase(static_cast<int>(blob_id(entry))), what_then);
	return false;
}

// Walks the members of a table (named) or the elements of an array, with the
// path pointing at each, and calls check(entry) for the first capacity of
// them; each one after those is reported as dropped.
template <typename Check>
void each_entry(checker &c, const blob_attr *list, bool named, int capacity,
		const char *kept, Check check)
{
	int index = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, list, rem)
	{
		if (!attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		const std::size_t old = named ? push_name(c, blobmsg_name(cur)) : push_index(c, index);
		if (index >= capacity)
			ERROR(c, "dropped: the library keeps %s", kept);
		else
			check(cur);
		pop(c, old);
		index++;
	}
}

// Calls check(key, attr) with the path at the key, when the key was found.
template <std::size_t N, typename Check>
void at_key(checker &c, const blobmsg_policy (&policy)[N], blob_attr *const (&tb)[N],
	    const char *key, Check check)
{
	const blob_attr *attr = found(policy, tb, key);
	if (!attr)
		return;
	const std::size_t old = push_name(c, key);
	check(attr);
	pop(c, old);
}

const char *text_of(const blob_attr *attr)
{
	return attr ? attr_text(attr) : nullptr;
}

// --- Values that are probably wrong.

bool hex_pair(const char *p)
{
	return std::isxdigit(static_cast<unsigned char>(p[0])) &&
	       std::isxdigit(static_cast<unsigned char>(p[1]));
}

// Six pairs of hex digits separated by colons, as OpenWrt writes them.
void check_mac(checker &c, const blob_attr *attr)
{
	const char *text = attr_text(attr);
	if (!text)
		return;
	bool ok = std::strlen(text) == 17;
	for (int i = 0; ok && i < 6; i++)
		ok = hex_pair(text + 3 * i) && (i == 5 || text[3 * i + 2] == ':');
	if (!ok)
		WARNING(c, "%s is no MAC address (six pairs of hex digits separated by colons, "
			   "like 02:00:00:00:00:01)", quoted(text).text);
}

// An IPv4 or IPv6 address, optionally with a prefix length.
void check_ip(checker &c, const blob_attr *attr)
{
	const char *text = attr_text(attr);
	if (!text)
		return;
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
	if (!(v4 && prefix <= 32) && !(v6 && prefix <= 128))
		WARNING(c, "%s is no IP address", quoted(text).text);
}

// --- Sections.

// An array of objects that are read with one key list and hold no lists of
// their own: ports of a network or a switch, roles of a switch.
template <std::size_t N, typename Each>
void check_object_list(checker &c, const blob_attr *list, int capacity, const char *kept,
		       const char *what_then, const blobmsg_policy (&policy)[N], Each each)
{
	each_entry(c, list, false, capacity, kept, [&](const blob_attr *entry) {
		char hint[200];
		const char *text = attr_text(entry);
		if (text && +policy == +net_port_policy) {
			sink s = sink::into(hint, sizeof(hint));
			s.put("write each port as an object, {\"name\": ");
			put_escaped(s, text, true);
			s.put("} for ");
			put_escaped(s, text, true);
		}
		if (!check_object(c, entry, what_then, text && +policy == +net_port_policy ? hint : nullptr))
			return;
		blob_attr *tb[N];
		check_keys(c, entry, policy, tb, unknown_keys::all);
		each(tb);
	});
}

void check_network(checker &c, const blob_attr *network)
{
	each_entry(c, network, true, VOSTREL_MAX_NETWORKS, "the first 15 networks",
		   [&](const blob_attr *member) {
			   if (!check_object(c, member, "the network gets only its name"))
				   return;
			   blob_attr *tb[std::size(network_policy)];
			   check_keys(c, member, network_policy, tb, unknown_keys::all);
			   if (!text_of(found(network_policy, tb, "device")) &&
			       !text_of(found(network_policy, tb, "ifname")))
				   WARNING(c, "has no \"device\": programs that ask for the network's device "
					      "get an empty text");
			   at_key(c, network_policy, tb, "macaddr", [&](const blob_attr *a) { check_mac(c, a); });
			   at_key(c, network_policy, tb, "default_ip", [&](const blob_attr *a) { check_ip(c, a); });
			   at_key(c, network_policy, tb, "ports", [&](const blob_attr *ports) {
				   check_object_list(c, ports, VOSTREL_MAX_NET_PORTS,
						     "the first 64 ports of a network",
						     "the port is counted with every field empty",
						     net_port_policy, [](blob_attr *const *) {});
			   });
		   });
}

// The port numbers of a switch's kept ports, for its roles.
struct port_numbers {
	std::int64_t nums[VOSTREL_MAX_SWITCH_PORTS];
	int count = 0;
	bool has(std::int64_t n) const
	{
		for (int i = 0; i < count; i++)
			if (nums[i] == n)
				return true;
		return false;
	}
};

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
			WARNING(c, "%s is no port number (a number, perhaps followed by t, u or *)",
				quoted(word).text);
			continue;
		}
		if (ports && !ports->has(num))
			WARNING(c, "names port %ld, which %s does not have", num, quoted(switch_name).text);
	}
}

void check_switch(checker &c, const blob_attr *sw)
{
	each_entry(c, sw, true, VOSTREL_MAX_SWITCHES, "the first 5 switches", [&](const blob_attr *member) {
		if (!check_object(c, member, "the switch gets only its name"))
			return;
		blob_attr *tb[std::size(switch_policy)];
		check_keys(c, member, switch_policy, tb, unknown_keys::all);
		port_numbers nums;
		const bool have_ports = found(switch_policy, tb, "ports") != nullptr;
		at_key(c, switch_policy, tb, "ports", [&](const blob_attr *ports) {
			check_object_list(c, ports, VOSTREL_MAX_SWITCH_PORTS, "the first 20 ports of a switch",
					  "the port is counted with every field empty", switch_port_policy,
					  [&](blob_attr *const *port) {
						  const blob_attr *num = port[0];
						  if (num && nums.count < VOSTREL_MAX_SWITCH_PORTS)
							  nums.nums[nums.count++] = static_cast<std::int32_t>(
								  blobmsg_get_u32(const_cast<blob_attr *>(num)));
					  });
		});
		const char *name = blobmsg_name(member);
		at_key(c, switch_policy, tb, "roles", [&](const blob_attr *roles) {
			check_object_list(c, roles, VOSTREL_MAX_SWITCH_ROLES, "the first 20 roles of a switch",
					  "the role is counted with every field empty", switch_role_policy,
					  [&](blob_attr *const *role) {
						  if (!role[1])
							  return;
						  const std::size_t old = push_name(c, "ports");
						  check_role_ports(c, role[1], name, have_ports ? &nums : nullptr);
						  pop(c, old);
					  });
		});
	});
}

// The modem keys whose text the library reads as a number, the way atoi
// does: blanks, a sign, digits, and nothing after them counts.
constexpr const char *modem_number_keys[] = {"stop_bits", "boudrate", "control", "num", "gps"};

void check_number_text(checker &c, const char *text)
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
		WARNING(c, "%s has no digits: read as 0", quoted(text).text);
		return;
	}
	errno = 0;
	const long long value = std::strtoll(text, nullptr, 10);
	if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
		WARNING(c, "%s is beyond 32 bits: read as %s", quoted(text).text,
			value < 0 ? "-2147483648" : "2147483647");
		return;
	}
	const char *rest = p;
	while (std::isspace(static_cast<unsigned char>(*rest)))
		rest++;
	if (*rest)
		WARNING(c, "%s is read as %lld: the rest is ignored", quoted(text).text, value);
}

// What the lookups see of one kept modem.
struct modem_seen {
	const char *id;
	bool has_num;
	int num;
	bool builtin_primary;
};

void check_modems(checker &c, const blob_attr *modems)
{
	modem_seen seen[VOSTREL_MAX_MODEMS];
	int count = 0;
	each_entry(c, modems, false, VOSTREL_MAX_MODEMS, "the first 4 modems", [&](const blob_attr *modem) {
		modem_seen &m = seen[count++];
		m = modem_seen{nullptr, false, 0, false};
		if (!check_object(c, modem, "the modem is counted with every field empty"))
			return;
		blob_attr *tb[std::size(modem_policy)];
		check_keys(c, modem, modem_policy, tb, unknown_keys::all);
		for (const char *key : modem_number_keys)
			at_key(c, modem_policy, tb, key, [&](const blob_attr *attr) {
				check_number_text(c, blobmsg_get_string(const_cast<blob_attr *>(attr)));
			});
		const char *id = text_of(found(modem_policy, tb, "id"));
		m.id = id && id[0] ? id : nullptr;
		if (const char *num = text_of(found(modem_policy, tb, "num"))) {
			m.has_num = true;
			m.num = std::atoi(num);
		}
		const blob_attr *builtin = found(modem_policy, tb, "builtin");
		const blob_attr *primary = found(modem_policy, tb, "primary");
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
				WARNING(c, "another built-in primary modem: the default lookup returns modems[%d]",
					first_primary);
		}
		for (int i = 0; i < j; i++) {
			if (seen[j].id && seen[i].id && std::strcmp(seen[i].id, seen[j].id) == 0) {
				const std::size_t at = push_name(c, "id");
				WARNING(c, "repeats the id of modems[%d]: the lookup by id finds modems[%d] only", i, i);
				pop(c, at);
				break;
			}
		}
		for (int i = 0; i < j; i++) {
			if (seen[j].has_num && seen[i].has_num && seen[i].num == seen[j].num) {
				const std::size_t at = push_name(c, "num");
				WARNING(c, "repeats the num of modems[%d] (%d): the lookup by num finds modems[%d] only",
					i, seen[j].num, i);
				pop(c, at);
				break;
			}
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
	ERROR(c, "is %s, the library needs a string: %s",
	      type_phrase(static_cast<int>(blob_id(element))), what_then);
	return nullptr;
}

template <typename Check> void each_element(checker &c, const blob_attr *list, Check check)
{
	each_entry(c, list, false, INT_MAX, "", check);
}

// Rates, data bits, stop bits: read as strtol reads base 10, matched by
// number against the vocabulary.
template <typename Entry, std::size_t N, typename Value>
void check_numbers(checker &c, const blob_attr *list, const Entry (&entries)[N],
		   Value Entry::*field, const char *kind)
{
	each_element(c, list, [&](const blob_attr *element) {
		const char *text = element_text(c, element, "ignored");
		if (!text)
			return;
		char *end = nullptr;
		const long long number = std::strtol(text, &end, 10);
		if (end == text) {
			WARNING(c, "%s has no digits: ignored", quoted(text).text);
			return;
		}
		bool known = false;
		for (const Entry &e : entries)
			known = known || static_cast<long long>(e.*field) == number;
		if (!known) {
			WARNING(c, "%s is not a %s the library knows: ignored", quoted(text).text, kind);
			return;
		}
		while (std::isspace(static_cast<unsigned char>(*end)))
			end++;
		if (*end)
			WARNING(c, "%s is read as %lld: the rest is ignored", quoted(text).text, number);
	});
}

// Parity types, flow control, duplex: matched by exact, case-sensitive name.
template <std::size_t N>
void check_names(checker &c, const blob_attr *list, const vostrel_serial_mode (&entries)[N],
		 const char *kind)
{
	each_element(c, list, [&](const blob_attr *element) {
		const char *text = element_text(c, element, "ignored");
		if (!text)
			return;
		for (const auto &e : entries)
			if (std::strcmp(e.name, text) == 0)
				return;
		const char *near = nearest(text, N, [&](std::size_t i) { return entries[i].name; });
		if (near)
			WARNING(c, "%s is no %s the library knows%s: ignored; did you mean \"%s\"?",
				quoted(text).text, kind,
				strcasecmp(text, near) == 0 ? " (names are case-sensitive)" : "", near);
		else
			WARNING(c, "%s is no %s the library knows: ignored", quoted(text).text, kind);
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
			ERROR(c, "\"/dev/\" and %s make more than %zu characters: the device is cut",
			      quoted(text).text, kept_text);
	});
	if (names > 1)
		WARNING(c, "lists %d device names: the library keeps only the last, %s", names,
			quoted(last).text);
}

void check_path(checker &c, const blob_attr *path)
{
	const char *text = attr_text(path);
	if (text && std::strlen(text) > kept_text)
		ERROR(c, "is longer than %zu characters: the path is cut", kept_text);
}

// What each key of the serial key list is checked for.
struct serial_check {
	const char *key;
	void (*check)(checker &c, const blob_attr *attr);
};

constexpr serial_check serial_checks[] = {
	{"devices", check_devices},
	{"bauds", [](checker &c, const blob_attr *a) {
		 check_numbers(c, a, vocabulary.bauds, &vostrel_serial_baud::rate, "baud rate");
	 }},
	{"data_bits", [](checker &c, const blob_attr *a) {
		 check_numbers(c, a, vocabulary.data_bits, &vostrel_serial_bits::value, "number of data bits");
	 }},
	{"stop_bits", [](checker &c, const blob_attr *a) {
		 check_numbers(c, a, vocabulary.stop_bits, &vostrel_serial_bits::value, "number of stop bits");
	 }},
	{"flow_control", [](checker &c, const blob_attr *a) {
		 check_names(c, a, vocabulary.flow_control, "flow control");
	 }},
	{"parity_types", [](checker &c, const blob_attr *a) {
		 check_names(c, a, vocabulary.parity_types, "parity type");
	 }},
	{"duplex", [](checker &c, const blob_attr *a) { check_names(c, a, vocabulary.duplex, "duplex mode"); }},
	{"path", check_path},
};

void check_serial(checker &c, const blob_attr *serial, bool usb)
{
	// The USB serial device, when "usb" is set, takes the first record.
	const int capacity = usb ? VOSTREL_MAX_SERIAL - 1 : VOSTREL_MAX_SERIAL;
	each_entry(c, serial, false, capacity,
		   usb ? "2 entries of \"serial\" when \"usb\" is set (the USB serial device takes the first of 3 records)"
		       : "the first 3 entries of \"serial\"",
		   [&](const blob_attr *element) {
			   if (!check_object(c, element, "the device is counted with nothing enabled"))
				   return;
			   blob_attr *tb[std::size(serial_policy)];
			   check_keys(c, element, serial_policy, tb, unknown_keys::all);
			   for (const serial_check &row : serial_checks)
				   at_key(c, serial_policy, tb, row.key,
					  [&](const blob_attr *attr) { row.check(c, attr); });
		   });
}

// --- The document.

bool required(std::size_t key)
{
	return key == TOP_MODEL || key == TOP_NETWORK || key == TOP_HWINFO;
}

const char *top_consequence(checker &c, std::size_t key)
{
	return required(key) ? c.rejected : nullptr;
}

void check_model(checker &c, const blob_attr *model)
{
	blob_attr *tb[std::size(model_policy)];
	check_keys(c, model, model_policy, tb, unknown_keys::all);
	const char *name = text_of(found(model_policy, tb, "name"));
	if (!name || !name[0])
		WARNING(c, "has no \"name\": programs that ask for the model's name get an empty text");
	const char *id = text_of(found(model_policy, tb, "id"));
	if (!id || !id[0])
		WARNING(c, "has no \"id\": programs that ask for the model's id get an empty text");
}

void check_bridge(checker &c, const blob_attr *bridge)
{
	blob_attr *tb[std::size(bridge_policy)];
	check_keys(c, bridge, bridge_policy, tb, unknown_keys::all);
	at_key(c, bridge_policy, tb, "macaddr", [&](const blob_attr *a) { check_mac(c, a); });
}

void check_document(checker &c, const blob_attr *doc)
{
	c.len = 0;
	c.depth = 0;
	c.path[0] = '\0';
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
			if (key == TOP_HWINFO)
				ERROR(c, "missing: %s (OpenWrt's board.json generator writes no \"hwinfo\": "
					 "the firmware adds it)", c.rejected);
			else
				ERROR(c, "missing: %s", c.rejected);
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
		blob_attr *tb[std::size(hwinfo_policy)];
		check_keys(c, top[TOP_HWINFO], hwinfo_policy, tb, unknown_keys::misspelt_or_not_bool);
		const blob_attr *flag = found(hwinfo_policy, tb, "usb");
		usb = flag && blobmsg_get_bool(const_cast<blob_attr *>(flag));
		pop(c, old);
	}
	if (top[TOP_SERIAL]) {
		const std::size_t old = push_name(c, top_policy[TOP_SERIAL].name);
		check_serial(c, top[TOP_SERIAL], usb);
		pop(c, old);
	}
}

// --- One file.

// The whole text of a regular file, for the positions; NULL when it cannot be
// had (the findings then go without them).
char *read_text(const char *path, std::size_t *len)
{
	*len = 0;
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return nullptr;
	struct stat st;
	constexpr off_t limit = off_t{64} << 20;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit) {
		close(fd);
		return nullptr;
	}
	const std::size_t size = static_cast<std::size_t>(st.st_size);
	char *text = static_cast<char *>(std::malloc(size + 1));
	std::size_t got = 0;
	while (text && got < size) {
		const ssize_t n = read(fd, text + got, size - got);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<std::size_t>(n);
	}
	close(fd);
	if (text)
		text[got] = '\0';
	*len = got;
	return text;
}

struct scan_context {
	check_run *run;
	int file;
};

void report_scan(void *context, level lvl, const char *path, unsigned long line,
		 unsigned long column, const char *message)
{
	auto *ctx = static_cast<scan_context *>(context);
	add_finding(*ctx->run, lvl, ctx->file, path, line, column, message);
}

int add_file(check_run &run, const char *shown)
{
	if (run.file_count < static_cast<int>(std::size(run.files)))
		run.files[run.file_count++] = shown;
	return run.file_count - 1;
}

// A file that cannot be opened or is no regular (trusted) file: there is no
// document to check.
bool unreadable_file(const refusal &r)
{
	return r.kind == refusal::file || r.kind == refusal::memory;
}

// Checks one file. rejected says what a missing or mistyped required section
// leads to, unusable what a document the library cannot read at all leads
// to. False when the file cannot be read at all (nothing is reported then;
// r says why).
bool check_file(check_run &run, const char *path, const char *shown, bool fallback,
		const char *rejected, const char *unusable, refusal &r)
{
	blob_attr *doc = nullptr;
	char reason[512];
	const file_state state = read_board_file(path, fallback, &doc, reason, sizeof(reason));
	if (state == file_state::unreadable) {
		std::free(doc);
		doc = nullptr;
		if (!explain_refusal(path, fallback, r)) {
			// Read as accepted a moment later: the file changed.
			r.kind = refusal::file;
			std::snprintf(r.reason, sizeof(r.reason), "%s", reason);
		}
		if (unreadable_file(r))
			return false;
	}
	const int file = add_file(run, shown);

	std::size_t len;
	char *text = read_text(path, &len);
	position_index index;
	scan_context ctx{&run, file};
	scan_sink sink{report_scan, &ctx};
	if (text)
		scan_json(text, len, index, sink);
	std::free(text);

	if (state == file_state::unreadable) {
		char message[700];
		unsigned long line = r.line, column = r.column;
		const char *path_text = "";
		switch (r.kind) {
		case refusal::syntax:
			std::snprintf(message, sizeof(message), "is not valid JSON: %s: %s", r.detail, unusable);
			break;
		case refusal::empty:
			std::snprintf(message, sizeof(message), "the file is empty: %s", unusable);
			break;
		case refusal::not_object:
			std::snprintf(message, sizeof(message), "%s: %s", r.reason, unusable);
			break;
		case refusal::too_large:
			std::snprintf(message, sizeof(message),
				      "the document would take %llu bytes as a blob, more than the %llu a blob "
				      "can hold: %s",
				      r.blob_bytes, static_cast<unsigned long long>(blob_max_len), unusable);
			index.find("", 0, &line, &column);
			break;
		default: // long_key
			std::snprintf(message, sizeof(message),
				      "a key of %zu bytes, longer than the %zu bytes a blob name can hold: %s",
				      r.key_length, blob_max_name, unusable);
			path_text = r.key_path;
			if (sink.longest_key == r.key_length) {
				line = sink.longest_line;
				column = sink.longest_column;
			}
			break;
		}
		add_finding(run, level::error, file, path_text, line, column, message);
	} else {
		static checker c;
		std::memset(&c, 0, sizeof(c));
		c.run = &run;
		c.file = file;
		c.index = &index;
		c.rejected = rejected;
		check_document(c, doc);
	}
	std::free(doc);
	return true;
}

void file_finding(check_run &run, const char *shown, level lvl, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
void file_finding(check_run &run, const char *shown, level lvl, const char *fmt, ...)
{
	char message[800];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(message, sizeof(message), fmt, ap);
	va_end(ap);
	add_finding(run, lvl, add_file(run, shown), "", 0, 0, message);
}

constexpr const char given_rejected[] =
	"the library rejects the document and reads its fallback file instead";

// Files named on the command line, each as the library would read it in
// place of its primary file.
void check_given(check_run &run, const char *arg)
{
	const char *path, *shown;
	if (!resolve_file(arg, &path, &shown)) {
		run.status = EXIT_UNAVAILABLE;
		return;
	}
	static refusal r;
	if (!check_file(run, path, shown, false, given_rejected, "the library cannot read the file", r)) {
		file_finding(run, shown, level::error, "cannot be read: %s", r.reason);
		run.status = EXIT_UNAVAILABLE;
	}
}

// The two files the library reads, and which of them it would use.
void check_installed(check_run &run)
{
	const char *primary = paths.primary, *fallback = paths.fallback;
	static refusal pr, fr;
	static char rejected[600], unusable[600];
	blob_attr *doc = nullptr;
	char reason[512];
	const file_state state = read_board_file(primary, false, &doc, reason, sizeof(reason));
	std::free(doc);
	if (state == file_state::ok) {
		check_file(run, primary, primary, false, "", "", pr);
		return;
	}
	std::snprintf(rejected, sizeof(rejected), "the library rejects the document and reads %s instead",
		      fallback);
	std::snprintf(unusable, sizeof(unusable), "the library reads %s instead", fallback);
	const bool primary_read = check_file(run, primary, primary, false, rejected, unusable, pr);
	if (!primary_read) {
		// A missing primary file is how a board without one works.
		struct stat st;
		const bool absent = lstat(primary, &st) != 0 && errno == ENOENT;
		file_finding(run, primary, absent ? level::note : level::error, "%s: %s",
			     absent ? "absent" : pr.reason, unusable);
	}
	if (!check_file(run, fallback, fallback, true,
			"the library rejects the document and has no board description",
			"the library has no board description", fr)) {
		file_finding(run, fallback, level::error, "cannot be read: %s", fr.reason);
		if (!primary_read)
			run.status = EXIT_UNAVAILABLE;
	}
}

// --- Output.

int compare_findings(const void *a, const void *b)
{
	const auto &x = *static_cast<const finding *>(a);
	const auto &y = *static_cast<const finding *>(b);
	if (x.file != y.file)
		return x.file < y.file ? -1 : 1;
	if (x.lvl != y.lvl)
		return x.lvl < y.lvl ? -1 : 1;
	if (x.line != y.line)
		return x.line < y.line ? -1 : 1;
	if (x.column != y.column)
		return x.column < y.column ? -1 : 1;
	return x.seq < y.seq ? -1 : x.seq > y.seq ? 1 : 0;
}

void run_checks(check_run &run, const char *const *files, int count)
{
	serial_set_defaults(&vocabulary, false);
	if (count == 0)
		check_installed(run);
	for (int i = 0; i < count; i++)
		check_given(run, files[i]);
	if (run.count > 1)
		std::qsort(run.items, run.count, sizeof(finding), compare_findings);

	std::size_t errors = 0, warnings = 0;
	for (std::size_t i = 0; i < run.count; i++) {
		errors += run.items[i].lvl == level::error;
		warnings += run.items[i].lvl == level::warning;
	}
	if (run.status == EXIT_YES && (errors > 0 || (run.options.strict && warnings > 0)))
		run.status = EXIT_NO;
}

void write_text(FILE *f, const check_run &run)
{
	std::size_t counts[3] = {0, 0, 0};
	sink s = sink::to(f);
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		counts[static_cast<int>(x.lvl)]++;
		s.put(run.files[x.file]);
		if (x.line)
			s.printf(":%lu:%lu", x.line, x.column);
		s.printf(": %s: ", level_name(x.lvl));
		if (x.path[0] || x.line) {
			put_finding_path(s, x);
			if (x.count > 1)
				s.printf(" (%zu entries)", x.count);
			s.put(": ");
		}
		s.put(x.message);
		s.putc('\n');
	}
	if (run.file_count == 0)
		return; // nothing was checked, and the reason is on stderr
	if (run.file_count == 1)
		s.put(run.files[0]);
	else
		s.printf("%d files", run.file_count);
	if (run.count == 0) {
		s.put(": no problems found\n");
		return;
	}
	const char *names[3][2] = {{"error", "errors"}, {"warning", "warnings"}, {"note", "notes"}};
	const char *sep = ": ";
	for (int l = 0; l < 3; l++) {
		if (!counts[l])
			continue;
		s.printf("%s%zu %s", sep, counts[l], names[l][counts[l] != 1]);
		sep = ", ";
	}
	s.putc('\n');
}

void write_json(json_writer &w, const check_run &run)
{
	w.begin_array();
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		w.begin_object();
		w.string("file", run.files[x.file]);
		if (x.line) {
			w.integer("line", static_cast<int64_t>(x.line));
			w.integer("column", static_cast<int64_t>(x.column));
		}
		w.string("level", level_name(x.lvl));
		char path[1100];
		sink s = sink::into(path, sizeof(path));
		if (x.path[0] || x.line)
			put_finding_path(s, x);
		w.string("path", path);
		w.string("message", x.message);
		w.integer("count", static_cast<int64_t>(x.count));
		w.end_object();
	}
	w.end_array();
}

int run_check(int argc, char **argv)
{
	const char *format = "text";
	bool strict = false;
	const flag_option flags[] = {{"--format", nullptr, &format}, {"--strict", &strict}};
	const parsed_args p = parse_args(check_command, argc, argv, flags, std::size(flags), 0, -1);
	if (p.result != parsed_args::ok)
		return early_status(p);
	const bool json = std::strcmp(format, "json") == 0;
	if (!json && std::strcmp(format, "text") != 0)
		return usage_error(check_command, "unknown format '%s' (text or json)", format);
	if (p.count && given_file)
		return usage_error(check_command, "give the files either as FILE or with --file");
	if (p.count > 64)
		return usage_error(check_command, "too many files (64 at most)");

	check_options opt;
	opt.strict = strict;
	// --file names one file, which the arguments may not repeat; the path
	// was already resolved (standard input copied) by parse_args.
	const char *given[1] = {given_file};
	const char *const *files = p.count ? p.args : given_file ? given : nullptr;
	const int count = p.count ? p.count : given_file ? 1 : 0;
	if (json)
		return check_json(out, files, count, opt);
	check_run run;
	run.options = opt;
	run_checks(run, files, count);
	write_text(out, run);
	return run.status;
}

} // namespace

int check_json(json_writer &w, const char *const *files, int count, const check_options &opt)
{
	check_run run;
	run.options = opt;
	run_checks(run, files, count);
	write_json(w, run);
	return run.status;
}

int check_json(FILE *f, const char *const *files, int count, const check_options &opt)
{
	json_writer w(f);
	const int status = check_json(w, files, count, opt);
	w.finish();
	return status;
}

const command check_command = {
	"check",
	"check [--strict] [--format text|json] [FILE...]",
	"\nReads each board description FILE (- for standard input) as the library\n"
	"would, and reports what it would reject, lose or misread, each finding as\n"
	"  FILE:LINE:COLUMN: LEVEL: PATH: message\n"
	"with the position in the file's text and the JSON path. Levels:\n"
	"  error    the library rejects the document, or drops or empties data:\n"
	"           a missing required section, a key of another JSON type, entries\n"
	"           past a capacity, texts that are cut, a document too large\n"
	"  warning  a value is ignored or probably wrong: unknown keys, repeated\n"
	"           keys, list values the library does not know, bad MAC or IP\n"
	"           syntax, a role naming a port the switch lacks, clashing modems\n"
	"  note     JSON that json-c reads and strict parsers reject (comments,\n"
	"           commas before a closing bracket, data after the document), and\n"
	"           keys OpenWrt writes that the library does not read\n"
	"Errors come first; a run of neighbouring entries with the same finding is\n"
	"one line (ports[64..299]). A summary line ends the output.\n"
	"Without FILE it checks the files the library reads, and which one it uses.\n"
	"\n  --strict       warnings fail the check too\n"
	"  --format json  the findings as one JSON array\n"
	"\nExit status 0 when nothing fails, 1 when there are errors (or, with\n"
	"--strict, warnings), 3 when a file cannot be read at all.\n",
	run_check,
};

} // namespace tool
