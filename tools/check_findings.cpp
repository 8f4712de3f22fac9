// SPDX-License-Identifier: ISC
// The findings of `vostrel check`: the rules they belong to, how a run
// collects and collapses them, their order, and every output format.

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "check.h"

namespace tool {

// --- Rules.

constexpr rule rules[] = {
	{rule_id::byte_order_mark, "byte-order-mark", level::error,
	 "the file starts with a UTF-8 byte order mark, which json-c does not read"},
	{rule_id::invalid_json, "invalid-json", level::error, "the text is not JSON that json-c reads"},
	{rule_id::empty_file, "empty-file", level::error, "the file holds nothing but white space"},
	{rule_id::top_not_object, "top-not-object", level::error,
	 "the top-level value is not an object"},
	{rule_id::trailing_data, "trailing-data", level::error,
	 "the document ends before the file does: json-c ignores the rest, and what it holds is lost"},
	{rule_id::duplicate_key, "duplicate-key", level::warning,
	 "a key repeats in one object: json-c keeps only the later value"},
	{rule_id::comment, "comment", level::note, "a comment: json-c skips it, strict JSON parsers reject it"},
	{rule_id::trailing_comma, "trailing-comma", level::note,
	 "a comma before a closing } or ]: json-c accepts it, strict JSON parsers do not"},
	{rule_id::single_quote, "single-quote", level::note,
	 "a string in single quotes: json-c reads it, strict JSON parsers do not"},
	{rule_id::non_finite_number, "non-finite-number", level::note,
	 "NaN or Infinity: json-c reads it, strict JSON parsers do not"},
	{rule_id::leading_zero, "leading-zero", level::note,
	 "a number with a leading zero: json-c reads it, strict JSON parsers do not"},
	{rule_id::bare_word, "bare-word", level::note,
	 "a word that is no JSON literal (True, NULL, ...): json-c reads it, strict JSON parsers do not"},
	{rule_id::unreadable_file, "unreadable-file", level::error,
	 "the file cannot be opened, or the library does not trust it"},
	{rule_id::absent_file, "absent-file", level::note,
	 "the primary file is absent and the library reads its fallback file"},
	{rule_id::blob_too_large, "blob-too-large", level::error,
	 "the document is larger than a blob can hold"},
	{rule_id::key_too_long, "key-too-long", level::error, "a key is longer than a blob name can hold"},
	{rule_id::missing_section, "missing-section", level::error,
	 "a section the library requires is missing: it rejects the document", in_library},
	{rule_id::misspelt_section, "misspelt-section", level::error,
	 "a top-level key a small edit away from a known section: that section is lost"},
	{rule_id::wrong_type, "wrong-type", level::error,
	 "a known key holds another JSON type than its readers need: it is treated as absent"},
	{rule_id::not_object, "not-object", level::error, "an entry that must be an object is not one"},
	{rule_id::string_port, "string-port", level::error,
	 "a network port written as a string, as OpenWrt writes DSA boards: the library needs an object",
	 in_library},
	{rule_id::unknown_key, "unknown-key", level::warning,
	 "a key that the profile's readers (the library, or OpenWrt's) do not read"},
	{rule_id::misspelt_key, "misspelt-key", level::warning,
	 "an unknown key a small edit away from a known one"},
	{rule_id::baudrate_key, "baudrate-key", level::warning,
	 "a modem's baud rate under \"baudrate\", a key the library does not read: it has a spelling of its own"},
	{rule_id::openwrt_key, "openwrt-key", level::note,
	 "a key OpenWrt's board.json generator writes and the library does not read", in_library},
	{rule_id::dash_key, "dash-key", level::error,
	 "a key with a \"-\" where OpenWrt's readers expect \"_\": jshn turns it into another, known key, "
	 "which C and ucode readers do not see"},
	{rule_id::over_capacity, "over-capacity", level::error,
	 "entries past what the record holds: they are dropped", in_library},
	{rule_id::text_cut, "text-cut", level::error, "a text longer than its field: it is cut", in_library},
	{rule_id::model_field, "model-field", level::warning, "the model has no name or no id"},
	{rule_id::no_device, "no-device", level::warning,
	 "a network names no device (with the openwrt profile: neither a device nor ports)"},
	{rule_id::nul_text, "nul-text", level::warning,
	 "a text holds a NUL (\\u0000): the library's texts end there, and the rest is lost"},
	{rule_id::mac_address, "mac-address", level::warning, "a text that is no MAC address"},
	{rule_id::ip_address, "ip-address", level::warning, "a text that is no IP address"},
	{rule_id::role_port, "role-port", level::warning, "a word of a switch role's port list that is no port"},
	{rule_id::unknown_port, "unknown-port", level::warning,
	 "a switch role names a port the switch does not have"},
	{rule_id::shared_port, "shared-port", level::warning,
	 "a port is listed by two networks: both would bridge it", in_openwrt},
	{rule_id::number_text, "number-text", level::warning,
	 "a number written as text that the library reads otherwise than it looks"},
	{rule_id::unknown_serial_value, "unknown-serial-value", level::warning,
	 "a serial value the library does not know: it is ignored"},
	{rule_id::several_devices, "several-devices", level::warning,
	 "a serial entry lists several devices: the library keeps the last"},
	{rule_id::duplicate_primary, "duplicate-primary", level::warning,
	 "more than one built-in primary modem: the default lookup returns the first"},
	{rule_id::duplicate_modem_id, "duplicate-modem-id", level::warning,
	 "two modems share an id: the lookup by id finds the first"},
	{rule_id::duplicate_modem_num, "duplicate-modem-num", level::warning,
	 "two modems share a num: the lookup by num finds the first"},
};

// The array takes its size from its rows, so a rule_id added without a row would compile and
// rule_of would read past the end.
static_assert(sizeof(rules) / sizeof(rules[0]) == rule_count, "a row for every rule");

// Evaluated by the compiler in the assertion below: row i must carry the rule_id whose value is i.
// Two swapped rows keep the count right but fail here.
constexpr bool rules_in_order()
{
	for (std::size_t i = 0; i < rule_count; i++)
		if (static_cast<std::size_t>(rules[i].which) != i)
			return false;
	return true;
}
// rule_of, finding::lvl and the ruleIndex of the SARIF log all use a rule_id as an index into the
// table. Out of order, they would show another rule's level and text.
static_assert(rules_in_order(), "rules[] follows rule_id");

const rule &rule_of(rule_id r)
{
	return rules[static_cast<std::size_t>(r)];
}

// Takes a length because the name may be a piece of a comma-separated list. The lengths are
// compared first, so "comm" does not match "comment" and memcmp stays inside both texts. NULL when
// no rule has that name.
const rule *find_rule(const char *id, std::size_t len)
{
	for (const rule &r : rules)
		if (std::strlen(r.id) == len && std::memcmp(r.id, id, len) == 0)
			return &r;
	return nullptr;
}

const char *level_name(level lvl)
{
	switch (lvl) {
	case level::error: return "error";
	case level::warning: return "warning";
	default: return "note";
	}
}

// The argument is a set of profile bits: a single known bit gives that profile's name, and any
// other value is shown as "both".
const char *profiles_name(unsigned char profiles)
{
	switch (profiles) {
	case in_library: return "library";
	case in_openwrt: return "openwrt";
	default: return "both";
	}
}

namespace {

struct profile_name {
	const char *name;
	profile which;
};

constexpr profile_name profile_names[] = {{"library", profile::library}, {"openwrt", profile::openwrt}};

} // namespace

// The match is exact, case included. When nothing matches, *out is left as it was, so the caller
// must test the result before using it.
bool find_profile(const char *name, profile *out)
{
	for (const profile_name &p : profile_names) {
		if (std::strcmp(p.name, name) == 0) {
			*out = p.which;
			return true;
		}
	}
	return false;
}

// Prints the whole table in rule_id order, whatever a run excludes. The first column fits the
// longest name, "unknown-serial-value" with 20 letters, and keeps a gap after it.
void list_rules(FILE *f)
{
	for (const rule &r : rules)
		std::fprintf(f, "%-22s %-8s %-8s %s\n", r.id, level_name(r.lvl), profiles_name(r.profiles),
			     r.summary);
}

// --- Collecting.

check_run::~check_run()
{
	// Each stored finding owns its four texts; those of an absent fix are NULL, which free
	// accepts. Slots from count up to capacity hold nothing to release and must not be touched.
	for (std::size_t i = 0; i < count; i++) {
		std::free(items[i].path);
		std::free(items[i].message);
		std::free(items[i].fix_text);
		std::free(items[i].fix_what);
	}
	std::free(items);
}

namespace {

// Where the last index of path starts ("ports[12]": at "["), or len.
std::size_t index_start(const char *path, std::size_t len, long *index)
{
	*index = -1;
	// The shortest index, as in "[0]", takes three characters.
	if (len < 3 || path[len - 1] != ']')
		return len;
	// Walks back over the digits: in "ports[12]" i goes from 8, the closing bracket, to 6, the
	// first digit. The "[" is then at 5, which is returned as the prefix length, with 12 as the
	// index.
	std::size_t i = len - 1;
	while (i > 0 && path[i - 1] >= '0' && path[i - 1] <= '9')
		i--;
	// No digits, as in "[]", or no "[" right before them: the ending is part of a name, so the
	// whole path is the prefix and the index stays -1.
	if (i == len - 1 || i == 0 || path[i - 1] != '[')
		return len;
	*index = std::strtol(path + i, nullptr, 10);
	return i - 1;
}

// A rule the run leaves out: excluded, or of the other profile.
bool excluded(const check_run &run, rule_id rule)
{
	// The value of a profile is the position of its bit in rule::profiles.
	const unsigned char wanted = static_cast<unsigned char>(1u << static_cast<unsigned>(run.options.profile));
	// The shift binds tighter than the &, so this takes the rule's own bit out of the excluded
	// set. A rule for both profiles has both bits and passes the second test either way.
	return (run.options.excluded >> static_cast<unsigned>(rule) & 1) || !(rule_of(rule).profiles & wanted);
}

} // namespace

void add_finding(check_run &run, rule_id rule, int file, const char *path, const span &at,
		 const char *text, const fix *mend)
{
	if (excluded(run, rule))
		return;
	// A longer text is cut to 799 bytes and the terminating zero.
	char message[800];
	// "not an object", the mark and "write lan1" become the message "not an object; write lan1"
	// with a key_len of 13. A neighbour whose hint says lan2 still compares equal over those 13
	// characters.
	const char *mark = std::strchr(text, hint_mark);
	const std::size_t key_len = mark ? static_cast<std::size_t>(mark - text) : std::strlen(text);
	std::snprintf(message, sizeof(message), "%.*s%s%s", static_cast<int>(key_len), text,
		      mark ? "; " : "", mark ? mark + 1 : "");
	const std::size_t len = std::strlen(path);
	long index;
	const std::size_t prefix = index_start(path, len, &index);
	// Just the newest finding is looked at, so a finding of another rule in between starts a new
	// run. This also means that the list must not be sorted before the last finding is in.
	if (run.count > 0 && index >= 0) {
		finding &last = run.items[run.count - 1];
		if (last.file == file && last.rule == rule && last.last >= 0 && last.last + 1 == index &&
		    last.prefix == prefix && std::strncmp(last.path, path, prefix) == 0 &&
		    last.key_len == key_len && std::strncmp(last.message, message, key_len) == 0) {
			// Findings at ports[64], ports[65] and ports[66] leave one entry with first 64, last
			// 66 and count 3. The same index found twice is no next neighbour and gets an entry of
			// its own.
			last.last = index;
			last.count++;
			// The run reaches to the end of its last entry; one fix
			// no longer mends it.
			if (at.end_line) {
				// The start stays that of the first entry, so the run sorts where it begins. When
				// this entry has no known end, the end reached so far stands.
				last.at.end_line = at.end_line;
				last.at.end_column = at.end_column;
			}
			std::free(last.fix_text);
			std::free(last.fix_what);
			// Cleared because the destructor frees both again, and because the writers take a
			// fix_text that is not NULL as a fix to print.
			last.fix_text = last.fix_what = nullptr;
			return;
		}
	}
	if (run.count == run.capacity) {
		// Room grows to 64, 128, 256 and so on, so adding many findings copies the list few times.
		const std::size_t capacity = run.capacity ? run.capacity * 2 : 64;
		// The result goes to a variable of its own: when realloc fails, run.items still owns the
		// old block and the findings in it.
		auto *items = static_cast<finding *>(std::realloc(run.items, capacity * sizeof(finding)));
		if (!items)
			return;
		run.items = items;
		run.capacity = capacity;
	}
	finding &f = run.items[run.count];
	// seq takes the number of findings stored so far, which is unique because merged ones return
	// above. A path without an index gets first and last of -1, which keeps it out of any later
	// run.
	f = finding{rule,	    file,	     at,     run.count, strdup(path), strdup(message), nullptr,
		    nullptr,	    1,		     prefix, index,	index,	      key_len};
	// A fix replaces a span, so it is kept only where the end is known. write_sarif relies on this
	// when it writes the end of the deleted region without a test.
	if (mend && at.end_line) {
		f.fix_text = strdup(mend->text);
		f.fix_what = strdup(mend->description);
	}
	// Any copy that failed drops the finding as a whole. count has not risen yet, so neither the
	// destructor nor a writer meets the half-filled slot, and the next finding reuses it.
	if (!f.path || !f.message || (mend && at.end_line && (!f.fix_text || !f.fix_what))) {
		std::free(f.path);
		std::free(f.message);
		std::free(f.fix_text);
		std::free(f.fix_what);
		return;
	}
	run.count++;
}

// --- Order: each file's findings by position, as compilers print them; those
// of the file as a whole first.

namespace {

int compare_findings(const void *a, const void *b)
{
	const auto &x = *static_cast<const finding *>(a);
	const auto &y = *static_cast<const finding *>(b);
	if (x.file != y.file)
		return x.file < y.file ? -1 : 1;
	if (x.at.line != y.at.line)
		return x.at.line < y.at.line ? -1 : 1;
	if (x.at.column != y.at.column)
		return x.at.column < y.at.column ? -1 : 1;
	return x.seq < y.seq ? -1 : x.seq > y.seq ? 1 : 0;
}

} // namespace

// Call it once the last finding is added and before a writer runs: it moves the entries that
// add_finding would compare with. A collapsed run counts as one error or warning here.
void finish_run(check_run &run)
{
	if (run.count > 1)
		std::qsort(run.items, run.count, sizeof(finding), compare_findings);
	std::size_t errors = 0, warnings = 0;
	for (std::size_t i = 0; i < run.count; i++) {
		errors += run.items[i].lvl() == level::error;
		warnings += run.items[i].lvl() == level::warning;
	}
	// A status set earlier, such as EXIT_UNAVAILABLE, is kept. Notes do not fail a run, not even a
	// strict one.
	if (run.status == EXIT_YES && (errors > 0 || (run.options.strict && warnings > 0)))
		run.status = EXIT_NO;
}

// --- Output.

namespace {

// The path of a finding, with a collapsed run as "ports[64..299999]".
void put_finding_path(sink &s, const finding &f)
{
	// The prefix ends before the "[", so the range takes the place of the last index: "ports" and
	// "[64..66]".
	if (f.count > 1) {
		s.put(f.path, f.prefix);
		s.printf("[%ld..%ld]", f.first, f.last);
	} else {
		s.put(f.path[0] ? f.path : "(top level)");
	}
}

// False for a finding with neither path nor line, one about the file as a whole; "(top level)"
// would be misleading there.
bool has_path(const finding &f)
{
	return f.path[0] || f.at.line;
}

// The finding's text as the formats show it: its path (with the number of
// entries a run of them covers) and its message.
void put_finding_text(sink &s, const finding &x)
{
	// A run of three entries reads "ports[64..66] (3 entries): " and then the message; a single
	// one has no count.
	if (has_path(x)) {
		put_finding_path(s, x);
		if (x.count > 1)
			s.printf(" (%zu entries)", x.count);
		s.put(": ");
	}
	s.put(x.message);
}

} // namespace

void write_text(FILE *f, const check_run &run)
{
	// Indexed by the value of the level; the table of names further down must keep that same
	// order.
	std::size_t counts[3] = {0, 0, 0};
	sink s = sink::to(f);
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		counts[static_cast<int>(x.lvl())]++;
		s.put(run.files[x.file]);
		if (x.at.line)
			s.printf(":%lu:%lu", x.at.line, x.at.column);
		s.printf(": %s: ", level_name(x.lvl()));
		put_finding_text(s, x);
		s.printf(" [%s]\n", rule_of(x.rule).id);
	}
	if (run.file_count == 0)
		return; // nothing was checked, and the reason is on stderr
	// The summary names the file when there was one, and otherwise says how many were checked.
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
		// The comparison picks the column: 0, the singular, for a count of 1, and 1 for the rest.
		// One error and two notes print ": 1 error, 2 notes", with the level that has none left
		// out.
		s.printf("%s%zu %s", sep, counts[l], names[l][counts[l] != 1]);
		sep = ", ";
	}
	s.putc('\n');
}

// Writes one array and leaves the writer open: the caller created it and must call finish().
void write_json(json_writer &w, const check_run &run)
{
	w.begin_array();
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		w.begin_object();
		w.string("file", run.files[x.file]);
		// Lines count from 1, so 0 means that no position is known, and the members are left out
		// instead of written as 0. The end is tested on its own, as it can be missing where the
		// start is known.
		if (x.at.line) {
			w.integer("line", static_cast<int64_t>(x.at.line));
			w.integer("column", static_cast<int64_t>(x.at.column));
		}
		if (x.at.end_line) {
			w.integer("end_line", static_cast<int64_t>(x.at.end_line));
			w.integer("end_column", static_cast<int64_t>(x.at.end_column));
		}
		w.string("level", level_name(x.lvl()));
		w.string("rule", rule_of(x.rule).id);
		char path[1100];
		// With nothing put into it, the buffer is still read below, so this relies on sink::into
		// leaving an empty text.
		sink s = sink::into(path, sizeof(path));
		if (has_path(x))
			put_finding_path(s, x);
		w.string("path", path);
		w.string("message", x.message);
		w.integer("count", static_cast<int64_t>(x.count));
		if (x.fix_text) {
			w.begin_object("fix");
			w.string("description", x.fix_what);
			w.string("text", x.fix_text);
			w.end_object();
		}
		w.end_object();
	}
	w.end_array();
}

namespace {

// A file name as a URI reference: relative names stay relative, absolute
// ones become file:// URIs; every byte but unreserved ones and "/" is
// percent-encoded.
void put_uri(sink &s, const char *name)
{
	if (name[0] == '/')
		s.put("file://");
	for (const char *p = name; *p; p++) {
		// Unsigned, because a byte such as 0xC3 can be negative as a char and would then print as
		// FFFFFFC3 instead of C3. A space in "my board.json" gives "my%20board.json".
		const unsigned char c = static_cast<unsigned char>(*p);
		const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
				   c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
		if (plain)
			s.putc(static_cast<char>(c));
		else
			s.printf("%%%02X", c);
	}
}

void uri_member(json_writer &w, const char *name, const char *file)
{
	char uri[4200];
	sink s = sink::into(uri, sizeof(uri));
	put_uri(s, file);
	w.string(name, uri);
}

// The caller makes sure that there is a line, since a region needs a start; the end is added when
// it is known.
void sarif_region(json_writer &w, const span &at)
{
	w.begin_object("region");
	w.integer("startLine", static_cast<int64_t>(at.line));
	w.integer("startColumn", static_cast<int64_t>(at.column));
	if (at.end_line) {
		w.integer("endLine", static_cast<int64_t>(at.end_line));
		w.integer("endColumn", static_cast<int64_t>(at.end_column));
	}
	w.end_object();
}

void sarif_message(json_writer &w, const finding &x)
{
	char text[1900];
	sink s = sink::into(text, sizeof(text));
	put_finding_text(s, x);
	w.begin_object("message");
	w.string("text", text);
	w.end_object();
}

} // namespace

void write_sarif(FILE *f, const check_run &run)
{
	json_writer w(f);
	w.begin_object();
	w.string("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
	w.string("version", "2.1.0");
	w.begin_array("runs");
	w.begin_object();
	w.begin_object("tool");
	w.begin_object("driver");
	w.string("name", "vostrel check");
	w.string("version", version_text);
	w.begin_array("rules");
	// Lists every rule, also those that the run excludes or its profile lacks: ruleIndex below is
	// a position in this array, and a skipped row would shift those after it.
	for (const rule &r : rules) {
		w.begin_object();
		w.string("id", r.id);
		w.begin_object("shortDescription");
		w.string("text", r.summary);
		w.end_object();
		w.begin_object("defaultConfiguration");
		w.string("level", level_name(r.lvl));
		w.end_object();
		w.end_object();
	}
	w.end_array();
	w.end_object();
	w.end_object();
	// Columns count characters, not UTF-16 units, so a viewer must be told or it would mark the
	// wrong place after some characters.
	w.string("columnKind", "unicodeCodePoints");
	w.begin_array("results");
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		w.begin_object();
		w.string("ruleId", rule_of(x.rule).id);
		w.integer("ruleIndex", static_cast<int64_t>(x.rule));
		w.string("level", level_name(x.lvl()));
		sarif_message(w, x);
		w.begin_array("locations");
		w.begin_object();
		w.begin_object("physicalLocation");
		w.begin_object("artifactLocation");
		uri_member(w, "uri", run.files[x.file]);
		w.end_object();
		if (x.at.line)
			sarif_region(w, x.at);
		w.end_object();
		// Tests the path itself, not has_path: a finding at the top level has a position but no
		// name to give, and "(top level)" is no JSON path.
		if (x.path[0]) {
			char path[1100];
			sink s = sink::into(path, sizeof(path));
			put_finding_path(s, x);
			w.begin_array("logicalLocations");
			w.begin_object();
			w.string("fullyQualifiedName", path);
			w.end_object();
			w.end_array();
		}
		w.end_object();
		w.end_array();
		if (x.fix_text) {
			w.begin_array("fixes");
			w.begin_object();
			w.begin_object("description");
			w.string("text", x.fix_what);
			w.end_object();
			w.begin_array("artifactChanges");
			w.begin_object();
			w.begin_object("artifactLocation");
			uri_member(w, "uri", run.files[x.file]);
			w.end_object();
			w.begin_array("replacements");
			w.begin_object();
			// Replaces exactly the finding's span with the text below. Both ends are known here,
			// because add_finding stores no fix without an end and a collapsed run has lost its
			// own.
			w.begin_object("deletedRegion");
			w.integer("startLine", static_cast<int64_t>(x.at.line));
			w.integer("startColumn", static_cast<int64_t>(x.at.column));
			w.integer("endLine", static_cast<int64_t>(x.at.end_line));
			w.integer("endColumn", static_cast<int64_t>(x.at.end_column));
			w.end_object();
			w.begin_object("insertedContent");
			w.string("text", x.fix_text);
			w.end_object();
			w.end_object();
			w.end_array();
			w.end_object();
			w.end_array();
			w.end_object();
			w.end_array();
		}
		w.end_object();
	}
	w.end_array();
	w.end_object();
	w.end_array();
	w.end_object();
	// The writer was created in this function, so it is also finished here, unlike in write_json.
	w.finish();
}

namespace {

// Text in a workflow command: %, CR and LF escaped, and in a property also
// ":" and ",".
void put_command_text(sink &s, const char *text, bool property)
{
	for (const char *p = text; *p; p++) {
		switch (*p) {
		// Escaped so that a "%0A" standing in the text itself is not read back as a line break.
		// The text is passed over once, so the escapes written here are not escaped again.
		case '%': s.put("%25"); break;
		case '\r': s.put("%0D"); break;
		case '\n': s.put("%0A"); break;
		// A colon and a comma separate the parts of a command's properties: "a,b:1" as a file name
		// becomes "a%2Cb%3A1". In the message after the "::" they are plain text.
		case ':':
			if (property)
				s.put("%3A");
			else
				s.putc(':');
			break;
		case ',':
			if (property)
				s.put("%2C");
			else
				s.putc(',');
			break;
		default: s.putc(*p);
		}
	}
}

} // namespace

void write_github(FILE *f, const check_run &run)
{
	sink s = sink::to(f);
	for (std::size_t i = 0; i < run.count; i++) {
		const finding &x = run.items[i];
		const level lvl = x.lvl();
		// GitHub's command for the lowest level is "notice", so level_name, which says "note",
		// does not serve here.
		s.printf("::%s file=", lvl == level::error ? "error" : lvl == level::warning ? "warning" : "notice");
		put_command_text(s, run.files[x.file], true);
		if (x.at.line) {
			s.printf(",line=%lu,col=%lu", x.at.line, x.at.column);
			if (x.at.end_line)
				s.printf(",endLine=%lu,endColumn=%lu", x.at.end_line, x.at.end_column);
		}
		s.put(",title=");
		put_command_text(s, rule_of(x.rule).id, true);
		s.put("::");
		char text[1900];
		// The text is put together in a buffer first, since put_finding_text does no escaping and
		// its output must pass through put_command_text as a whole.
		sink m = sink::into(text, sizeof(text));
		put_finding_text(m, x);
		put_command_text(s, text, false);
		// A command ends with its line, which is why line breaks inside the message had to be
		// escaped.
		s.putc('\n');
	}
}

} // namespace tool
