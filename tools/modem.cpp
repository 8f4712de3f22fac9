// `vostrel modem default | id ID | num N`: one modem entry, found by the
// library's lookups.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli.h"
#include "nearest.h"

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

void put_bare(FILE *f, const char *text)
{
	std::fputs(is_string_defined(text) ? text : "", f);
}

void put_flag(FILE *f, bool value)
{
	std::fputs(value ? "true" : "false", f);
}

// The fields --field prints, by the names of modem --json, each as a bare
// value: texts as they are, numbers in decimal, flags as true or false,
// service_modes as compact JSON (null when there is none).
struct modem_field {
	const char *name;
	void (*put)(FILE *f, const vostrel_modem &m);
};

constexpr modem_field modem_fields[] = {
	{"id", [](FILE *f, const vostrel_modem &m) { put_bare(f, m.id); }},
	{"vendor", [](FILE *f, const vostrel_modem &m) { put_bare(f, m.vendor); }},
	{"product", [](FILE *f, const vostrel_modem &m) { put_bare(f, m.product); }},
	{"type", [](FILE *f, const vostrel_modem &m) { put_bare(f, m.type); }},
	{"desc", [](FILE *f, const vostrel_modem &m) { put_bare(f, m.desc); }},
	{"num", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.num)); }},
	{"builtin", [](FILE *f, const vostrel_modem &m) { put_flag(f, m.builtin); }},
	{"primary", [](FILE *f, const vostrel_modem &m) { put_flag(f, m.primary); }},
	{"simcount", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%u", static_cast<unsigned>(m.simcount)); }},
	{"gps", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.gps)); }},
	{"gps_out", [](FILE *f, const vostrel_modem &m) { put_flag(f, m.gps_out); }},
	{"stop_bits", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.stop_bits)); }},
	{"boudrate", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.baudrate)); }},
	{"control", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.control)); }},
	{"modem_type", [](FILE *f, const vostrel_modem &m) { std::fprintf(f, "%d", static_cast<int>(m.modem_type)); }},
	{"role", [](FILE *f, const vostrel_modem &m) { std::fputs(vostrel_modem_type_itoa(m.modem_type), f); }},
	{"service_modes", [](FILE *f, const vostrel_modem &m) {
		 json_writer w(f, false);
		 write_blob(w, nullptr, m.service_modes);
	 }},
};

const modem_field *find_field(const char *name)
{
	for (const modem_field &field : modem_fields)
		if (std::strcmp(field.name, name) == 0)
			return &field;
	return nullptr;
}

int unknown_field(const char *name)
{
	const quoted_text<96> shown(name);
	const char *near = nearest(name, std::size(modem_fields),
				   [](std::size_t i) { return modem_fields[i].name; });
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
	const parsed_args p = parse_args(modem_command, argc, argv, flags, std::size(flags), 1, 2);
	if (p.result != parsed_args::ok)
		return early_status(p);
	if (json && field_name)
		return usage_error(modem_command, "--json and --field do not go together");
	const modem_field *field = nullptr;
	if (field_name && !(field = find_field(field_name)))
		return unknown_field(field_name);

	const char *how = p.args[0];
	vostrel_modem m;
	std::memset(&m, 0, sizeof(m));
	int status;
	if (std::strcmp(how, "default") == 0) {
		if (p.count != 1)
			return usage_error(modem_command, "unexpected argument '%s'", p.args[1]);
		status = vostrel_get_default_modem(&m);
	} else if (std::strcmp(how, "id") == 0) {
		if (p.count != 2)
			return usage_error(modem_command, "missing ID");
		status = vostrel_get_modem_by_id(p.args[1], &m);
	} else if (std::strcmp(how, "num") == 0) {
		int num;
		if (p.count != 2)
			return usage_error(modem_command, "missing N");
		if (!parse_int(p.args[1], &num))
			return usage_error(modem_command, "N must be a whole number: '%s'",
					   p.args[1]);
		status = vostrel_get_modem_by_num(num, &m);
	} else {
		return usage_error(modem_command, "unknown lookup '%s'", how);
	}

	if (status == 1) {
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
	if (status != 0)
		return board_unavailable(status);

	if (field) {
		field->put(out, m);
		std::fputc('\n', out);
	} else if (json) {
		json_writer w(out);
		vostrel::walk_modem(m, json_emitter(w));
		w.finish();
	} else {
		text_modem(out, 0, -1, m);
	}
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
	"                boudrate, role, ...), as a bare value\n",
	run_modem,
};

} // namespace tool
