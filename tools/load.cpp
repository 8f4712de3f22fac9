// SPDX-License-Identifier: ISC
// Reading board files as the library reads them, and saying in plain words
// why one cannot be used.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

#include "args.h"
#include "board_file.h"
#include "output.h"
#include "internal.h"

namespace tool {

namespace {

// Appends to s the path from obj down to the member whose key is the text
// at key (json-c's own copy, compared by address); true when found.
bool path_to_key(sink &s, json_object *obj, const char *key, int depth)
{
	if (depth > 64)
		return false;
	const std::size_t mark = s.len;
	if (json_object_is_type(obj, json_type_object)) {
		json_object_object_foreach(obj, name, member)
		{
			put_path_name(s, name, mark == 0 && depth == 0);
			if (name == key || path_to_key(s, member, key, depth + 1))
				return true;
			s.len = mark;
			s.buf[mark] = '\0';
		}
	} else if (json_object_is_type(obj, json_type_array)) {
		const std::size_t n = json_object_array_length(obj);
		for (std::size_t i = 0; i < n; i++) {
			put_path_index(s, i);
			if (path_to_key(s, json_object_array_get_idx(obj, i), key, depth + 1))
				return true;
			s.len = mark;
			s.buf[mark] = '\0';
		}
	}
	return false;
}

// Whether a document json-c has read fits a blob, judged with the loader's
// own measure; the limit it crosses otherwise.
bool explain_size(json_object *obj, refusal &r)
{
	using namespace vostrel;
	const json_size size = measure_json(obj);
	const std::uint64_t used = vostrel::empty_table_length();
	if (json_fits(size, used))
		return false;
	if (size.longest_key > blob_max_name) {
		r.kind = refusal::long_key;
		r.key_length = size.longest_key;
		sink s = sink::into(r.key_path, sizeof(r.key_path) - 4);
		path_to_key(s, obj, size.longest, 0);
		if (s.cut)
			std::strcat(r.key_path, "...");
		std::snprintf(r.reason, sizeof(r.reason),
			      "has a key of %zu bytes at %s, longer than the %zu bytes a blob name can hold",
			      size.longest_key, r.key_path, blob_max_name);
	} else {
		r.kind = refusal::too_large;
		r.blob_bytes = used + size.members;
		std::snprintf(r.reason, sizeof(r.reason),
			      "would take %llu bytes as a blob, more than the %llu a blob can hold",
			      r.blob_bytes, static_cast<unsigned long long>(blob_max_len));
	}
	return true;
}

} // namespace

bool explain_refusal(const char *path, bool fallback, refusal &r)
{
	r = refusal{};
	r.kind = refusal::file;
	char *reason = r.reason;
	const std::size_t n = sizeof(r.reason);
	if (!path) {
		std::snprintf(reason, n, "no file is set");
		return true;
	}
	const vostrel::opened_file file = vostrel::open_board_file(path, fallback);
	if (file.trust != vostrel::file_trust::trusted) {
		vostrel::describe_untrusted(file, reason, n);
		return true;
	}
	const int fd = file.fd;

	// Parsed in pieces with json-c, as the library's parse sees the file,
	// counting lines and columns up to where the parse stops.
	json_tokener *tok = json_tokener_new();
	if (!tok) {
		close(fd);
		r.kind = refusal::memory;
		std::snprintf(reason, n, "out of memory");
		return true;
	}
	char chunk[4096];
	unsigned long line = 1, column = 1;
	bool any = false;  // a byte other than white space was read
	char first = '\0'; // the first such byte
	json_object *obj = nullptr;
	bool failed = false;
	for (;;) {
		const ssize_t got = read(fd, chunk, sizeof(chunk));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			std::snprintf(reason, n, "%s", std::strerror(errno));
			failed = true;
			break;
		}
		if (got == 0)
			break;
		obj = json_tokener_parse_ex(tok, chunk, static_cast<int>(got));
		const json_tokener_error e = json_tokener_get_error(tok);
		std::size_t used = static_cast<std::size_t>(got);
		if (e != json_tokener_continue && e != json_tokener_success)
			used = json_tokener_get_parse_end(tok);
		for (std::size_t i = 0; i < used && i < static_cast<std::size_t>(got); i++) {
			const char c = chunk[i];
			if (!any && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
				any = true;
				first = c;
			}
			// Columns count characters, as the linter's do.
			if (c == '\n') {
				line++;
				column = 1;
			} else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
				column++;
			}
		}
		if (obj || e == json_tokener_success)
			break;
		if (e != json_tokener_continue) {
			r.kind = refusal::syntax;
			r.line = line;
			r.column = column;
			r.detail = json_tokener_error_desc(e);
			std::snprintf(reason, n, "is not valid JSON: line %lu, column %lu: %s",
				      line, column, json_tokener_error_desc(e));
			failed = true;
			break;
		}
	}
	json_tokener_free(tok);
	close(fd);
	if (failed)
		return true;

	if (!obj) {
		if (!any) {
			r.kind = refusal::empty;
			std::snprintf(reason, n, "is empty");
		} else if (first != '{') {
			r.kind = refusal::not_object;
			r.line = 1;
			r.column = 1;
			std::snprintf(reason, n, "has no JSON object at the top level");
		} else {
			r.kind = refusal::syntax;
			r.line = line;
			r.column = column;
			r.detail = "the text ends before the document does";
			std::snprintf(reason, n, "is not valid JSON: it ends at line %lu before the document does",
				      line);
		}
		return true;
	}
	bool refused = true;
	if (!json_object_is_type(obj, json_type_object)) {
		r.kind = refusal::not_object;
		r.line = 1;
		r.column = 1;
		std::snprintf(reason, n, "has %s at the top level, not an object", vostrel::json_kind(obj));
	} else {
		refused = explain_size(obj, r);
	}
	json_object_put(obj);
	return refused;
}

const char *type_phrase(int type)
{
	return vostrel::type_phrase(type);
}

namespace {

// What the commands print of a file's verdict.
file_state put_reason(const vostrel::file_verdict &f, char *reason, std::size_t n)
{
	reason[0] = '\0';
	if (f.state == vostrel::file_verdict::accepted)
		return file_state::ok;
	vostrel::verdict_reason(f, reason, n);
	return f.kind == vostrel::refusal_kind::incomplete ? file_state::incomplete
							   : file_state::unreadable;
}

} // namespace

file_state read_board_file(const char *path, bool fallback, blob_attr **doc,
			   char *reason, std::size_t reason_size)
{
	reason[0] = '\0';
	static vostrel::file_verdict f;
	vostrel::read_view_file(path, fallback, &f, doc);
	return put_reason(f, reason, reason_size);
}

bool any_file_readable()
{
	vostrel::board_view v;
	const int status = vostrel::load_view(&v);
	std::free(v.doc);
	if (status == 0)
		return true;
	for (const vostrel::file_verdict &f : v.files)
		if (f.kind == vostrel::refusal_kind::incomplete)
			return true;
	return false;
}

int board_unavailable(int status)
{
	if (status == 2)
		return fail(EXIT_UNAVAILABLE, "out of memory reading the board description");
	vostrel::board_view v;
	vostrel::load_view(&v);
	std::free(v.doc);
	return board_unavailable(v);
}

int board_unavailable(const vostrel::board_view &v)
{
	char reason[512];
	if (given_file) {
		put_reason(v.files[0], reason, sizeof(reason));
		return fail(EXIT_UNAVAILABLE, "%s: %s", given_name ? given_name : given_file, reason);
	}

	char line[1200];
	vostrel::describe_failure(v, line, sizeof(line));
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

bool view_document::load()
{
	const int status = vostrel::load_view(&v);
	// The file given is shown by the name it was given under (<stdin>).
	if (given_file && given_name)
		v.files[0].path = given_name;
	if (status == 0)
		return true;
	if (status == 2)
		board_unavailable(2);
	else
		board_unavailable(v);
	return false;
}

int load_record(vostrel_board *board)
{
	const int status = vostrel_get_struct(board);
	return status == 0 ? 0 : board_unavailable(status);
}

} // namespace tool
