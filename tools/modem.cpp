// SPDX-License-Identifier: ISC
// `vostrel modem default | id ID | num N`: one modem entry, found by the
// library's lookups.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli.h"
#include "nearest.h"
#include "view_tables.h"
#include "view_text.h"

namespace tool {

namespace {

// A whole decimal int, or false.
bool parse_int(const char *text, int *value)
{
	char *end = nullptr;
	errno = 0;
	const long v = std::strtol(text, &end, 10);
	if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
		return false;
	*value = static_cast<int>(v);
	return true;
}

// One member of the modem object that the record walker gives (the object
// of modem --json), picked by its name: a text or a number printed bare, a
// boolean as true or false, an object or an array as compact JSON.
struct field_pick {
	explicit field_pick(const char *name) : wanted(name) {}
	field_pick(const field_pick &) = delete; // json points into it
	field_pick &operator=(const field_pick &) = delete;

	const char *wanted;
	json_writer nested{out, false}; // the value picked, when it is no scalar
	vostrel::record_emitter json = json_emitter(nested);
	int depth = 0;	     // of the objects and arrays open in the walk
	bool inside = false; // within the object or array picked
	bool shown = false;  // the member was there, with a value

	// Whether the member named key, at this depth, is the one picked.
	bool picks(const char *key)
	{
		if (depth != 1 || !key)
			return false;
		const bool hit = std::strcmp(key, wanted) == 0;
		shown = shown || hit;
		return hit;
	}

	static field_pick &of(void *ctx) { return *static_cast<field_pick *>(ctx); }

	vostrel::record_emitter emitter()
	{
		return vostrel::record_emitter{
			this,
			[](void *ctx, const char *key, bool array) {
				field_pick &f = of(ctx);
				if (f.inside) {
					f.json.open(f.json.ctx, key, array);
				} else if (f.picks(key)) {
					f.inside = true;
					f.json.open(f.json.ctx, nullptr, array);
				}
				f.depth++;
			},
			[](void *ctx, bool array) {
				field_pick &f = of(ctx);
				f.depth--;
				if (!f.inside)
					return;
				f.json.close(f.json.ctx, array);
				if (f.depth == 1) {
					f.inside = false;
					std::fputc('\n', out);
				}
			},
			[](void *ctx, const char *key, const char *value, std::size_t len) {
				field_pick &f = of(ctx);
				if (f.inside)
					f.json.text(f.json.ctx, key, value, len);
				else if (f.picks(key))
					std::fprintf(out, "%.*s\n", static_cast<int>(len), value);
			},
			[](void *ctx, const char *key, long long value) {
				field_pick &f = of(ctx);
				if (f.inside)
					f.json.number(f.json.ctx, key, value);
				else if (f.picks(key))
					std::fprintf(out, "%lld\n", value);
			},
			[](void *ctx, const char *key, bool value) {
				field_pick &f = of(ctx);
				if (f.inside)
					f.json.boolean(f.json.ctx, key, value);
				else if (f.picks(key))
					std::fputs(value ? "true\n" : "false\n", out);
			},
			[](void *ctx, const char *key) {
				field_pick &f = of(ctx);
				if (f.inside)
					f.json.null(f.json.ctx, key);
				else if (f.picks(key))
					f.shown = false; // absent: nothing is printed
			},
			[](void *ctx, const char *key, double value) {
				field_pick &f = of(ctx);
				if (f.inside)
					f.json.real(f.json.ctx, key, value);
				else if (f.picks(key))
					std::fprintf(out, "%.17g\n", value);
			},
		};
	}
};

// The names of the modem object's members, i < modem_field_count: its
// rows, then the object that holds the members no row takes.
constexpr std::size_t modem_field_count = vostrel::view_modem.count + 1;

constexpr auto modem_fields = make_names<modem_field_count, 16>([](std::size_t i) {
	return i < vostrel::view_modem.count ? vostrel::view_modem.row(i).shown()
						       : vostrel::view_modem.others_name();
});

const char *modem_field(std::size_t i)
{
	return modem_fields.names[i];
}

// A name that is no member of the modem object: a usage error, with the
// nearest member's name.
int unknown_field(const char *name)
{
	const quoted_text<96> shown(name);
	const char *near = nearest(name, modem_field_count, modem_field);
	if (near)
		return usage_error(modem_command, "no modem field %s; did you mean \"%s\"?",
				   shown.text, near);
	return usage_error(modem_command, "no modem field %s (the names of modem --json)",
			   shown.text);
}

int run_modem(int argc, char **argv)
{
	bool json = false;
	const char *field_name = nullptr;
	const flag_option flags[] = {{"--json", &json}, {"--field", nullptr, &field_name}};
	const parsed_args p = parse_args(modem_command, argc, argv, flags, std::size(flags), 0, 2);
	if (p.result != parsed_args::ok)
		return early_status(p);
	if (p.count == 0)
		return usage_error(modem_command, "modem: say default, id ID or num N");
	if (json && field_name)
		return usage_error(modem_command, "--json and --field do not go together");
	if (field_name && !is_known(field_name, modem_field_count, modem_field))
		return unknown_field(field_name);

	const char *how = p.args[0];
	const char *id = nullptr;
	bool by_num = false;
	int num = 0;
	if (std::strcmp(how, "default") == 0) {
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
		by_num = true;
	} else {
		return usage_error(modem_command, "unknown lookup '%s'", how);
	}
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	const blob_attr *doc = view.v.doc;
	const int index = vostrel::view_find_modem(doc, id, by_num, num);
	if (index < 0) {
		if (vostrel::view_modem_count(doc) == 0)
			return fail(EXIT_NO, "this board has no modems");
		char what[96];
		sink s = sink::into(what, sizeof(what));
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
		field_pick pick(field_name);
		vostrel::walk_view_modem(doc, index, pick.emitter());
		return pick.shown ? EXIT_YES : EXIT_NO;
	}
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

} // namespace

const command modem_command = {
	"modem",
	"modem default | id ID | num N [--json | --field NAME]",
	"\nPrints one modem of the board as the library's lookups find it:\n"
	"  default  the only modem, or else the first built-in primary one\n"
	"  id ID    the first modem whose \"id\" is exactly ID\n"
	"  num N    the first modem whose \"num\" reads as the number N\n"
	"Exit status 1 when no modem matches, 3 when no board description can be\n"
	"read.\n"
	"\n  --json        one JSON object, for scripts\n"
	"  --field NAME  one field of it, by its name in the JSON (id, num,\n"
	"                boudrate, role, ...), as a bare value; a field the\n"
	"                modem does not have prints nothing (exit status 1)\n",
	run_modem,
};

} // namespace tool
