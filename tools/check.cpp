// SPDX-License-Identifier: ISC
// `vostrel check [FILE...]`: a linter for board descriptions. It reads a file
// as the library does (the same parse and blob conversion, through
// vostrel_get) and walks the blob with the library's own key lists
// (check_rules.cpp); it reads the file's text as well (scan.cpp), for the
// positions json-c does not keep and for what json-c accepts that strict
// JSON parsers reject. Each finding has a rule and the rule's level: an
// error where the library rejects the document or loses data, a warning
// where a value is ignored or probably wrong, a note for JSON that only
// json-c reads and for keys OpenWrt writes that the library does not read.
// This file is the driver: the files given, standard input, and the pair the
// library reads.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <sys/stat.h>

#include "check.h"
#include "read_file.h"

namespace tool {

namespace {

using namespace vostrel;

// --- One file.

struct scan_context {
	check_run *run;
	int file;
};

void report_scan(void *context, rule_id rule, const char *path, const span &at, const char *message)
{
	auto *ctx = static_cast<scan_context *>(context);
	add_finding(*ctx->run, rule, ctx->file, path, at, message);
}

// A UTF-8 byte order mark, which json-c does not read.
constexpr char byte_order_mark[] = "\xef\xbb\xbf";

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
	char *text = read_file(path, std::size_t{64} << 20, &len);
	position_index index;
	scan_context ctx{&run, file};
	scan_sink sink{report_scan, &ctx, 0, 0, 0, span{}};
	if (text)
		scan_json(text, len, index, sink);
	const bool bom = text && std::strncmp(text, byte_order_mark, 3) == 0;
	std::free(text);

	if (state == file_state::unreadable) {
		char message[700];
		span at{r.line, r.column, 0, 0};
		const char *path_text = "";
		rule_id rule = rule_id::invalid_json;
		switch (r.kind) {
		case refusal::syntax:
			if (bom && r.line == 1 && r.column == 1) {
				rule = rule_id::byte_order_mark;
				at = span{1, 1, 1, 2};
				std::snprintf(message, sizeof(message),
					      "the file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
					      "which json-c does not read: %s; save the file without it "
					      "(sed -i '1s/^\\xEF\\xBB\\xBF//' FILE removes it)",
					      unusable);
			} else {
				std::snprintf(message, sizeof(message), "is not valid JSON: %s: %s", r.detail, unusable);
			}
			break;
		case refusal::empty:
			rule = rule_id::empty_file;
			std::snprintf(message, sizeof(message), "the file is empty: %s", unusable);
			break;
		case refusal::not_object:
			rule = rule_id::top_not_object;
			std::snprintf(message, sizeof(message), "%s: %s", r.reason, unusable);
			break;
		case refusal::too_large:
			std::snprintf(message, sizeof(message),
				      "the document would take %llu bytes as a blob, more than the %llu a blob "
				      "can hold: %s",
				      r.blob_bytes, static_cast<unsigned long long>(blob_max_len), unusable);
			rule = rule_id::blob_too_large;
			index.find("", 0, &at);
			break;
		default: // long_key
			std::snprintf(message, sizeof(message),
				      "a key of %zu bytes, longer than the %zu bytes a blob name can hold: %s",
				      r.key_length, blob_max_name, unusable);
			rule = rule_id::key_too_long;
			path_text = r.key_path;
			if (sink.longest_key == r.key_length)
				at = span{sink.longest_line, sink.longest_column, 0, 0};
			break;
		}
		add_finding(run, rule, file, path_text, at, message);
	} else {
		check_document(run, file, &index, rejected,
			       sink.ended_early.line ? &sink.ended_early : nullptr, doc);
	}
	std::free(doc);
	return true;
}

void file_finding(check_run &run, const char *shown, rule_id rule, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
void file_finding(check_run &run, const char *shown, rule_id rule, const char *fmt, ...)
{
	char message[800];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(message, sizeof(message), fmt, ap);
	va_end(ap);
	add_finding(run, rule, add_file(run, shown), "", span{}, message);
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
	// Every name of standard input stands for the one copy of it.
	const bool is_stdin = path != arg;
	if (is_stdin && run.stdin_seen)
		return;
	run.stdin_seen = run.stdin_seen || is_stdin;
	static refusal r;
	if (!check_file(run, path, shown, false, given_rejected, "the library cannot read the file", r)) {
		file_finding(run, shown, rule_id::unreadable_file, "cannot be read: %s", r.reason);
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
		file_finding(run, primary, absent ? rule_id::absent_file : rule_id::unreadable_file, "%s: %s",
			     absent ? "absent" : pr.reason, unusable);
	}
	if (!check_file(run, fallback, fallback, true,
			"the library rejects the document and has no board description",
			"the library has no board description", fr)) {
		file_finding(run, fallback, rule_id::unreadable_file, "cannot be read: %s", fr.reason);
		if (!primary_read)
			run.status = EXIT_UNAVAILABLE;
	}
}

void run_checks(check_run &run, const char *const *files, int count)
{
	set_up_rules();
	if (count == 0)
		check_installed(run);
	for (int i = 0; i < count; i++)
		check_given(run, files[i]);
	finish_run(run);
}

// What --exclude gave, for run_check; the first name that is no rule.
std::uint64_t excluded_rules;
const char *unknown_rule;
std::size_t unknown_rule_len;

void take_exclude(const char *list)
{
	for (const char *p = list;;) {
		const char *end = std::strchr(p, ',');
		const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
		if (const rule *r = find_rule(p, len)) {
			excluded_rules |= std::uint64_t{1} << static_cast<unsigned>(r->which);
		} else if (!unknown_rule) {
			unknown_rule = p;
			unknown_rule_len = len;
		}
		if (!end)
			return;
		p = end + 1;
	}
}

struct format_name {
	const char *name;
	output_format format;
};

constexpr format_name formats[] = {{"text", output_format::text},
				   {"json", output_format::json},
				   {"sarif", output_format::sarif},
				   {"github", output_format::github}};

int run_check(int argc, char **argv)
{
	const char *format = "text";
	const char *profile_text = "library";
	const char *exclude = nullptr;
	bool strict = false, list = false;
	excluded_rules = 0;
	unknown_rule = nullptr;
	const flag_option flags[] = {{"--format", nullptr, &format},
				     {"--profile", nullptr, &profile_text},
				     {"--strict", &strict},
				     {"--exclude", nullptr, &exclude, take_exclude},
				     {"--list-rules", &list}};
	const parsed_args p = parse_args(check_command, argc, argv, flags, std::size(flags), 0, -1);
	if (p.result != parsed_args::ok)
		return early_status(p);
	const format_name *chosen = nullptr;
	for (const format_name &f : formats)
		if (std::strcmp(format, f.name) == 0)
			chosen = &f;
	if (!chosen)
		return usage_error(check_command, "unknown format '%s' (text, json, sarif or github)", format);
	profile chosen_profile;
	if (!find_profile(profile_text, &chosen_profile))
		return usage_error(check_command, "unknown profile '%s' (library or openwrt)", profile_text);
	if (unknown_rule)
		return usage_error(check_command, "unknown rule '%.*s' (vostrel check --list-rules lists them)",
				   static_cast<int>(unknown_rule_len), unknown_rule);
	// The list is text alone and about no file: a FILE or another format
	// beside it would be ignored without a word.
	if (list && (p.count || chosen->format != output_format::text))
		return usage_error(check_command, "--list-rules takes no FILE and prints text only");
	if (list) {
		list_rules(out);
		return EXIT_YES;
	}
	if (p.count && given_file)
		return usage_error(check_command, "give the files either as FILE or with --file");
	if (p.count > 64)
		return usage_error(check_command, "too many files (64 at most)");

	check_options opt;
	opt.strict = strict;
	opt.excluded = excluded_rules;
	opt.profile = chosen_profile;
	// --file names one file, which the arguments may not repeat; the path
	// was already resolved (standard input copied) by parse_args.
	const char *given[1] = {given_file};
	const char *const *files = p.count ? p.args : given_file ? given : nullptr;
	const int count = p.count ? p.count : given_file ? 1 : 0;
	if (chosen->format == output_format::json)
		return check_json(out, files, count, opt);
	check_run run;
	run.options = opt;
	run_checks(run, files, count);
	switch (chosen->format) {
	case output_format::sarif: write_sarif(out, run); break;
	case output_format::github: write_github(out, run); break;
	default: write_text(out, run); break;
	}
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
	"check [--profile library|openwrt] [--strict] [--exclude RULE[,RULE...]] "
	"[--format text|json|sarif|github] [FILE...]",
	"\nReads each board description FILE (- for standard input) as the library\n"
	"would, and reports what it would reject, lose or misread, each finding as\n"
	"  FILE:LINE:COLUMN: LEVEL: PATH: message [RULE]\n"
	"with the position in the file's text (columns count characters) and the\n"
	"JSON path. Levels:\n"
	"  error    the library rejects the document, or drops or empties data:\n"
	"           a missing or misspelt section, a key of another JSON type,\n"
	"           entries past a capacity, texts that are cut, a document too\n"
	"           large, data after the document\n"
	"  warning  a value is ignored or probably wrong: unknown keys, repeated\n"
	"           keys, list values the library does not know, bad MAC or IP\n"
	"           syntax, a role naming a port the switch lacks, clashing modems\n"
	"  note     JSON that json-c reads and strict parsers reject (comments,\n"
	"           commas before a closing bracket), and keys OpenWrt writes that\n"
	"           the library does not read\n"
	"Findings come in file order; a run of neighbouring entries with the same\n"
	"finding is one line (ports[64..299]). A summary line ends the text output.\n"
	"Without FILE it checks the files the library reads, and which one it uses.\n"
	"\n  --profile openwrt read the file as stock OpenWrt does: its generator's\n"
	"                    sections and keys, ports as strings, no section required\n"
	"                    (the default, library, reads it as the library does)\n"
	"  --strict          warnings fail the check too\n"
	"  --exclude RULES   leave out these rules (comma-separated; repeatable)\n"
	"  --list-rules      list every rule with its level and profile, and exit\n"
	"  --format json     the findings as one JSON array\n"
	"  --format sarif    a SARIF 2.1.0 log, for code scanning\n"
	"  --format github   one GitHub Actions workflow annotation a finding\n"
	"\nExit status 0 when nothing fails, 1 when there are errors (or, with\n"
	"--strict, warnings), 3 when a file cannot be read at all.\n",
	run_check,
};

} // namespace tool
