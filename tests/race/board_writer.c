// SPDX-License-Identifier: ISC
// Test equipment for the race tests: rewrites one board file again and again
// with two versions of a board, A and B, of exactly the same size, until it
// is stopped or its time is up.
//
//   board_writer MODE PATH [SECONDS] [PAUSE_US]
//
// MODE says how each version is put in place:
//   rename     written to PATH.new and renamed over PATH (OpenWrt's wifi
//              detection), so a reader sees one whole file or the other;
//   truncate   PATH opened with O_TRUNC and written in small pieces, as
//              `json_dump -o` rewrites a file in place;
//   overwrite  PATH written over in small pieces without truncating it: the
//              size never changes, only the times tell.
// Between two versions it sleeps PAUSE_US microseconds (default 1000). It
// ends by itself after SECONDS (default 60) or on SIGTERM, and prints how
// many versions it wrote. Every distinguishing text of a version sits at
// the start, in the middle and at the end of the file, so that a read that
// mixes two versions is a board whose parts disagree.
#define _GNU_SOURCE
#include <errno.h>
#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stop;

static void on_term(int sig)
{
	(void)sig;
	stop = 1;
}

// One version: tag is "A" or "B". Both versions differ only in the tag and
// in the two flags usb and wifi, set the other way round ("true "/"false"
// swapped between them), so their sizes are equal.
static size_t make_board(char *out, size_t size, char tag, size_t padding)
{
	const int a = tag == 'A';
	size_t len = (size_t)snprintf(out, size,
		"{\n"
		"\t\"model\": {\"id\": \"race,%c\", \"name\": \"Race board %c\"},\n"
		"\t\"bridge\": {\"name\": \"br-%c\", \"macaddr\": \"00:11:22:33:44:0%c\"},\n"
		"\t\"network\": {\n"
		"\t\t\"lan\": {\"device\": \"br-%c\", \"ports\": [\"lan%c1\", \"lan%c2\"], \"protocol\": \"static\"},\n"
		"\t\t\"wan\": {\"device\": \"eth%c\", \"protocol\": \"dhcp\"}\n"
		"\t},\n"
		"\t\"pad_start\": \"",
		tag, tag, tag, tag, tag, tag, tag, tag);
	for (size_t i = 0; i < padding && len + 1 < size; i++)
		out[len++] = (char)('a' + i % 26);
	len += (size_t)snprintf(out + len, size - len,
		"\",\n"
		"\t\"modems\": [{\"id\": \"1-%c\", \"vendor\": \"%c\", \"product\": \"%c\", \"num\": \"1\","
		" \"builtin\": true, \"primary\": true}],\n"
		"\t\"hwinfo\": {\"usb\": %s, \"wifi\": %s, \"tag\": \"%c\"},\n"
		"\t\"pad_end\": \"",
		tag, tag, tag, a ? "true " : "false", a ? "false" : "true ", tag);
	for (size_t i = 0; i < padding && len + 1 < size; i++)
		out[len++] = (char)('z' - i % 26);
	len += (size_t)snprintf(out + len, size - len,
		"\",\n\t\"release_version\": \"%c\"\n}\n", tag);
	return len < size ? len : size - 1;
}

// Writes len bytes in pieces of piece bytes, yielding between them so that
// readers can come in half way.
static int write_pieces(int fd, const char *text, size_t len, size_t piece)
{
	for (size_t done = 0; done < len;) {
		size_t n = len - done < piece ? len - done : piece;
		ssize_t put = write(fd, text + done, n);
		if (put < 0 && errno == EINTR)
			continue;
		if (put < 0)
			return -1;
		done += (size_t)put;
		sched_yield();
	}
	return 0;
}

static int put_version(const char *mode, const char *path, const char *text, size_t len)
{
	if (strcmp(mode, "rename") == 0) {
		char next[4096];
		snprintf(next, sizeof(next), "%s.new", path);
		int fd = open(next, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		if (fd < 0 || write_pieces(fd, text, len, len) != 0 || close(fd) != 0)
			return -1;
		return rename(next, path);
	}
	const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
			  (strcmp(mode, "truncate") == 0 ? O_TRUNC : 0);
	int fd = open(path, flags, 0644);
	if (fd < 0)
		return -1;
	const int ok = write_pieces(fd, text, len, 512) == 0;
	return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char **argv)
{
	if (argc < 3 || (strcmp(argv[1], "rename") != 0 && strcmp(argv[1], "truncate") != 0 &&
			 strcmp(argv[1], "overwrite") != 0)) {
		fprintf(stderr, "usage: board_writer rename|truncate|overwrite PATH [SECONDS] [PAUSE_US]\n");
		return 2;
	}
	const char *mode = argv[1], *path = argv[2];
	const double seconds = argc > 3 ? atof(argv[3]) : 60;
	const long pause_us = argc > 4 ? atol(argv[4]) : 1000;
	signal(SIGTERM, on_term);
	signal(SIGINT, on_term);

	static char versions[2][65536];
	size_t lens[2];
	for (int i = 0; i < 2; i++)
		lens[i] = make_board(versions[i], sizeof(versions[i]), i ? 'B' : 'A', 2000);
	if (lens[0] != lens[1]) {
		fprintf(stderr, "board_writer: the versions differ in size\n");
		return 1;
	}
	struct timespec start, now;
	clock_gettime(CLOCK_MONOTONIC, &start);
	unsigned long written = 0;
	for (int v = 0; !stop; v ^= 1) {
		if (put_version(mode, path, versions[v], lens[v]) != 0) {
			fprintf(stderr, "board_writer: %s: %s\n", path, strerror(errno));
			return 1;
		}
		written++;
		clock_gettime(CLOCK_MONOTONIC, &now);
		if ((double)(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9 > seconds)
			break;
		if (pause_us > 0)
			usleep((useconds_t)pause_us);
	}
	printf("%lu versions written (%s)\n", written, mode);
	return 0;
}
