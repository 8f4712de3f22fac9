// The `vostrel` command.
#include "cli.h"

int main(int argc, char **argv)
{
	return tool::run(argc, argv);
}
