// SPDX-License-Identifier: ISC
// `vostrel feature NAME`: whether the board has a hardware feature, as an
// exit status for shell scripts.

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "help_text.h"
#include "output.h"
#include "internal.h"
#include "nearest.h"

namespace tool {

namespace {

// The names of the record's flags, for the lookups and the help: the
// library's key list of "hwinfo".
const char *flag_name(std::size_t i)
{
	return vostrel::hwinfo_policy[i].name;
}

// For a name that is none of the flags and not in the file's "hwinfo" at
// all: the flag it is near, as a hint on err. A name near no flag may well
// be a board's own flag that this board lacks, and gets no hint.
void hint_nearest(const blob_attr *hwinfo, const char *name)
{
	if (is_known(name, vostrel::hwinfo_flag_count, flag_name) || sound_member(hwinfo, name, 0))
		return;
	const char *near = nearest(name, vostrel::hwinfo_flag_count, flag_name);
	if (!near)
		return;
	const quoted_text<96> shown(name);
	fail(0, "%s is no feature flag and not in hwinfo; did you mean \"%s\"?", shown.text, near);
}

constexpr flag_option feature_flags[] = {
	{"-v", OPT_VERBOSE}, {"--verbose", OPT_VERBOSE}, {"-q", OPT_QUIET}, {"--quiet", OPT_QUIET}};

int run_feature(const parsed_args &p)
{
	if (p.count == 0)
		return usage_error(feature_command, "feature: no NAME");

	// From the document view, without building the record for one flag:
	// a board without "hwinfo" has no feature set.
	const char *name = p.args[0];
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	const blob_attr *doc = view.v.doc;
	const blob_attr *hwinfo = sound_member(doc, vostrel::top_policy[vostrel::TOP_HWINFO].name, 0);
	const bool yes = vostrel::hwinfo_table_true(hwinfo, name);
	if (p.opt[OPT_VERBOSE]) {
		sink s = sink::to(out);
		put_escaped(s, name, false);
		s.put(yes ? ": yes\n" : ": no\n");
	}
	if (!yes && !p.opt[OPT_QUIET])
		hint_nearest(hwinfo, name);
	return yes ? EXIT_YES : EXIT_NO;
}

// The flags of the record, from its table, wrapped under a heading.
void print_flags(FILE *to)
{
	std::fprintf(to, "\nThe %zu flags of the record:\n ", vostrel::hwinfo_flag_count);
	std::size_t column = 1;
	for (std::size_t i = 0; i < vostrel::hwinfo_flag_count; i++) {
		const char *name = flag_name(i);
		const std::size_t len = std::strlen(name);
		if (column + 1 + len > 78) {
			std::fputs("\n ", to);
			column = 1;
		}
		std::fprintf(to, " %s", name);
		column += 1 + len;
	}
	std::fputc('\n', to);
}

// The help, coded (help_text.h).
constexpr char feature_help_text[] =
	"\nExit status 0 when the \"hwinfo\" object of the board description has the\n"
	"boolean member NAME set to true, 1 when it is false or missing, 3 when no\n"
	"board description can be read. Any boolean member counts, not only the\n"
	"flags of the record (below). A NAME that is none of those flags and not in\n"
	"the file's hwinfo, but near a flag, gets a hint on stderr. Prints nothing\n"
	"else unless asked:\n"
	"\n  -v, --verbose  print \"NAME: yes\" or \"NAME: no\"\n"
	"  -q, --quiet    no hint\n"
	"\nexample: if vostrel feature usb; then ...; fi\n";
constexpr auto feature_help = code_help<coded_help_size(feature_help_text)>(feature_help_text);

} // namespace

const command feature_command = {
	"feature",
	"feature [-v] [-q] NAME",
	feature_help.text,
	run_feature,
	feature_flags,
	std::size(feature_flags),
	1,
	print_flags,
};

} // namespace tool
