// `vostrel raw [SECTION]`: the raw view, vostrel_get, as pretty-printed JSON.

#include <cstdlib>

#include "cli.h"

namespace tool {

namespace {

int run_raw(int argc, char **argv)
{
	const parsed_args p = parse_args(raw_command, argc, argv, nullptr, 0, 0, 1);
	if (p.result != parsed_args::ok)
		return p.result == parsed_args::help ? EXIT_YES : EXIT_USAGE;
	const char *section = p.count ? p.args[0] : nullptr;

	blob_attr *blob = nullptr;
	const int status = vostrel_get(section, &blob);
	if (status == 0 && blob) {
		json_writer w(out);
		write_blob(w, nullptr, blob);
		w.finish();
		std::free(blob);
		return EXIT_YES;
	}
	std::free(blob);
	if (status == 3 && section) {
		if (given_file)
			return fail(EXIT_NO, "%s has no top-level member \"%s\"", given_file,
				    section);
		return fail(EXIT_NO, "neither %s nor %s has a top-level member \"%s\"",
			    vostrel::paths.primary ? vostrel::paths.primary : "-",
			    vostrel::paths.fallback ? vostrel::paths.fallback : "-", section);
	}
	return board_unavailable(status);
}

} // namespace

const command raw_command = {
	"raw",
	"raw [SECTION]",
	"\nPrints the board description as the library reads it (vostrel_get), as\n"
	"pretty-printed JSON: the whole document, or the object holding the first\n"
	"top-level member named SECTION. Exit status 1 when there is no such member.\n",
	run_raw,
};

} // namespace tool
