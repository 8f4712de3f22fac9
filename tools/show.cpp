// SPDX-License-Identifier: ISC
// `vostrel show`: the document view of the board description, as aligned
// text or as one JSON document, both from one walk of the view.

#include <cstdlib>
#include <cstring>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "help_text.h"
#include "json_out.h"
#include "output.h"
#include "view_text.h"
#include "internal.h"

namespace tool {

namespace {

constexpr flag_option show_flags[] = {{"--json", OPT_JSON}};

int run_show(const parsed_args &p)
{
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	const view_walk walk = [](const void *v, const vostrel::record_emitter &to) {
		vostrel::walk_view(*static_cast<const vostrel::board_view *>(v), to);
	};
	if (!print_view(walk, &view.v, p.opt[OPT_JSON]))
		return fail(EXIT_UNAVAILABLE, "out of memory printing the board description");
	return EXIT_YES;
}

// The help, coded (help_text.h).
constexpr char show_help_text[] =
	"\nPrints the board description: model, bridge, release version, networks\n"
	"with their ports, switches with their ports, roles and attributes, modems\n"
	"with their roles, the hardware features, the serial devices with the\n"
	"settings they support, and OpenWrt's sections (network devices, LEDs,\n"
	"system, DSL, rssimon, GPIO switches, Wi-Fi, PoE, credentials with their\n"
	"secrets hidden), then any other member of the file. \"-\" marks what the\n"
	"file does not have. A board that programs using the record cannot use\n"
	"(no \"hwinfo\") is shown too, with a note that says so.\n"
	"\n  --json  one JSON document of the same content, for scripts\n";
constexpr auto show_help = code_help<coded_help_size(show_help_text)>(show_help_text);

} // namespace

const command show_command = {
	"show",
	"show [--json]",
	show_help.text,
	run_show,
	show_flags,
	1,
	0,
};

} // namespace tool
