// SPDX-License-Identifier: ISC
/* A program that reads g_board_cache directly. Built as a position-dependent
 * program, it holds its own copy of the object (a copy relocation), and the
 * library must fill that one: the record a request builds, and the build a
 * lookup makes in the cache itself. */
#include <stdio.h>
#include <string.h>

#include <vostrel.h>

static int check(int ok, const char *what)
{
	if (!ok)
		fprintf(stderr, "cache_reader: %s\n", what);
	return ok ? 0 : 1;
}

int main(void)
{
	vostrel_board board;
	int bad = 0;

	bad |= check(g_board_cache.model_name == NULL, "the cache is filled before any request");

	memset(&board, 0, sizeof(board));
	if (vostrel_get_struct(&board) != 0)
		return check(0, "vostrel_get_struct failed");
	bad |= check(memcmp(&board, &g_board_cache, sizeof(board)) == 0,
		     "g_board_cache is not the record handed out");
	bad |= check(g_board_cache.model_name && strcmp(g_board_cache.model_name,
							"Northwind NW-LTE4") == 0,
		     "g_board_cache has no model name");
	vostrel_free();
	bad |= check(!is_string_defined(g_board_cache.model_name),
		     "g_board_cache keeps its model name after vostrel_free");

	/* A lookup builds into the cache, not into a record of the caller. */
	bad |= check(vostrel_get_hwinfo("usb") == 0, "no usb feature");
	bad |= check(g_board_cache.modem_count == 2 && g_board_cache.hwinfo.usb,
		     "a lookup's build is not in g_board_cache");
	vostrel_free();
	if (!bad)
		printf("g_board_cache: filled and released in place\n");
	return bad;
}
