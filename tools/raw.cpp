// SPDX-License-Identifier: ISC
// `vostrel raw [--value] [SECTION]`: the raw view, vostrel_get, as
// pretty-printed JSON.

#include <cstdlib>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "help_text.h"
#include "json_out.h"
#include "output.h"
#include "internal.h"

namespace tool {

namespace {

// Whether the read found a JSON object in any file, whatever its members.
bool any_read(const vostrel::board_view &v)
{
	for (const vostrel::file_verdict &f : v.files)
		if (f.state == vostrel::file_verdict::accepted ||
		    f.kind == vostrel::refusal_kind::incomplete)
			return true;
	return false;
}

constexpr flag_option raw_flags[] = {{"--value", OPT_VALUE}};

int run_raw(const parsed_args &p)
{
	const bool value = p.opt[OPT_VALUE];
	const char *section = p.count ? p.args[0] : nullptr;
	if (value && !section)
		return usage_error(raw_command, "--value needs a SECTION");

	// One read gives the blob and, when there is none, the verdicts that
	// say why: a file rewritten meanwhile cannot be explained by another
	// version of it than the one refused.
	vostrel::board_view v;
	blob_attr *blob = nullptr;
	const int status = vostrel::get_judged(section, &blob, &v);
	if (status == 0 && blob) {
		// With --value, the one member of the result, without the object
		// around it.
		const blob_attr *shown = value ? nullptr : blob;
		if (value) {
			blob_attr *cur;
			size_t rem;
			blobmsg_for_each_attr(cur, blob, rem)
			{
				shown = cur;
				break;
			}
		}
		json_writer w(out);
		write_blob(w, nullptr, shown);
		w.finish();
		std::free(blob);
		return EXIT_YES;
	}
	std::free(blob);
	if (status == 2)
		return board_out_of_memory();
	// No such member in a file that can be read (1), or no file that can be
	// read at all (3): a script needs to tell the two apart.
	if (status == 3 && section && any_read(v)) {
		if (given_name)
			return fail(EXIT_NO, "%s has no top-level member \"%s\"", given_name, section);
		return fail(EXIT_NO, "neither %s nor %s has a top-level member \"%s\"",
			    vostrel::paths.primary ? vostrel::paths.primary : "-",
			    vostrel::paths.fallback ? vostrel::paths.fallback : "-", section);
	}
	return board_unavailable(v);
}

// The help, coded (help_text.h).
constexpr char raw_help_text[] =
	"\nPrints the board description as the library reads it (vostrel_get), as\n"
	"pretty-printed JSON: the whole document, or the object holding the first\n"
	"top-level member named SECTION.\n"
	"\n  --value  print the member's value alone, without the object around it\n"
	"\nExit status 1 when there is no such member, 3 when no board description\n"
	"can be read.\n";
constexpr auto raw_help = code_help<coded_help_size(raw_help_text)>(raw_help_text);

} // namespace

const command raw_command = {
	"raw",
	"raw [--value] [SECTION]",
	raw_help.text,
	run_raw,
	raw_flags,
	1,
	1,
};

} // namespace tool
