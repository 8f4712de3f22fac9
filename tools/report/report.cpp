// SPDX-License-Identifier: ISC
// The findings of `vostrel check` as the command reports them: collected
// from the linter's sink, ordered, and written in every format.

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "report.h"

namespace tool {

// --- Collecting.

report::~report()
{
	for (std::size_t i = 0; i < count; i++)
		std::free(items[i].path); // with the other texts, in one block
	std::free(items);
}

namespace {

void take_file(void *context, int file, const char *name)
{
	auto &r = *static_cast<report *>(context);
	if (file == r.file_count && file < static_cast<int>(sizeof(r.files) / sizeof(r.files[0])))
		r.files[r.file_count++] = name;
}

// A finding the report has no memory for is left out; the run's status,
// which the linter counts, still says it was there.
void take_finding(void *context, const finding &f)
{
	auto &r = *static_cast<report *>(context);
	if (f.file >= r.file_count)
		return;
	if (r.count == r.capacity) {
		const std::size_t capacity = r.capacity ? r.capacity * 2 : 64;
		auto *items = static_cast<reported *>(std::realloc(r.items, capacity * sizeof(reported)));
		if (!items)
			return;
		r.items = items;
		r.capacity = capacity;
	}
	char *copies[4]; // path, message, the fix's description and text
	if (!copy_texts(f, copies))
		return;
	r.items[r.count] = reported{f.rule,    f.lvl,	  f.file,    f.at,     r.count,
				    f.count,   copies[0], copies[1], copies[3], copies[2]};
	r.count++;
}

int compare_findings(const void *a, const void *b)
{
	const auto &x = *static_cast<const reported *>(a);
	const auto &y = *static_cast<const reported *>(b);
	if (x.file != y.file)
		return x.file < y.file ? -1 : 1;
	if (x.at.line != y.at.line)
		return x.at.line < y.at.line ? -1 : 1;
	if (x.at.column != y.at.column)
		return x.at.column < y.at.column ? -1 : 1;
	return x.seq < y.seq ? -1 : x.seq > y.seq ? 1 : 0;
}

} // namespace

finding_sink report::sink()
{
	return finding_sink{take_file, take_finding, this};
}

void report::sort()
{
	if (count > 1)
		std::qsort(items, count, sizeof(reported), compare_findings);
}

void list_rules(FILE *f)
{
	for (const rule &r : rules)
		std::fprintf(f, "%-22s %-8s %-8s %s\n", r.id(), level_name(r.lvl), profiles_name(r.profiles),
			     r.summary());
}

// --- Output.

namespace {

// The path of a finding; the document as a whole is "(top level)".
void put_finding_path(sink &s, const reported &f)
{
	s.put(f.path[0] ? f.path : "(top level)");
}

bool has_path(const reported &f)
{
	return f.path[0] || f.at.line;
}

// The finding's text as the formats show it: its path (with the number of
// entries a run of them covers) and its message.
void put_finding_text(sink &s, const reported &x)
{
	if (has_path(x)) {
		put_finding_path(s, x);
		if (x.count > 1)
			s.printf(" (%zu entries)", x.count);
		s.put(": ");
	}
	s.put(x.message);
}

} // namespace

void write_text(FILE *f, const report &run)
{
	std::size_t counts[3] = {0, 0, 0};
	sink s = sink::to(f);
	for (std::size_t i = 0; i < run.count; i++) {
		const reported &x = run.items[i];
		counts[static_cast<int>(x.lvl)]++;
		s.put(run.files[x.file]);
		if (x.at.line)
			s.printf(":%lu:%lu", x.at.line, x.at.column);
		s.printf(": %s: ", level_name(x.lvl));
		put_finding_text(s, x);
		s.printf(" [%s]\n", rule_of(x.rule).id());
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
	const char *sep = ": ";
	for (int l = 0; l < 3; l++) {
		if (!counts[l])
			continue;
		s.printf("%s%zu %s%s", sep, counts[l], level_name(static_cast<level>(l)),
			 counts[l] != 1 ? "s" : "");
		sep = ", ";
	}
	s.putc('\n');
}

void write_json(json_writer &w, const report &run)
{
	w.begin_array();
	for (std::size_t i = 0; i < run.count; i++) {
		const reported &x = run.items[i];
		w.begin_object();
		w.string("file", run.files[x.file]);
		if (x.at.line) {
			w.integer("line", static_cast<int64_t>(x.at.line));
			w.integer("column", static_cast<int64_t>(x.at.column));
		}
		if (x.at.end_line) {
			w.integer("end_line", static_cast<int64_t>(x.at.end_line));
			w.integer("end_column", static_cast<int64_t>(x.at.end_column));
		}
		w.string("level", level_name(x.lvl));
		w.string("rule", rule_of(x.rule).id());
		char path[1100];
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

// The texts the formats percent-encode bytes of (as %XX): a URI, where
// every byte but unreserved ones and "/" is; and GitHub's workflow
// commands, where "%", CR and LF are, and in a property also ":" and ",".
enum class encoded { uri, command, property };

bool needs_percent(unsigned char c, encoded in)
{
	switch (in) {
	case encoded::uri:
		return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
			 c == '-' || c == '.' || c == '_' || c == '~' || c == '/');
	case encoded::property:
		if (c == ':' || c == ',')
			return true;
		[[fallthrough]];
	default:
		return c == '%' || c == '\r' || c == '\n';
	}
}

void put_percent_encoded(sink &s, const char *text, encoded in)
{
	for (const char *p = text; *p; p++) {
		const unsigned char c = static_cast<unsigned char>(*p);
		if (needs_percent(c, in))
			s.printf("%%%02X", c);
		else
			s.putc(*p);
	}
}

// A file name as a URI reference: relative names stay relative, absolute
// ones become file:// URIs.
void put_uri(sink &s, const char *name)
{
	if (name[0] == '/')
		s.put("file://");
	put_percent_encoded(s, name, encoded::uri);
}

// A region of the file: its start, and its end when it has one (whole:
// whatever it holds).
void put_region(json_writer &w, const char *name, const span &at, bool whole = false)
{
	w.begin_object(name);
	w.integer("startLine", static_cast<int64_t>(at.line));
	w.integer("startColumn", static_cast<int64_t>(at.column));
	if (whole || at.end_line) {
		w.integer("endLine", static_cast<int64_t>(at.end_line));
		w.integer("endColumn", static_cast<int64_t>(at.end_column));
	}
	w.end_object();
}

// {"artifactLocation": {"uri": URI}} of a file.
void artifact_location(json_writer &w, const char *file)
{
	char uri[4200];
	sink s = sink::into(uri, sizeof(uri));
	put_uri(s, file);
	w.begin_object("artifactLocation");
	w.string("uri", uri);
	w.end_object();
}

// {name: {member: text}}: SARIF's messages and descriptions.
void text_object(json_writer &w, const char *name, const char *member, const char *text)
{
	w.begin_object(name);
	w.string(member, text);
	w.end_object();
}

// An array of one object, [{...}], opened and closed.
void open_one(json_writer &w, const char *name)
{
	w.begin_array(name);
	w.begin_object();
}

void close_one(json_writer &w)
{
	w.end_object();
	w.end_array();
}

} // namespace

void write_sarif(FILE *f, const report &run, const char *version)
{
	json_writer w(f);
	w.begin_object();
	w.string("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
	w.string("version", "2.1.0");
	open_one(w, "runs");
	w.begin_object("tool");
	w.begin_object("driver");
	w.string("name", "vostrel check");
	w.string("version", version);
	w.begin_array("rules");
	for (const rule &r : rules) {
		w.begin_object();
		w.string("id", r.id());
		text_object(w, "shortDescription", "text", r.summary());
		text_object(w, "defaultConfiguration", "level", level_name(r.lvl));
		w.end_object();
	}
	w.end_array();
	w.end_object();
	w.end_object();
	w.string("columnKind", "unicodeCodePoints");
	w.begin_array("results");
	for (std::size_t i = 0; i < run.count; i++) {
		const reported &x = run.items[i];
		w.begin_object();
		w.string("ruleId", rule_of(x.rule).id());
		w.integer("ruleIndex", static_cast<int64_t>(x.rule));
		w.string("level", level_name(x.lvl));
		char text[1900];
		sink s = sink::into(text, sizeof(text));
		put_finding_text(s, x);
		text_object(w, "message", "text", text);
		open_one(w, "locations");
		w.begin_object("physicalLocation");
		artifact_location(w, run.files[x.file]);
		if (x.at.line)
			put_region(w, "region", x.at);
		w.end_object();
		if (x.path[0]) {
			char path[1100];
			sink p = sink::into(path, sizeof(path));
			put_finding_path(p, x);
			open_one(w, "logicalLocations");
			w.string("fullyQualifiedName", path);
			close_one(w);
		}
		close_one(w);
		if (x.fix_text) {
			open_one(w, "fixes");
			text_object(w, "description", "text", x.fix_what);
			open_one(w, "artifactChanges");
			artifact_location(w, run.files[x.file]);
			open_one(w, "replacements");
			put_region(w, "deletedRegion", x.at, true);
			text_object(w, "insertedContent", "text", x.fix_text);
			close_one(w);
			close_one(w);
			close_one(w);
		}
		w.end_object();
	}
	w.end_array();
	close_one(w);
	w.end_object();
	w.finish();
}

void write_github(FILE *f, const report &run)
{
	sink s = sink::to(f);
	for (std::size_t i = 0; i < run.count; i++) {
		const reported &x = run.items[i];
		const level lvl = x.lvl;
		s.printf("::%s file=", lvl == level::error ? "error" : lvl == level::warning ? "warning" : "notice");
		put_percent_encoded(s, run.files[x.file], encoded::property);
		if (x.at.line) {
			s.printf(",line=%lu,col=%lu", x.at.line, x.at.column);
			if (x.at.end_line)
				s.printf(",endLine=%lu,endColumn=%lu", x.at.end_line, x.at.end_column);
		}
		s.put(",title=");
		put_percent_encoded(s, rule_of(x.rule).id(), encoded::property);
		s.put("::");
		char text[1900];
		sink m = sink::into(text, sizeof(text));
		put_finding_text(m, x);
		put_percent_encoded(s, text, encoded::command);
		s.putc('\n');
	}
}

} // namespace tool

namespace tool {

int check_json(FILE *f, const char *const *paths, int count, const check_options &opt)
{
	lint_file files[64];
	const int n = count < 64 ? count : 64;
	for (int i = 0; i < n; i++)
		files[i] = lint_file{paths[i], paths[i]};
	report r;
	const int status = lint(files, n, opt, r.sink());
	r.sort();
	json_writer w(f);
	write_json(w, r);
	w.finish();
	return status;
}

} // namespace tool
