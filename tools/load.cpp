// SPDX-License-Identifier: ISC
// The board files as the commands take them: why none can be read, said in
// one line, the file given with --file or on standard input, and the record.
// Reading a file as the library does lives in board_file.cpp, which the
// linter and the bindings use without the command.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "args.h"
#include "board_file.h"
#include "internal.h"
#include "output.h"

namespace tool {

bool any_file_readable()
{
	static refusal r;
	return !explain_refusal(vostrel::paths.primary, false, r) ||
	       !explain_refusal(vostrel::paths.fallback, true, r);
}

int board_unavailable(int status)
{
	char reason[512];
	blob_attr *doc;
	if (status == 2)
		return fail(EXIT_UNAVAILABLE, "out of memory reading the board description");
	if (given_file) {
		read_board_file(given_file, false, &doc, reason, sizeof(reason));
		std::free(doc);
		return fail(EXIT_UNAVAILABLE, "%s: %s", given_name ? given_name : given_file, reason);
	}

	char line[1200];
	sink s = sink::into(line, sizeof(line));
	s.put("no board description");
	const char *sep = ": ";
	const char *files[] = {vostrel::paths.primary, vostrel::paths.fallback};
	for (int i = 0; i < 2; i++) {
		if (!files[i])
			continue;
		read_board_file(files[i], i == 1, &doc, reason, sizeof(reason));
		std::free(doc);
		s.put(sep);
		s.put(files[i]);
		s.put(": ");
		s.put(reason);
		sep = "; ";
	}
	return fail(EXIT_UNAVAILABLE, "%s", line);
}

namespace {

// The copy of standard input: a memory file where the system has them, else
// a temporary file that is removed at the end of the run.
int stdin_fd = -1;
char stdin_path[64];
char temp_path[512];

// A board description is a few kilobytes; a copy is cut off well past
// anything the library could hold as a blob.
constexpr std::size_t stdin_limit = 64u << 20;

bool copy_stdin()
{
	stdin_fd = memfd_create("vostrel-stdin", MFD_CLOEXEC);
	if (stdin_fd < 0) {
		const char *dir = std::getenv("TMPDIR");
		std::snprintf(temp_path, sizeof(temp_path), "%s/vostrel-XXXXXX",
			      dir && dir[0] == '/' ? dir : "/tmp");
		stdin_fd = mkstemp(temp_path);
		if (stdin_fd < 0) {
			temp_path[0] = '\0';
			fail(EXIT_UNAVAILABLE, "cannot copy standard input: %s", std::strerror(errno));
			return false;
		}
	}
	char buf[8192];
	std::size_t total = 0;
	for (;;) {
		const ssize_t got = read(0, buf, sizeof(buf));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			fail(EXIT_UNAVAILABLE, "cannot read standard input: %s", std::strerror(errno));
			return false;
		}
		if (got == 0)
			break;
		total += static_cast<std::size_t>(got);
		if (total > stdin_limit) {
			fail(EXIT_UNAVAILABLE, "standard input is larger than %zu MiB", stdin_limit >> 20);
			return false;
		}
		for (ssize_t done = 0; done < got;) {
			const ssize_t put = write(stdin_fd, buf + done, static_cast<std::size_t>(got - done));
			if (put < 0 && errno == EINTR)
				continue;
			if (put < 0) {
				fail(EXIT_UNAVAILABLE, "cannot copy standard input: %s", std::strerror(errno));
				return false;
			}
			done += put;
		}
	}
	// A memory file is opened again through its name in /proc.
	if (!temp_path[0])
		std::snprintf(stdin_path, sizeof(stdin_path), "/proc/self/fd/%d", stdin_fd);
	return true;
}

// Whether arg names standard input when standard input is no regular file:
// /dev/stdin, /dev/fd/0 or /proc/self/fd/0 of a pipe.
bool names_stdin(const char *arg)
{
	if (std::strcmp(arg, "-") == 0)
		return true;
	struct stat in, named;
	return fstat(0, &in) == 0 && !S_ISREG(in.st_mode) && stat(arg, &named) == 0 &&
	       in.st_dev == named.st_dev && in.st_ino == named.st_ino;
}

} // namespace

bool resolve_file(const char *arg, const char **path, const char **shown)
{
	*path = arg;
	*shown = arg;
	// The copy of standard input made for --file -, passed on by its path.
	if (stdin_fd >= 0 && std::strcmp(arg, temp_path[0] ? temp_path : stdin_path) == 0) {
		*shown = "<stdin>";
		return true;
	}
	if (!names_stdin(arg))
		return true;
	if (stdin_fd < 0 && !copy_stdin()) {
		release_stdin();
		return false;
	}
	*path = temp_path[0] ? temp_path : stdin_path;
	*shown = "<stdin>";
	return true;
}

void release_stdin()
{
	if (stdin_fd >= 0)
		close(stdin_fd);
	stdin_fd = -1;
	if (temp_path[0])
		unlink(temp_path);
	temp_path[0] = '\0';
	stdin_path[0] = '\0';
}

int load_record(vostrel_board *board)
{
	const int status = vostrel_get_struct(board);
	return status == 0 ? 0 : board_unavailable(status);
}

} // namespace tool
