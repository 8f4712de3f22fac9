// SPDX-License-Identifier: ISC
/* A program that defines free_string and is_string_defined for itself, as
 * daemons do with helpers of such names. The library must keep calling its
 * own: each of these aborts when it is called. The program runs every entry
 * point of the library on examples/board.json at /etc/board.json, twice over
 * a release, and prints what it found. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vostrel.h>

int is_string_defined(const char *s)
{
	(void)s;
	fputs("own_helpers: the library called the program's is_string_defined\n", stderr);
	abort();
}

void free_string(char **s)
{
	(void)s;
	fputs("own_helpers: the library called the program's free_string\n", stderr);
	abort();
}

static int fail(const char *call, int status)
{
	fprintf(stderr, "own_helpers: %s: %d\n", call, status);
	return 1;
}

static const char *text(const char *s)
{
	return s && s[0] ? s : "(none)";
}

int main(void)
{
	vostrel_board board;
	vostrel_modem modem;
	vostrel_serial serial[VOSTREL_MAX_SERIAL];
	struct blob_attr *raw = NULL;
	int cycle, rc;

	for (cycle = 1; cycle <= 2; cycle++) {
		printf("cycle %d\n", cycle);
		/* The lookups first: they build the cache in place. */
		rc = vostrel_get_default_modem(&modem);
		if (rc != 0)
			return fail("vostrel_get_default_modem", rc);
		printf("default modem: %s, %s\n", text(modem.id),
		       vostrel_modem_type_itoa(modem.modem_type));
		rc = vostrel_get_modem_by_id("1-1.2", &modem);
		if (rc != 0)
			return fail("vostrel_get_modem_by_id", rc);
		printf("modem 1-1.2: num %d, %s\n", (int)modem.num,
		       vostrel_modem_type_itoa(modem.modem_type));
		rc = vostrel_get_modem_by_num(1, &modem);
		if (rc != 0)
			return fail("vostrel_get_modem_by_num", rc);
		printf("modem 1: %s\n", text(modem.id));
		printf("no modem x: %d\n", vostrel_get_modem_by_id("x", &modem));
		printf("usb: %d, bluetooth: %d, none: %d\n", vostrel_get_hwinfo("usb"),
		       vostrel_get_hwinfo("bluetooth"), vostrel_get_hwinfo("none"));

		memset(&board, 0, sizeof(board));
		rc = vostrel_get_struct(&board);
		if (rc != 0)
			return fail("vostrel_get_struct", rc);
		printf("model: %s, release %s\n", text(board.model_name),
		       text(board.release_version));
		printf("networks: %d, switches: %d, modems: %d, serial: %d\n",
		       (int)board.network_count, (int)board.switch_count,
		       (int)board.modem_count, (int)board.serial_count);
		/* No serial array, the USB default device only. */
		printf("serial defaults: %d\n",
		       vostrel_parse_serial(serial, VOSTREL_MAX_SERIAL, NULL, &board.hwinfo));

		rc = vostrel_get(NULL, &raw);
		free(raw);
		if (rc != 0)
			return fail("vostrel_get(NULL)", rc);
		rc = vostrel_get("release_version", &raw);
		free(raw);
		if (rc != 0)
			return fail("vostrel_get(release_version)", rc);
		vostrel_free();
	}
	printf("released\n");
	return 0;
}
