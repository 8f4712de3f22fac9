/*
 * board-summary: what a firmware program reads from the board description
 * through libvostrel. Build it against the installed library:
 *
 *     cc -o board-summary board-summary.c $(pkg-config --cflags --libs vostrel)
 *
 * and run it on the router (it reads /etc/board.json, or /tmp/board.json):
 *
 *     ./board-summary usb wifi
 *
 * It prints the model, every network with its device, the default modem and
 * whether each feature named on the command line is set. Exit status 0, or
 * 1 with the status of the failing call on stderr, or when the summary
 * could not be written.
 */
#include <stdio.h>

#include <vostrel.h>

#if VOSTREL_VERSION_MAJOR < 1
#error "board-summary needs vostrel 1.0.0 or later"
#endif

/* A record text, or "-" when the file leaves it out: strings are tested
 * with is_string_defined, never against NULL alone. */
static const char *text(const char *s)
{
	return is_string_defined(s) ? s : "-";
}

int main(int argc, char **argv)
{
	vostrel_board board;
	vostrel_modem modem;
	int status, i;

	status = vostrel_get_struct(&board);
	if (status != 0) {
		fprintf(stderr, "board-summary: vostrel_get_struct: %d\n", status);
		return 1;
	}
	printf("model: %s (%s)\n", text(board.model_name), text(board.model_id));
	for (i = 0; i < board.network_count; i++)
		printf("network %s: %s\n", text(board.networks[i].name),
		       text(board.networks[i].device));

	status = vostrel_get_default_modem(&modem);
	if (status == 0)
		printf("default modem: %s (%s)\n", text(modem.id),
		       vostrel_modem_type_itoa(modem.modem_type));
	else if (status == 1)
		printf("default modem: none\n");
	else {
		fprintf(stderr, "board-summary: vostrel_get_default_modem: %d\n", status);
		return 1;
	}

	/* 0 true, 1 false or not in the file. */
	for (i = 1; i < argc; i++)
		printf("%s: %s\n", argv[i], vostrel_get_hwinfo(argv[i]) == 0 ? "yes" : "no");

	/* The record's strings belong to the library's cache: release them
	 * once the program is done with the board. */
	vostrel_free();

	/* A summary cut short by a full disk or a closed pipe is no summary. */
	if (fflush(stdout) != 0 || ferror(stdout)) {
		fprintf(stderr, "board-summary: the summary could not be written\n");
		return 1;
	}
	return 0;
}
