// `vostrel feature NAME`: whether the board has a hardware feature, as an
// exit status for shell scripts.

#include "cli.h"

namespace tool {

namespace {

int run_feature(int argc, char **argv)
{
	bool verbose = false;
	const flag_option flags[] = {{"-v", &verbose}, {"--verbose", &verbose}};
	const parsed_args p = parse_args(feature_command, argc, argv, flags, 2, 1, 1);
	if (p.result != parsed_args::ok)
		return early_status(p);

	const char *name = p.args[0];
	const int status = vostrel_get_hwinfo(name);
	if (status != 0 && status != 1)
		return board_unavailable(status);
	if (verbose) {
		sink s = sink::to(out);
		put_escaped(s, name, false);
		s.put(status == 0 ? ": yes\n" : ": no\n");
	}
	return status == 0 ? EXIT_YES : EXIT_NO;
}

} // namespace

const command feature_command = {
	"feature",
	"feature [-v] NAME",
	"\nExit status 0 when the \"hwinfo\" object of the board description has the\n"
	"boolean member NAME set to true, 1 when it is false or missing, 3 when no\n"
	"board description can be read. Any boolean member counts, not only the 36\n"
	"flags of the record. Prints nothing unless asked:\n"
	"\n  -v, --verbose  print \"NAME: yes\" or \"NAME: no\"\n"
	"\nexample: if vostrel feature usb; then ...; fi\n",
	run_feature,
};

} // namespace tool
