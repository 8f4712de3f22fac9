// SPDX-License-Identifier: ISC
// The command's board files: the file it is given (standard input
// included), the document view it reads, and its messages when no board
// description can be read. Why the library refuses a file is the
// linter's (lint/refusal.cpp).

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
#include "output.h"
#include "internal.h"

namespace tool {

int board_out_of_memory()
{
	return fail(EXIT_UNAVAILABLE, "out of memory reading the board description");
}

int board_unavailable(const vostrel::board_view &v)
{
	char reason[512];
	if (given_file) {
		reason[0] = '\0';
		if (v.files[0].state != vostrel::file_verdict::accepted)
			vostrel::verdict_reason(v.files[0], reason, sizeof(reason));
		return fail(EXIT_UNAVAILABLE, "%s: %s", given_name, reason);
	}

	char line[1200];
	vostrel::describe_failure(v, line, sizeof(line));
	return fail(EXIT_UNAVAILABLE, "%s", line);
}

namespace {

// The copy of standard input: a memory file where the system has them, else
// a temporary file that is removed at the end of the run, whose name is
// allocated only then.
int stdin_fd = -1;
char stdin_path[32];	   // the memory file's name in /proc
char *temp_path = nullptr; // the temporary file's name, or NULL
constexpr std::size_t temp_path_size = 512;

// The name the copy is opened by.
const char *copy_path()
{
	return temp_path ? temp_path : stdin_path;
}

// A board description is a few kilobytes; a copy is cut off well past
// anything the library could hold as a blob.
constexpr std::size_t stdin_limit = 64u << 20;

bool copy_stdin()
{
	stdin_fd = memfd_create("vostrel-stdin", MFD_CLOEXEC);
	if (stdin_fd < 0) {
		const char *dir = std::getenv("TMPDIR");
		temp_path = static_cast<char *>(std::malloc(temp_path_size));
		if (temp_path) {
			std::snprintf(temp_path, temp_path_size, "%s/vostrel-XXXXXX",
				      dir && dir[0] == '/' ? dir : "/tmp");
			stdin_fd = mkstemp(temp_path);
		}
		if (stdin_fd < 0) {
			const int error = temp_path ? errno : ENOMEM;
			std::free(temp_path);
			temp_path = nullptr;
			fail(EXIT_UNAVAILABLE, "cannot copy standard input: %s", std::strerror(error));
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
	if (!temp_path)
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
	if (stdin_fd >= 0 && std::strcmp(arg, copy_path()) == 0) {
		*shown = "<stdin>";
		return true;
	}
	if (!names_stdin(arg))
		return true;
	if (stdin_fd < 0 && !copy_stdin()) {
		release_stdin();
		return false;
	}
	*path = copy_path();
	*shown = "<stdin>";
	return true;
}

void release_stdin()
{
	if (stdin_fd >= 0)
		close(stdin_fd);
	stdin_fd = -1;
	if (temp_path)
		unlink(temp_path);
	std::free(temp_path);
	temp_path = nullptr;
	stdin_path[0] = '\0';
}

const blob_attr *sound_member(const blob_attr *container, const char *name, std::size_t index)
{
	std::size_t i = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(container), rem)
	{
		if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		if (name ? std::strcmp(blobmsg_name(cur), name) == 0 : i == index)
			return cur;
		i++;
	}
	return nullptr;
}

bool view_document::load()
{
	const int status = vostrel::load_view(&v);
	// The file given is shown by the name it was given under (<stdin>).
	if (given_name)
		v.files[0].path = given_name;
	if (status == 0)
		return true;
	if (status == 2)
		board_out_of_memory();
	else
		board_unavailable(v);
	return false;
}

} // namespace tool
