// SPDX-License-Identifier: ISC
/*
 * ubus_load: calls one ubus method COUNT times in a row on one connection,
 * and prints the count, the failed calls, the seconds taken and the slowest
 * call in milliseconds, then how many calls ended with each ubus status other
 * than 0 and how many answered 0 with no reply (one line:
 * "calls N failed F seconds S slowest_ms M [status=count...] [noreply=count]").
 *
 *   ubus_load SOCKET OBJECT METHOD ARGS-JSON COUNT
 *
 * Built against OpenWrt's libubus by scripts/rpcd-load.sh; not part of the
 * build or the tests.
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <libubox/blobmsg_json.h>
#include <libubus.h>

static double now(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int replies;

static void on_reply(struct ubus_request *req, int type, struct blob_attr *msg)
{
	(void)req;
	(void)type;
	if (msg)
		replies++;
}

int main(int argc, char **argv)
{
	struct ubus_context *ctx;
	struct blob_buf args = {0};
	uint32_t id;
	int count, failed = 0, noreply = 0, i;
	int statuses[UBUS_STATUS_SYSTEM_ERROR + 2] = {0};
	double start, slowest = 0;

	if (argc != 6 || (count = atoi(argv[5])) <= 0) {
		fprintf(stderr, "usage: ubus_load SOCKET OBJECT METHOD ARGS-JSON COUNT\n");
		return 2;
	}
	ctx = ubus_connect(argv[1]);
	if (!ctx) {
		fprintf(stderr, "ubus_load: cannot connect to %s\n", argv[1]);
		return 1;
	}
	if (ubus_lookup_id(ctx, argv[2], &id)) {
		fprintf(stderr, "ubus_load: no object %s\n", argv[2]);
		return 1;
	}
	blob_buf_init(&args, 0);
	if (!blobmsg_add_json_from_string(&args, argv[4])) {
		fprintf(stderr, "ubus_load: the arguments are no JSON object\n");
		return 2;
	}

	start = now();
	for (i = 0; i < count; i++) {
		const double t = now();
		const int before = replies;
		const int status = ubus_invoke(ctx, id, argv[3], args.head, on_reply, NULL, 10000);
		if (status != 0) {
			failed++;
			statuses[status > 0 && status <= UBUS_STATUS_SYSTEM_ERROR ? status
										 : UBUS_STATUS_SYSTEM_ERROR + 1]++;
		} else if (replies != before + 1) {
			failed++;
			noreply++;
		}
		if (now() - t > slowest)
			slowest = now() - t;
	}
	printf("calls %d failed %d seconds %.3f slowest_ms %.1f", count, failed, now() - start,
	       slowest * 1000);
	for (i = 0; i <= UBUS_STATUS_SYSTEM_ERROR + 1; i++)
		if (statuses[i])
			printf(" status%d=%d", i, statuses[i]);
	if (noreply)
		printf(" noreply=%d", noreply);
	printf("\n");
	blob_buf_free(&args);
	ubus_free(ctx);
	return failed ? 1 : 0;
}
