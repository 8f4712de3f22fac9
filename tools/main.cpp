// SPDX-License-Identifier: ISC
// The `vostrel` command.
#include <cerrno>
#include <cstring>

#include "args.h"

int main(int argc, char **argv)
{
	int status = tool::run(argc, argv);
	// run() flushed standard output; closing it reports what only the close
	// can tell (a file system that writes back late).
	if (std::fclose(stdout) != 0 && status != tool::EXIT_OUTPUT)
		status = tool::fail(tool::EXIT_OUTPUT, "write error: %s", std::strerror(errno));
	return status;
}
