// SPDX-License-Identifier: ISC
/* A C program built against an installed vostrel with pkg-config: it reads
 * the board description through the library's fixed paths and prints what
 * it found. Exit status 1 with the failing call's status on stderr. */
#include <stdio.h>
#include <stdlib.h>

#include <vostrel.h>

int main(void)
{
	vostrel_board board;
	vostrel_modem modem;
	struct blob_attr *raw = NULL;
	int rc;

	rc = vostrel_get_struct(&board);
	if (rc != 0) {
		fprintf(stderr, "vostrel_get_struct: %d\n", rc);
		return 1;
	}
	printf("model: %s (%s)\n", board.model_name, board.model_id);
	printf("networks: %d, modems: %d\n", (int)board.network_count,
	       (int)board.modem_count);
	rc = vostrel_get_default_modem(&modem);
	if (rc == 0)
		printf("default modem: %s, %s\n", modem.id,
		       vostrel_modem_type_itoa(modem.modem_type));
	else
		printf("default modem: none (%d)\n", rc);
	printf("usb: %d, wifi: %d\n", vostrel_get_hwinfo("usb"),
	       vostrel_get_hwinfo("wifi"));
	/* The exported cache object, read directly. */
	printf("cache: %s\n", g_board_cache.release_version);

	rc = vostrel_get("model", &raw);
	printf("raw model: %s\n", rc == 0 && raw ? "found" : "missing");
	free(raw);

	vostrel_free();
	printf("after free: %s\n",
	       is_string_defined(g_board_cache.model_name) ? "filled" : "empty");
	return 0;
}
