// `vostrel modem default | id ID | num N`: one modem entry, found by the
// library's lookups.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "cli.h"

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

int run_modem(int argc, char **argv)
{
	bool json = false;
	const flag_option flags[] = {{"--json", &json}};
	const parsed_args p = parse_args(modem_command, argc, argv, flags, 1, 1, 2);
	if (p.result != parsed_args::ok)
		return early_status(p);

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

	if (json) {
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
	"modem default | id ID | num N [--json]",
	"\nPrints one modem of the board as the library's lookups find it:\n"
	"  default  the only modem, or else the first built-in primary one\n"
	"  id ID    the first modem whose \"id\" is exactly ID\n"
	"  num N    the first modem whose \"num\" reads as the number N\n"
	"Exit status 1 when no modem matches, 3 when no board description can be\n"
	"read.\n"
	"\n  --json  one JSON object, for scripts\n",
	run_modem,
};

} // namespace tool
