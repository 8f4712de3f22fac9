// SPDX-License-Identifier: ISC
// `vostrel modem default | id ID | num N`: one modem entry, found by the
// library's lookups.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli.h"
#include "help_text.h"
#include "nearest.h"
#include "packed_names.h"
#include "view_tables.h"
#include "view_text.h"

namespace tool {

namespace {

// A whole decimal int, or false.
bool parse_int(const char *text, int *value)
{
	// strtol leaves end at the first character it did not use, which is how leftover text is
	// noticed. Leading blanks and a sign are accepted.
	char *end = nullptr;
	// strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise reject
	// a good number.
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	// An empty text leaves end at text, and "12x" leaves it at the x. Where long is wider than
	// int, 3000000000 passes strtol and is stopped by the INT_MAX test.
	if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
		return false;
	*value = static_cast<int>(v);
	return true;
}

// The names of the modem object's members, i < modem_field_count: its
// rows, then the object that holds the members no row takes.
constexpr std::size_t modem_field_count = vostrel::view_modem.count + 1;

// The last index, equal to view_modem.count, is past the rows and so gives others_name().
constexpr auto modem_field_at = [](std::size_t i) {
	return i < vostrel::view_modem.count ? vostrel::view_modem.row(i).shown()
					       : vostrel::view_modem.others_name();
};
// The names are walked twice, first to size the array and then to fill it, so both calls need the
// same count and function.
constexpr auto modem_fields =
	pack_names<packed_size(modem_field_count, modem_field_at)>(modem_field_count, modem_field_at);

const char *modem_field(std::size_t i)
{
	// Walks the packed names from the start, so i must stay below modem_field_count or it runs off
	// the array.
	return modem_fields.name(i);
}

// A name that is no member of the modem object: a usage error, with the
// nearest member's name.
int unknown_field(const char *name)
{
	const quoted_text<96> shown(name);
	// "nmu" is one swap from "num", within the single edit allowed for names of up to five bytes.
	// NULL means nothing was near enough to suggest.
	const char *near = nearest(name, modem_field_count, modem_field);
	if (near)
		return usage_error(modem_command, "no modem field %s; did you mean \"%s\"?",
				   shown.text, near);
	return usage_error(modem_command, "no modem field %s (the names of modem --json)",
			   shown.text);
}

constexpr flag_option modem_flags[] = {{"--json", OPT_JSON}, {"--field", OPT_FIELD, true}};

// Arguments are checked in full before the board is loaded, so a usage error is reported as one
// even when no board can be read.
int run_modem(const parsed_args &p)
{
	const bool json = p.opt[OPT_JSON];
	const char *field_name = p.opt[OPT_FIELD];
	if (p.count == 0)
		return usage_error(modem_command, "modem: say default, id ID or num N");
	if (json && field_name)
		return usage_error(modem_command, "--json and --field do not go together");
	// Rejecting unknown names here lets a later "not printed" result mean only that this modem
	// lacks the field.
	if (field_name && !is_known(field_name, modem_field_count, modem_field))
		return unknown_field(field_name);

	const char *how = p.args[0];
	const char *id = nullptr;
	bool by_num = false;
	int num = 0;
	if (std::strcmp(how, "default") == 0) {
		// A count of zero was refused above, so any count but 1 means args[1] exists.
		if (p.count != 1)
			return usage_error(modem_command, "unexpected argument '%s'", p.args[1]);
	} else if (std::strcmp(how, "id") == 0) {
		if (p.count != 2)
			return usage_error(modem_command, "missing ID");
		id = p.args[1];
	} else if (std::strcmp(how, "num") == 0) {
		if (p.count != 2)
			return usage_error(modem_command, "missing N");
		if (!parse_int(p.args[1], &num))
			return usage_error(modem_command, "N must be a whole number: '%s'",
					   p.args[1]);
		// A separate flag is needed because 0 is itself a number that can be asked for.
		by_num = true;
	} else {
		return usage_error(modem_command, "unknown lookup '%s'", how);
	}
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	const blob_attr *doc = view.v.doc;
	// One call serves the three lookups: default leaves id NULL and by_num false, id sets only id,
	// and num sets by_num with num.
	const int index = vostrel::view_find_modem(doc, id, by_num, num);
	if (index < 0) {
		if (vostrel::view_modem_count(doc) == 0)
			return fail(EXIT_NO, "this board has no modems");
		char what[96];
		sink s = sink::into(what, sizeof(what));
		// Two arguments can only be id or num here, since default insists on one. "id wan" ends
		// as: no modem with id "wan".
		if (p.count == 2) {
			s.printf("with %s ", how);
			put_escaped(s, p.args[1], true);
		} else {
			s.put("marked as the default");
		}
		return fail(EXIT_NO, "no modem %s", what);
	}
	if (field_name) {
		// A field the modem does not have prints nothing: status 1.
		text_tree tree;
		// The whole modem is walked into the tree, then the one member is picked from it.
		vostrel::walk_view_modem(doc, index, tree.emitter());
		const int shown = tree.print_member(out, field_name);
		if (shown < 0)
			return fail(EXIT_UNAVAILABLE, "out of memory printing the modem");
		return shown ? EXIT_YES : EXIT_NO;
	}
	// The walk gets a single untyped pointer, so the document and index travel together in this
	// local, which has to live until print_view returns.
	struct found {
		const blob_attr *doc;
		int index;
	} modem{doc, index};
	const view_walk walk = [](const void *m, const vostrel::record_emitter &to) {
		const auto &f = *static_cast<const found *>(m);
		vostrel::walk_view_modem(f.doc, f.index, to);
	};
	if (!print_view(walk, &modem, json))
		return fail(EXIT_UNAVAILABLE, "out of memory printing the modem");
	return EXIT_YES;
}

// The help, coded (help_text.h).
constexpr char modem_help_text[] =
	"\nPrints one modem of the board as the library's lookups find it:\n"
	"  default  the only modem, or else the first built-in primary one\n"
	"  id ID    the first modem whose \"id\" is exactly ID\n"
	"  num N    the first modem whose \"num\" reads as the number N\n"
	"Exit status 1 when no modem matches, 3 when no board description can be\n"
	"read.\n"
	"\n  --json        one JSON object, for scripts\n"
	"  --field NAME  one field of it, by its name in the JSON (id, num,\n"
	"                boudrate, role, ...), as a bare value; a field the\n"
	"                modem does not have prints nothing (exit status 1)\n";
constexpr auto modem_help = code_help<coded_help_size(modem_help_text)>(modem_help_text);

} // namespace

const command modem_command = {
	"modem",
	"modem default | id ID | num N [--json | --field NAME]",
	modem_help.text,
	run_modem,
	modem_flags,
	std::size(modem_flags),
	2,
};

} // namespace tool
