// `vostrel check [FILE]`: a linter for board descriptions. It reads a file
// as the library does (the same parse and blob conversion, through
// vostrel_get) and walks the blob with the library's own key lists, reporting
// everything that the record would not carry as written: missing or mistyped
// required sections, keys of another JSON type, entries beyond a capacity,
// list values that match nothing, texts that are cut, and unknown keys.

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <strings.h>
#include <sys/stat.h>

#include "cli.h"

namespace tool {

namespace {

using namespace vostrel;

// --- Findings and their JSON paths.

struct checker {
	const char *file;
	// What a missing or mistyped required section leads to.
	const char *rejected;
	char path[400];
	std::size_t len;
	int findings;
};

bool plain_name(const char *name)
{
	if (!name[0])
		return false;
	for (const char *p = name; *p; p++)
		if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_' && *p != '-')
			return false;
	return true;
}

// Appends one step to the path and returns the length to go back to.
std::size_t push_name(checker &c, const char *name)
{
	const std::size_t old = c.len;
	sink s{nullptr, c.path, sizeof(c.path), c.len, false};
	if (plain_name(name)) {
		if (c.len)
			s.putc('.');
		s.put(name);
	} else {
		s.putc('[');
		put_escaped(s, name, true);
		s.putc(']');
	}
	c.len = s.len;
	return old;
}

std::size_t push_index(checker &c, int index)
{
	const std::size_t old = c.len;
	sink s{nullptr, c.path, sizeof(c.path), c.len, false};
	s.printf("[%d]", index);
	c.len = s.len;
	return old;
}

void pop(checker &c, std::size_t old)
{
	c.len = old;
	c.path[old] = '\0';
}

void finding(checker &c, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void finding(checker &c, const char *fmt, ...)
{
	std::fprintf(out, "%s: %s: ", c.file, c.len ? c.path : "(top level)");
	va_list ap;
	va_start(ap, fmt);
	std::vfprintf(out, fmt, ap);
	va_end(ap);
	std::fputc('\n', out);
	c.findings++;
}

// A text from the file for a message: quoted, escaped, and shortened.
struct quoted {
	char text[96];
	explicit quoted(const char *from)
	{
		sink s = sink::into(text, sizeof(text) - 4);
		put_escaped(s, from, true);
		if (s.cut)
			std::strcat(text, "...");
	}
};

// --- Nearest known keys.

// The optimal string alignment distance of a and b (insertions, deletions,
// substitutions and swaps of neighbours), or limit + 1 once it is larger.
int distance(const char *a, const char *b, int limit)
{
	constexpr int max_len = 64;
	const int n = static_cast<int>(strnlen(a, max_len + 1));
	const int m = static_cast<int>(strnlen(b, max_len + 1));
	if (n > max_len || m > max_len || n - m > limit || m - n > limit)
		return limit + 1;
	int rows[3][max_len + 1];
	int *before = rows[0], *prev = rows[1], *cur = rows[2];
	for (int j = 0; j <= m; j++)
		prev[j] = j;
	for (int i = 1; i <= n; i++) {
		cur[0] = i;
		for (int j = 1; j <= m; j++) {
			const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
			int d = prev[j - 1] + cost;
			if (prev[j] + 1 < d)
				d = prev[j] + 1;
			if (cur[j - 1] + 1 < d)
				d = cur[j - 1] + 1;
			if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
			    before[j - 2] + 1 < d)
				d = before[j - 2] + 1;
			cur[j] = d;
		}
		int *t = before;
		before = prev;
		prev = cur;
		cur = t;
	}
	return prev[m] > limit ? limit + 1 : prev[m];
}

// The known name nearest to name, when it is at most two edits away or
// differs only in case; NULL otherwise. Of two as near, the first one whose
// type fits(i) wins, then the first one.
template <typename Name, typename Fits>
const char *nearest(const char *name, std::size_t count, Name name_at, Fits fits)
{
	const char *best = nullptr;
	int best_score = 6; // twice the distance, plus one when the type differs
	for (std::size_t i = 0; i < count; i++) {
		const char *known = name_at(i);
		int d = distance(name, known, 2);
		if (d > 1 && strcasecmp(name, known) == 0)
			d = 1;
		const int score = 2 * d + (fits(i) ? 0 : 1);
		if (d <= 2 && score < best_score) {
			best = known;
			best_score = score;
		}
	}
	return best;
}

template <typename Name> const char *nearest(const char *name, std::size_t count, Name name_at)
{
	return nearest(name, count, name_at, [](std::size_t) { return true; });
}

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

// Which unknown keys are worth a finding: in the sections the library reads
// whole, every one; at the top level, where other members are allowed, only
// those that look like a known key misspelt; in "hwinfo", where any boolean
// still answers the feature query, those and every one that is no boolean.
enum class unknown_keys { all, misspelt, misspelt_or_not_bool };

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
			if (near)
				finding(c, "unknown key, ignored; did you mean \"%s\"?", near);
			else if (mode == unknown_keys::all ||
				 (mode == unknown_keys::misspelt_or_not_bool && type != BLOBMSG_TYPE_BOOL))
				finding(c, "unknown key, ignored");
		} else if (tb[i] != cur) {
			const char *then = consequence ? consequence(c, static_cast<std::size_t>(i)) : nullptr;
			if (type == static_cast<int>(policy[i].type))
				finding(c, "repeats an earlier key: ignored");
			else
				finding(c, "is %s, the library needs %s: %s", type_phrase(type),
					needed_phrase(policy[i].type), then ? then : "treated as absent");
		}
		pop(c, old);
	}
}

// Reports an entry that is not an object; true when it is one.
bool check_object(checker &c, const blob_attr *entry, const char *what_then)
{
	if (blob_id(entry) == BLOBMSG_TYPE_TABLE)
		return true;
	finding(c, "is %s, the library needs an object: %s",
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
			finding(c, "dropped: the library keeps %s", kept);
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

// --- Sections.

// An array of objects that are read with one key list and hold no lists of
// their own: ports of a network or a switch, roles of a switch.
template <std::size_t N>
void check_object_list(checker &c, const blob_attr *list, int capacity,
		       const char *kept, const char *what_then,
		       const blobmsg_policy (&policy)[N])
{
	each_entry(c, list, false, capacity, kept, [&](const blob_attr *entry) {
		if (!check_object(c, entry, what_then))
			return;
		blob_attr *tb[N];
		check_keys(c, entry, policy, tb, unknown_keys::all);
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
			   at_key(c, network_policy, tb, "ports", [&](const blob_attr *ports) {
				   check_object_list(c, ports, VOSTREL_MAX_NET_PORTS,
						     "the first 64 ports of a network",
						     "the port is counted with every field empty",
						     net_port_policy);
			   });
		   });
}

void check_switch(checker &c, const blob_attr *sw)
{
	each_entry(c, sw, true, VOSTREL_MAX_SWITCHES, "the first 5 switches", [&](const blob_attr *member) {
		if (!check_object(c, member, "the switch gets only its name"))
			return;
		blob_attr *tb[std::size(switch_policy)];
		check_keys(c, member, switch_policy, tb, unknown_keys::all);
		at_key(c, switch_policy, tb, "ports", [&](const blob_attr *ports) {
			check_object_list(c, ports, VOSTREL_MAX_SWITCH_PORTS,
					  "the first 20 ports of a switch",
					  "the port is counted with every field empty",
					  switch_port_policy);
		});
		at_key(c, switch_policy, tb, "roles", [&](const blob_attr *roles) {
			check_object_list(c, roles, VOSTREL_MAX_SWITCH_ROLES,
					  "the first 20 roles of a switch",
					  "the role is counted with every field empty",
					  switch_role_policy);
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
		finding(c, "%s has no digits: read as 0", quoted(text).text);
		return;
	}
	errno = 0;
	const long long value = std::strtoll(text, nullptr, 10);
	if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
		finding(c, "%s is beyond 32 bits: read as %s", quoted(text).text,
			value < 0 ? "-2147483648" : "2147483647");
		return;
	}
	const char *rest = p;
	while (std::isspace(static_cast<unsigned char>(*rest)))
		rest++;
	if (*rest)
		finding(c, "%s is read as %lld: the rest is ignored", quoted(text).text, value);
}

void check_modems(checker &c, const blob_attr *modems)
{
	each_entry(c, modems, false, VOSTREL_MAX_MODEMS, "the first 4 modems", [&](const blob_attr *modem) {
		if (!check_object(c, modem, "the modem is counted with every field empty"))
			return;
		blob_attr *tb[std::size(modem_policy)];
		check_keys(c, modem, modem_policy, tb, unknown_keys::all);
		for (const char *key : modem_number_keys)
			at_key(c, modem_policy, tb, key, [&](const blob_attr *attr) {
				check_number_text(c, blobmsg_get_string(const_cast<blob_attr *>(attr)));
			});
	});
}

// --- The serial section, against the library's own vocabulary.

vostrel_serial vocabulary;

// A list element as text, or NULL after reporting that it is none.
const char *element_text(checker &c, const blob_attr *element, const char *what_then)
{
	if (const char *text = attr_text(element))
		return text;
	finding(c, "is %s, the library needs a string: %s",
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
			finding(c, "%s has no digits: ignored", quoted(text).text);
			return;
		}
		bool known = false;
		for (const Entry &e : entries)
			known = known || static_cast<long long>(e.*field) == number;
		if (!known) {
			finding(c, "%s is not a %s the library knows: ignored", quoted(text).text, kind);
			return;
		}
		while (std::isspace(static_cast<unsigned char>(*end)))
			end++;
		if (*end)
			finding(c, "%s is read as %lld: the rest is ignored", quoted(text).text, number);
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
			finding(c, "%s is no %s the library knows%s: ignored; did you mean \"%s\"?",
				quoted(text).text, kind,
				strcasecmp(text, near) == 0 ? " (names are case-sensitive)" : "", near);
		else
			finding(c, "%s is no %s the library knows: ignored", quoted(text).text, kind);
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
			finding(c, "\"/dev/\" and %s make more than %zu characters: the device is cut",
				quoted(text).text, kept_text);
	});
	if (names > 1)
		finding(c, "lists %d device names: the library keeps only the last, %s", names,
			quoted(last).text);
}

void check_path(checker &c, const blob_attr *path)
{
	const char *text = attr_text(path);
	if (text && std::strlen(text) > kept_text)
		finding(c, "is longer than %zu characters: the path is cut", kept_text);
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

void check_document(checker &c, const blob_attr *doc)
{
	c.len = 0;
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
			finding(c, "missing: %s", c.rejected);
			pop(c, old);
		}
	}

	blob_attr *tb3[std::size(model_policy)];
	if (top[TOP_MODEL]) {
		const std::size_t old = push_name(c, top_policy[TOP_MODEL].name);
		check_keys(c, top[TOP_MODEL], model_policy, tb3, unknown_keys::all);
		pop(c, old);
	}
	blob_attr *tb2[std::size(bridge_policy)];
	if (top[TOP_BRIDGE]) {
		const std::size_t old = push_name(c, top_policy[TOP_BRIDGE].name);
		check_keys(c, top[TOP_BRIDGE], bridge_policy, tb2, unknown_keys::all);
		pop(c, old);
	}
	const struct {
		int key;
		void (*check)(checker &, const blob_attr *);
	} sections[] = {{TOP_NETWORK, check_network}, {TOP_SWITCH, check_switch}, {TOP_MODEMS, check_modems}};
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

// Checks one document and prints its summary line; returns its findings.
int check_file(const char *file, const blob_attr *doc, const char *rejected)
{
	checker c{};
	c.file = file;
	c.rejected = rejected;
	check_document(c, doc);
	if (c.findings == 0)
		std::fprintf(out, "%s: no problems found\n", file);
	else
		std::fprintf(out, "%s: %d finding%s\n", file, c.findings, c.findings == 1 ? "" : "s");
	return c.findings;
}

struct board_file {
	const char *path;
	file_state state;
	blob_attr *doc;
	char reason[512];
};

void read_file(board_file &f, const char *path, bool fallback)
{
	f.path = path;
	f.state = read_board_file(path, fallback, &f.doc, f.reason, sizeof(f.reason));
}

// The given file alone: as the library would read it in place of its
// primary file.
int check_given(const char *path)
{
	static board_file f;
	read_file(f, path, false);
	if (f.state == file_state::unreadable)
		return fail(2, "%s: %s", path, f.reason);
	const int findings = check_file(
		path, f.doc, "the library rejects the document and reads its fallback file instead");
	std::free(f.doc);
	return findings ? 1 : 0;
}

// The two files the library reads, and which of them it would use.
int check_installed()
{
	static board_file primary, fallback;
	read_file(primary, vostrel::paths.primary, false);
	if (primary.state == file_state::ok) {
		const int findings = check_file(primary.path, primary.doc, "");
		std::free(primary.doc);
		return findings ? 1 : 0;
	}
	read_file(fallback, vostrel::paths.fallback, true);
	if (primary.state == file_state::unreadable && fallback.state == file_state::unreadable)
		return fail(2, "no board description: %s: %s; %s: %s", primary.path, primary.reason,
			    fallback.path, fallback.reason);

	char rejected[600];
	std::snprintf(rejected, sizeof(rejected),
		      "the library rejects the document and reads %s instead", fallback.path);
	int findings = 0;
	if (primary.state == file_state::incomplete) {
		findings += check_file(primary.path, primary.doc, rejected);
	} else {
		// A missing primary file is how a board without one works; any
		// other reason loses what the file holds.
		struct stat st;
		const bool absent = lstat(primary.path, &st) != 0 && errno == ENOENT;
		std::fprintf(out, "%s: %s: the library reads %s instead\n", primary.path,
			     primary.reason, fallback.path);
		findings += absent ? 0 : 1;
	}
	if (fallback.state == file_state::unreadable) {
		std::fprintf(out, "%s: %s\n", fallback.path, fallback.reason);
		findings++;
	} else {
		findings += check_file(fallback.path, fallback.doc,
				       "the library rejects the document and has no board description");
	}
	std::free(primary.doc);
	std::free(fallback.doc);
	return findings ? 1 : 0;
}

int run_check(int argc, char **argv)
{
	const parsed_args p = parse_args(check_command, argc, argv, nullptr, 0, 0, 1);
	if (p.result != parsed_args::ok)
		return p.result == parsed_args::help ? EXIT_YES : EXIT_USAGE;
	if (p.count && given_file)
		return usage_error(check_command, "give the file either as FILE or with --file");
	serial_set_defaults(&vocabulary, false);
	if (p.count)
		return check_given(p.args[0]);
	if (given_file)
		return check_given(given_file);
	return check_installed();
}

} // namespace

const command check_command = {
	"check",
	"check [FILE]",
	"\nReads a board description as the library would and reports, each with its\n"
	"JSON path and a plain reason, what the library would drop or misread:\n"
	"required sections that are missing or not objects (the document is\n"
	"rejected), keys of another JSON type than the library accepts, entries\n"
	"beyond a capacity, list values that match nothing, texts that are cut, and\n"
	"unknown keys (with the nearest known key when it is one or two letters away).\n"
	"Without FILE it checks the files the library reads, and which one it uses.\n"
	"\nExit status 0 when nothing would be lost, 1 when something would, 2 when\n"
	"the file cannot be read.\n",
	run_check,
};

} // namespace tool
