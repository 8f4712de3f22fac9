// SPDX-License-Identifier: ISC
// `vostrel check [FILE...]`: the command line of the linter (lint/), and the
// formats its findings are written in (report/).

#include <cstdint>
#include <cstring>
#include <iterator>

#include "cli.h"
#include "help_text.h"
#include "lint/lint.h"
#include "report/report.h"

namespace tool {

namespace {

// Turns the parsed arguments of `check` into one lint run and prints its report. take_exclude is
// called while the arguments are read and leaves the excluded rules, and the first unknown name,
// in variables that run_check reads afterwards; its first call, with NULL, clears them. run_check
// settles format, profile and rules before it resolves a FILE, so a usage error comes before any
// checking. It then hands the list of files to lint(), sorts the report and writes it in the
// chosen format. The command table at the end ties these functions to the options and the help.
enum class output_format { text, json, sarif, github };

// What --exclude gave, for run_check; the first name that is no rule.
std::uint64_t excluded_rules;
// Points into the --exclude argument itself, where the name may be followed by a comma and more
// names. It has no end of its own, so the length below goes with it.
const char *unknown_rule;
std::size_t unknown_rule_len;

// Each --exclude, and NULL before the first.
void take_exclude(const char *list)
{
	if (!list) {
		excluded_rules = 0;
		unknown_rule = nullptr;
		return;
	}
	for (const char *p = list;;) {
		const char *end = std::strchr(p, ',');
		const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
		if (const rule *r = find_rule(p, len)) {
			// One bit a rule, at the position of its rule_id, which leaves room for 64 rules.
			// "comment,trailing-comma" names rules 6 and 7 and adds 64 + 128. Naming a rule twice
			// changes nothing.
			excluded_rules |= std::uint64_t{1} << static_cast<unsigned>(r->which);
		} else if (!unknown_rule) {
			// This callback returns nothing, so the name is kept for run_check to report. An empty
			// name, as after a trailing comma, matches no rule and ends up here too.
			unknown_rule = p;
			unknown_rule_len = len;
		}
		if (!end)
			return;
		p = end + 1;
	}
}

struct format_name {
	char name[8];
	output_format format;
};

constexpr format_name formats[] = {{"text", output_format::text},
				   {"json", output_format::json},
				   {"sarif", output_format::sarif},
				   {"github", output_format::github}};

// The third value says that an option takes an argument, the fourth that each occurrence goes to
// take_exclude. Without the fourth, just the last --exclude would count.
constexpr flag_option check_flags[] = {{"--format", OPT_FORMAT, true},
				       {"--profile", OPT_PROFILE, true},
				       {"--strict", OPT_STRICT},
				       {"--exclude", OPT_EXCLUDE, true, true},
				       {"--list-rules", OPT_LIST_RULES}};

int run_check(const parsed_args &p)
{
	const char *format = p.opt[OPT_FORMAT] ? p.opt[OPT_FORMAT] : "text";
	const char *profile_text = p.opt[OPT_PROFILE] ? p.opt[OPT_PROFILE] : "library";
	const bool list = p.opt[OPT_LIST_RULES];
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
	// With this test and the next, files[] below holds either the one given file or at most 64
	// arguments, so its 64 places suffice.
	if (p.count && given_file)
		return usage_error(check_command, "give the files either as FILE or with --file");
	if (p.count > 64)
		return usage_error(check_command, "too many files (64 at most)");

	check_options opt;
	opt.strict = p.opt[OPT_STRICT];
	opt.excluded = excluded_rules;
	opt.profile = chosen_profile;
	// --file names one file, which the arguments may not repeat; the path
	// was already resolved (standard input copied) by parse_args.
	lint_file files[64];
	int count = 0;
	bool unavailable = false;
	if (given_file)
		files[count++] = lint_file{given_file, given_name};
	bool stdin_seen = false; // standard input is checked once
	for (int i = 0; i < p.count; i++) {
		const char *path, *shown;
		if (!resolve_file(p.args[i], &path, &shown)) {
			// One failed argument does not end the run: the other files are still checked and
			// reported, and the status tells of the failure at the end.
			unavailable = true;
			continue;
		}
		// Every name of standard input stands for the one copy of it.
		const bool is_stdin = path != p.args[i];
		// For "check - -" the second argument resolves to the same copy, and its findings would
		// otherwise be printed twice.
		if (is_stdin && stdin_seen)
			continue;
		stdin_seen = stdin_seen || is_stdin;
		files[count++] = lint_file{path, shown};
	}
	report r;
	// lint() with a count of 0 stands for the files the library itself reads, so it is called that
	// way when no file was named at all.
	int status = EXIT_YES;
	// No file left to check (each named one failed) is not the library's two.
	if (count || (!p.count && !given_file))
		status = lint(files, count, opt, r.sink());
	// Replaces whatever lint() returned, so a file that could not be had outweighs errors found in
	// the others.
	if (unavailable)
		status = EXIT_UNAVAILABLE;
	r.sort();
	switch (chosen->format) {
	case output_format::json: {
		json_writer w(out);
		write_json(w, r);
		w.finish();
		break;
	}
	case output_format::sarif: write_sarif(out, r, version_text); break;
	case output_format::github: write_github(out, r); break;
	default: write_text(out, r); break;
	}
	return status;
}

// The help, coded (help_text.h).
constexpr char check_help_text[] =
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
	"--strict, warnings), 3 when a file cannot be read at all.\n";
// The template argument is the size of the coded text, worked out from the same array at compile
// time, so an edit of the help needs no number changed.
constexpr auto check_help = code_help<coded_help_size(check_help_text)>(check_help_text);

} // namespace

// The -1 lets any number of FILE arguments through the parser; the limit of 64 is run_check's own.
// The nullptr says that the help adds nothing from tables.
const command check_command = {
	"check",
	"check [--profile library|openwrt] [--strict] [--exclude RULE[,RULE...]] "
	"[--format text|json|sarif|github] [FILE...]",
	check_help.text,
	run_check,
	check_flags,
	std::size(check_flags),
	-1,
	nullptr,
	take_exclude,
};

} // namespace tool
