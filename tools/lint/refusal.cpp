// SPDX-License-Identifier: ISC
// Board files as the library reads them, for the linter and the command: a
// file's verdict and document, whether any file can be read, and why the
// library refuses a file, in plain words (parsed as the library's parse
// reads it, from the text the library's read took).

#include <cstdio>
#include <cstring>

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

// The verdict of read_board_file's last read, and the text that read kept.
vostrel::file_verdict last_verdict;
const char *last_text;

// A refusal's kind by the verdict's, from refusal_kind::none on.
constexpr decltype(refusal::file) kinds[] = {
	refusal::file,	     refusal::file,	 refusal::memory,   refusal::syntax, refusal::empty,
	refusal::not_object, refusal::too_large, refusal::long_key, refusal::file,
};
static_assert(sizeof(kinds) / sizeof(kinds[0]) ==
		      static_cast<std::size_t>(vostrel::refusal_kind::incomplete) + 1,
	      "one refusal kind for each of the verdict's");

} // namespace

bool explain_refusal(const char *path, bool fallback, const char *text, std::size_t len, refusal &r)
{
	r = refusal{};
	// The verdict on that same text explained it already; a key too long
	// is looked for in json-c's document, parsed again for it.
	const vostrel::file_verdict *v = &last_verdict;
	vostrel::file_verdict own{};
	if (!text || text != last_text || !v->parsed || v->kind == vostrel::refusal_kind::long_key) {
		v = &own;
		int fd = -1;
		if (!text) {
			const vostrel::opened_file file = vostrel::open_board_file(path, fallback);
			if (file.trust != vostrel::file_trust::trusted) {
				r.kind = refusal::file;
				vostrel::describe_untrusted(file, r.reason, sizeof(r.reason));
				return true;
			}
			fd = file.fd;
		}
		json_object *root = nullptr;
		vostrel::explain_json(text, len, fd, own, &root);
		if (fd >= 0)
			close(fd);
		if (root) {
			sink s = sink::into(r.key_path, sizeof(r.key_path) - 4);
			path_to_key(s, root, vostrel::measure_json(root).longest, 0);
			if (s.cut)
				std::strcat(r.key_path, "...");
			json_object_put(root);
		}
	}
	if (v->kind == vostrel::refusal_kind::none)
		return false;
	r.kind = kinds[static_cast<std::size_t>(v->kind)];
	r.line = v->line;
	r.column = v->column;
	r.detail = v->detail;
	r.blob_bytes = v->blob_bytes;
	r.key_length = v->key_length;
	std::snprintf(r.reason, sizeof(r.reason), "%s", v->reason);
	return true;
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
	vostrel::read_view_file(path, fallback, &last_verdict, doc, report);
	last_text = report ? report->text : nullptr;
	return put_reason(last_verdict, reason, reason_size);
}

} // namespace tool
