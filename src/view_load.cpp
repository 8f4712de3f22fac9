// SPDX-License-Identifier: ISC
// The document view's read: both board files read once, as the loader reads
// them, with a verdict on each (why one is refused, in the words the command
// prints) and the document that the view shows. Part of the static archive
// only: the shared library does not carry it.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <unistd.h>

#include <json-c/json.h>

#include "internal.h"
#include "walk.h"

namespace vostrel {

namespace {

void say(char *reason, std::size_t n, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void say(char *reason, std::size_t n, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(reason, n, fmt, ap);
	va_end(ap);
}

const char *file_kind(mode_t mode)
{
	if (S_ISDIR(mode))
		return "a directory";
	if (S_ISFIFO(mode))
		return "a FIFO";
	if (S_ISCHR(mode) || S_ISBLK(mode))
		return "a device";
	if (S_ISSOCK(mode))
		return "a socket";
	return "not a regular file";
}

// Moves line and column (in characters) past the first len bytes of text;
// any is set once one of them is not white space, first is that byte.
void advance(const char *text, std::size_t len, unsigned long &line, unsigned long &column,
	     bool &any, char &first)
{
	for (std::size_t i = 0; i < len; i++) {
		const char c = text[i];
		if (!any && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
			any = true;
			first = c;
		}
		if (c == '\n') {
			line++;
			column = 1;
		} else if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
			column++;
		}
	}
}

// f refused as kind, for the reason fmt makes.
void refuse(file_verdict &f, refusal_kind kind, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void refuse(file_verdict &f, refusal_kind kind, const char *fmt, ...)
{
	f.kind = kind;
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(f.reason, sizeof(f.reason), fmt, ap);
	va_end(ap);
}

} // namespace

void explain_json(const char *text, std::size_t len, int fd, file_verdict &f, json_object **root)
{
	json_tokener *tok = json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH);
	if (!tok) {
		refuse(f, refusal_kind::memory, "out of memory");
		return;
	}
	// The text whole, as the loader's parse takes it, or the file in
	// pieces; line and column count up to where the parse stops.
	char chunk[4096];
	const char *piece = text ? text : chunk;
	unsigned long line = 1, column = 1;
	bool any = false;
	char first = '\0';
	json_object *obj = nullptr;
	json_tokener_error e = json_tokener_continue;
	for (;;) {
		const ssize_t got = text ? static_cast<ssize_t>(len) : read(fd, chunk, sizeof(chunk));
		len = 0; // the text is given once
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			refuse(f, refusal_kind::file, "%s", std::strerror(errno));
			break;
		}
		if (got == 0)
			break;
		obj = json_tokener_parse_ex(tok, piece, static_cast<int>(got));
		e = json_tokener_get_error(tok);
		std::size_t used = static_cast<std::size_t>(got);
		if (e != json_tokener_continue && e != json_tokener_success &&
		    json_tokener_get_parse_end(tok) < used)
			used = json_tokener_get_parse_end(tok);
		advance(piece, used, line, column, any, first);
		if (obj || e != json_tokener_continue)
			break;
	}
	json_tokener_free(tok);
	if (f.kind != refusal_kind::none)
		return;

	if (obj) {
		if (!json_object_is_type(obj, json_type_object)) {
			f.line = f.column = 1;
			refuse(f, refusal_kind::not_object, "has %s at the top level, not an object",
			       json_kind(obj));
		} else if (describe_size(measure_json(obj), f) && root &&
			   f.kind == refusal_kind::long_key) {
			*root = obj;
			return;
		}
		json_object_put(obj);
		return;
	}
	// A syntax error stops the parse where it is; a text that ends before
	// the document does is said at its end, unless it holds no document.
	const bool failed = e != json_tokener_continue && e != json_tokener_success;
	if (!failed && !any) {
		refuse(f, refusal_kind::empty, "is empty");
		return;
	}
	if (!failed && first != '{') {
		f.line = f.column = 1;
		refuse(f, refusal_kind::not_object, "has no JSON object at the top level");
		return;
	}
	f.line = line;
	f.column = column;
	if (failed) {
		f.detail = json_tokener_error_desc(e);
		refuse(f, refusal_kind::syntax, "is not valid JSON: line %lu, column %lu: %s", f.line,
		       f.column, f.detail);
	} else {
		f.detail = "the text ends before the document does";
		refuse(f, refusal_kind::syntax,
		       "is not valid JSON: it ends at line %lu before the document does", f.line);
	}
}

namespace {

// Which required sections doc lacks, or has as something else; tb holds
// its top-level keys.
void explain_incomplete(const blob_attr *doc, blob_attr *const (&tb)[TOP_COUNT], file_verdict &f)
{
	f.kind = refusal_kind::incomplete;
	if (blobmsg_data_len(doc) == 0) {
		refuse(f, refusal_kind::incomplete, "it is an empty object");
		return;
	}
	int wrong[std::size(required_sections)];
	int count = 0;
	for (const int key : required_sections)
		if (!tb[key])
			wrong[count++] = key;

	std::size_t at = 0;
	f.reason[0] = '\0';
	for (int i = 0; i < count; i++) {
		const char *name = top_policy[wrong[i]].name;
		const blob_attr *found = member_of(doc, name);
		at = append(f.reason, sizeof(f.reason), at, "%s\"%s\" is %s",
			    i == 0 ? "" : i + 1 < count ? ", " : " and ", name,
			    found ? type_phrase(static_cast<int>(blob_id(found))) : "missing");
	}
}

// Judges one file from its read: doc holds its members when they were
// added, r what the read found.
void judge_read(const char *path, const blob_attr *doc, const read_report &r, file_verdict &f)
{
	f.path = path;
	if (!path) {
		f.state = file_verdict::absent;
		refuse(f, refusal_kind::file, "no file is set");
		return;
	}
	if (r.file.trust != file_trust::trusted) {
		f.kind = refusal_kind::file;
		f.state = r.file.trust == file_trust::unopened && r.file.error == ENOENT
				  ? file_verdict::absent
				  : file_verdict::refused;
		describe_untrusted(r.file, f.reason, sizeof(f.reason));
		return;
	}
	f.stated = r.after_taken;
	f.before = r.file.st;
	f.after = r.after;
	if (doc) {
		blob_attr *tb[TOP_COUNT];
		parse_keys(top_policy, tb, doc);
		if (has_required_sections(tb)) {
			f.state = file_verdict::accepted;
			return;
		}
		f.state = tb[TOP_MODEL] ? file_verdict::partial : file_verdict::refused;
		explain_incomplete(doc, tb, f);
		return;
	}
	f.state = file_verdict::refused;
	if (r.read_error) {
		refuse(f, refusal_kind::file, "%s", std::strerror(r.read_error));
	} else if (r.no_memory) {
		// out of memory, below
	} else if (r.blob_too_large) {
		// Said without parsing the text again: a tree of a document
		// this large would cost many times its size.
		refuse(f, refusal_kind::too_large, "would take more than the %llu bytes a blob can hold",
		       static_cast<unsigned long long>(blob_max_len));
	} else if (r.text) {
		// A text that parses as an object that fits was refused on the
		// way into the blob: out of memory, below.
		explain_json(r.text, r.len, -1, f);
		f.parsed = f.kind != refusal_kind::none;
	} else if (r.huge) {
		refuse(f, refusal_kind::too_large, "is larger than the %llu bytes a blob can hold",
		       static_cast<unsigned long long>(blob_max_len));
	}
	if (f.kind == refusal_kind::none)
		refuse(f, refusal_kind::memory, "out of memory");
}

// Reads one file into buf and judges it; r receives what the read found.
void judge_file(blob_buf *buf, const char *path, bool fallback, file_verdict &f, read_report &r)
{
	const bool added = path && read_file(buf, path, fallback, &r);
	judge_read(path, added ? buf->head : nullptr, r, f);
}

// vostrel_get's read, observed: the verdicts go to view.
struct judging : read_observer {
	board_view *view;
};

// The verdict on a file that the library's own read just read.
void judge_told(read_observer *self, int index, const char *path, const blob_attr *doc)
{
	read_report &r = self->reports[index];
	judge_read(path, doc, r, static_cast<judging *>(self)->view->files[index]);
	std::free(r.text);
}

// The document of buf as one heap block the caller frees: the buffer itself,
// cut down to the document, when the document starts it.
blob_attr *take_document(blob_buf *buf)
{
	const std::size_t size = blob_pad_len(buf->head);
	if (static_cast<void *>(buf->head) == buf->buf) {
		if (void *kept = std::realloc(buf->buf, size)) {
			buf->buf = nullptr;
			buf->head = nullptr;
			buf->buflen = 0;
			return static_cast<blob_attr *>(kept);
		}
	}
	return blob_memdup(buf->head);
}

} // namespace

namespace {

// Text n of texts, a block of NUL-terminated texts one after another.
const char *nth_text(const char *texts, unsigned int n)
{
	for (; n > 0; n--)
		texts += std::strlen(texts) + 1;
	return texts;
}

} // namespace

const char *json_kind(json_object *obj)
{
	// By json-c's type, from json_type_null to json_type_string; an object
	// is "not an object" too, as any other type would be.
	static_assert(json_type_null == 0 && json_type_boolean == 1 && json_type_double == 2 &&
			      json_type_int == 3 && json_type_object == 4 && json_type_array == 5 &&
			      json_type_string == 6,
		      "json_kind's texts follow json-c's types");
	const unsigned int type = json_object_get_type(obj);
	return nth_text("null\0a boolean\0a number\0an integer\0not an object\0an array\0a string",
			type <= json_type_string ? type : 4u);
}

const char *type_phrase(int type)
{
	// By blobmsg type, from BLOBMSG_TYPE_UNSPEC to BLOBMSG_TYPE_DOUBLE, then
	// any other.
	static_assert(BLOBMSG_TYPE_UNSPEC == 0 && BLOBMSG_TYPE_ARRAY == 1 && BLOBMSG_TYPE_TABLE == 2 &&
			      BLOBMSG_TYPE_STRING == 3 && BLOBMSG_TYPE_INT64 == 4 &&
			      BLOBMSG_TYPE_INT32 == 5 && BLOBMSG_TYPE_INT16 == 6 &&
			      BLOBMSG_TYPE_BOOL == 7 && BLOBMSG_TYPE_DOUBLE == 8,
		      "type_phrase's texts follow blobmsg's types");
	constexpr unsigned int other = BLOBMSG_TYPE_DOUBLE + 1;
	const unsigned int at = static_cast<unsigned int>(type);
	return nth_text("null\0an array\0an object\0a string\0an integer beyond 32 bits\0an integer\0"
			"an integer\0a boolean\0a number with a fraction\0of an unknown type",
			at < other ? at : other);
}

void describe_untrusted(const opened_file &file, char *reason, std::size_t n)
{
	const unsigned owner = static_cast<unsigned>(file.st.st_uid);
	switch (file.trust) {
	case file_trust::unopened:
		say(reason, n, "%s", std::strerror(file.error));
		break;
	case file_trust::not_regular:
		say(reason, n, "is %s", file_kind(file.st.st_mode));
		break;
	case file_trust::foreign_link:
		say(reason, n,
		    "is a symbolic link owned by another user (uid %u), so the library does not follow it",
		    owner);
		break;
	case file_trust::foreign_file:
		say(reason, n, "is owned by another user (uid %u), so the library does not trust it", owner);
		break;
	case file_trust::writable:
		say(reason, n, "is writable by group or others, so the library does not trust it");
		break;
	case file_trust::trusted:
		reason[0] = '\0';
		break;
	}
}

std::uint64_t empty_table_length()
{
	owned_buf buf;
	if (blob_buf_init(&buf.b, BLOBMSG_TYPE_TABLE) == 0 && buf.b.head)
		return blob_pad_len(buf.b.head);
	return 4;
}

bool describe_size(const json_size &size, file_verdict &f)
{
	const std::uint64_t used = empty_table_length();
	if (json_fits(size, used))
		return false;
	if (size.longest_key > blob_max_name) {
		f.key_length = size.longest_key;
		refuse(f, refusal_kind::long_key,
		       "has a key of %zu bytes, longer than the %zu bytes a blob name can hold",
		       size.longest_key, blob_max_name);
	} else {
		f.blob_bytes = used + size.members;
		refuse(f, refusal_kind::too_large,
		       "would take %llu bytes as a blob, more than the %llu a blob can hold",
		       static_cast<unsigned long long>(f.blob_bytes),
		       static_cast<unsigned long long>(blob_max_len));
	}
	return true;
}

void verdict_reason(const file_verdict &f, char *reason, std::size_t n)
{
	if (f.state == file_verdict::accepted)
		say(reason, n, "is accepted");
	else if (f.kind == refusal_kind::incomplete)
		say(reason, n, "is rejected by the library: %s", f.reason);
	else if (f.kind == refusal_kind::memory)
		say(reason, n, "cannot be read: out of memory");
	else
		say(reason, n, "%s", f.reason);
}

std::size_t append(char *line, std::size_t n, std::size_t at, const char *fmt, ...)
{
	if (at + 1 >= n)
		return at;
	va_list ap;
	va_start(ap, fmt);
	const int len = std::vsnprintf(line + at, n - at, fmt, ap);
	va_end(ap);
	if (len > 0)
		at += static_cast<std::size_t>(len) < n - at ? static_cast<std::size_t>(len) : n - 1 - at;
	return at;
}

void describe_failure(const board_view &v, char *line, std::size_t n)
{
	if (n == 0)
		return;
	line[0] = '\0';
	std::size_t at = append(line, n, 0, "no board description");
	const char *sep = ": ";
	for (const file_verdict &f : v.files) {
		if (!f.path || f.state == file_verdict::unread)
			continue;
		char reason[300];
		verdict_reason(f, reason, sizeof(reason));
		at = append(line, n, at, "%s%s: %s", sep, f.path, reason);
		sep = "; ";
	}
}

int read_view_file(const char *path, bool fallback, file_verdict *f, blob_attr **doc,
		   read_report *report)
{
	std::memset(f, 0, sizeof(*f));
	*doc = nullptr;
	read_report own;
	read_report &r = report ? *report : own;
	r.keep_text = report != nullptr;
	owned_buf buf;
	if (blob_buf_init(&buf.b, BLOBMSG_TYPE_TABLE) != 0) {
		f->path = path;
		f->state = file_verdict::refused;
		refuse(*f, refusal_kind::memory, "out of memory");
		return 2;
	}
	judge_file(&buf.b, path, fallback, *f, r);
	if (!report)
		std::free(r.text);
	if (f->state != file_verdict::accepted && f->state != file_verdict::partial &&
	    f->kind != refusal_kind::incomplete)
		return 3;
	*doc = take_document(&buf.b);
	return *doc ? 0 : 2;
}

int load_view(board_view *v, const board_paths &board_files)
{
	std::memset(v, 0, sizeof(*v));
	v->chosen = -1;
	v->record_status = 3;
	blob_attr *docs[2] = {nullptr, nullptr};
	const char *const files[2] = {board_files.primary, board_files.fallback};
	int status = 3;
	for (int i = 0; i < 2; i++) {
		file_verdict &f = v->files[i];
		if (i == 1 && v->files[0].state == file_verdict::accepted) {
			// The library reads no further: neither does the view.
			f.path = files[i];
			f.state = file_verdict::unread;
			continue;
		}
		// Out of memory anywhere is said as such, not as no board.
		if (read_view_file(files[i], i == 1, &f, &docs[i]) == 2 ||
		    f.kind == refusal_kind::memory)
			status = 2;
	}
	for (const auto wanted : {file_verdict::accepted, file_verdict::partial}) {
		for (int i = 0; i < 2 && v->chosen < 0; i++)
			if (v->files[i].state == wanted && docs[i])
				v->chosen = i;
	}
	if (v->chosen >= 0 && v->files[v->chosen].state == file_verdict::accepted)
		v->record_status = 0;
	else if (status == 2)
		v->record_status = 2;
	for (int i = 0; i < 2; i++) {
		if (i == v->chosen)
			v->doc = docs[i];
		else
			std::free(docs[i]);
	}
	return v->doc ? 0 : status;
}

int get_judged(const char *key, blob_attr **out, board_view *v)
{
	std::memset(v, 0, sizeof(*v));
	v->chosen = -1;
	v->record_status = 3;
	const char *const files[2] = {paths.primary, paths.fallback};
	for (int i = 0; i < 2; i++) {
		v->files[i].path = files[i];
		v->files[i].state = file_verdict::unread;
	}
	judging judge;
	judge.read = judge_told;
	judge.view = v;
	return get_board(key, out, &judge);
}

} // namespace vostrel
