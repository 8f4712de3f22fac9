// SPDX-License-Identifier: ISC
// Board files as the library reads them, for the linter and the command: a
// file's verdict and document, whether any file can be read, and why the
// library refuses a file, in plain words (parsed as the library's parse
// reads it, from the text the library's read took).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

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
	} else {
		r.kind = refusal::too_large;
		r.blob_bytes = used + size.members;
	}
	return true;
}

} // namespace

bool explain_refusal(const char *path, bool fallback, const char *text, std::size_t len, refusal &r)
{
	r = refusal{};
	r.kind = refusal::file;
	char *reason = r.reason;
	const std::size_t n = sizeof(r.reason);
	int fd = -1;
	if (!text) {
		const vostrel::opened_file file = vostrel::open_board_file(path, fallback);
		if (file.trust != vostrel::file_trust::trusted) {
			vostrel::describe_untrusted(file, reason, n);
			return true;
		}
		fd = file.fd;
	}

	// Parsed with json-c, as the library's parse sees the file, counting
	// lines and columns up to where the parse stops: the text whole, as the
	// library's parse takes it, or the file in pieces.
	// json_tokener_new()'s depth, spelt as the document view's read spells
	// it: the private object then imports one of the two.
	json_tokener *tok = json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH);
	if (!tok) {
		if (fd >= 0)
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
	const char *piece = text ? text : chunk;
	for (;;) {
		const ssize_t got = !text ? read(fd, chunk, sizeof(chunk))
				  : static_cast<ssize_t>(len);
		len = 0; // the text is given once
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			std::snprintf(reason, n, "%s", std::strerror(errno));
			failed = true;
			break;
		}
		if (got == 0)
			break;
		obj = json_tokener_parse_ex(tok, piece, static_cast<int>(got));
		const json_tokener_error e = json_tokener_get_error(tok);
		std::size_t used = static_cast<std::size_t>(got);
		if (e != json_tokener_continue && e != json_tokener_success)
			used = json_tokener_get_parse_end(tok);
		for (std::size_t i = 0; i < used && i < static_cast<std::size_t>(got); i++) {
			const char c = piece[i];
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
			failed = true;
			break;
		}
	}
	json_tokener_free(tok);
	if (fd >= 0)
		close(fd);
	if (failed)
		return true;

	if (!obj) {
		if (!any) {
			r.kind = refusal::empty;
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
			   char *reason, std::size_t reason_size, vostrel::read_report *report)
{
	reason[0] = '\0';
	static vostrel::file_verdict f;
	vostrel::read_view_file(path, fallback, &f, doc, report);
	return put_reason(f, reason, reason_size);
}

} // namespace tool
