// SPDX-License-Identifier: ISC
// Reading one board file into a blob: the loader's read, shared by the
// library's raw view (loader.cpp) and the document view's read
// (view_load.cpp), which also wants to know what the read found. Included
// by those two files only; each gets its own copy, so that the library
// carries none of the document view's bookkeeping.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

extern "C" {
#include <libubox/blobmsg_json.h>
}

#include "internal.h"

namespace vostrel {

namespace {

// A file's bytes, followed by text_slack zero bytes for the reader.
struct file_text {
	char *data = nullptr;
	std::size_t len = 0;
	file_text() = default;
	~file_text() { std::free(data); }
	file_text(const file_text &) = delete;
	file_text &operator=(const file_text &) = delete;
};

// Files up to this size are read into memory here; a larger one is left to
// json-c's own reading of the descriptor, as it always was.
constexpr std::size_t text_limit = std::size_t{1} << 30;

enum class text_read { ok, failed, no_memory, too_large };

// Reads the rest of fd into text, in one read when the size is known.
text_read read_text(int fd, const struct stat &st, file_text &text)
{
	const std::size_t known = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
	if (known > text_limit)
		return text_read::too_large;
	std::size_t cap = known + 1 + text_slack;
	if (cap < 4096)
		cap = 4096;
	for (;;) {
		if (!text.data || cap - text.len < 1 + text_slack) {
			if (text.data)
				cap *= 2;
			void *grown = std::realloc(text.data, cap);
			if (!grown)
				return text_read::no_memory;
			text.data = static_cast<char *>(grown);
		}
		const ssize_t n = read(fd, text.data + text.len, cap - text.len - text_slack);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return text_read::failed;
		if (n == 0)
			break;
		text.len += static_cast<std::size_t>(n);
		if (text.len > text_limit)
			return text_read::too_large;
		// A regular file that gave exactly the size fstat saw, with room
		// left for more, is at its end: a short read of a regular file
		// means the end, and the read that would say so is saved. A file
		// that grows meanwhile is read as it was at the fstat, as any
		// reader racing a writer may read it.
		if (known > 0 && text.len == known && cap - text.len > text_slack)
			break;
	}
	std::memset(text.data + text.len, 0, text_slack);
	return text_read::ok;
}

// json-c's parse of a whole file's text, as json_object_from_fd makes it.
json_object *parse_text(const char *text, std::size_t len)
{
	json_tokener *tok = json_tokener_new_ex(JSON_TOKENER_DEFAULT_DEPTH);
	if (!tok)
		return nullptr;
	json_object *obj = json_tokener_parse_ex(tok, text, static_cast<int>(len));
	json_tokener_free(tok);
	return obj;
}

// Makes the storage of buf hold `members` more bytes after its head without
// growing again. OpenWrt's libubox drops a value that it cannot add without
// saying so, and closes a table that it could not open by writing outside
// its buffer: with the whole measured size in place first, the conversion
// never allocates, so a shortage of memory can only stop it here.
bool make_room(blob_buf *buf, std::uint64_t members)
{
	const std::uint64_t end = static_cast<std::uint64_t>(reinterpret_cast<char *>(buf->head) -
							     static_cast<char *>(buf->buf)) +
				  blob_pad_len(buf->head) + members;
	const std::uint64_t have = buf->buflen > 0 ? static_cast<std::uint64_t>(buf->buflen) : 0;
	return end <= have || blob_buf_grow(buf, static_cast<int>(end - have));
}

// Appends the members of a document that json-c parsed (and releases it).
// One whose top level is not an object adds nothing, and one whose members
// do not all fit into a blob, or for which there is no memory, counts as
// unreadable too: buf is then set back to an empty table rather than left
// holding part of the document.
bool add_parsed(blob_buf *buf, json_object *obj)
{
	if (!obj)
		return false;
	if (!json_object_is_type(obj, json_type_object)) {
		json_object_put(obj);
		return false;
	}
	const json_size size = measure_json(obj);
	if (!json_fits(size, blob_pad_len(buf->head)) || !make_room(buf, size.members)) {
		json_object_put(obj);
		return false;
	}
	const bool ok = blobmsg_add_object(buf, obj);
	json_object_put(obj);
	if (!ok)
		blob_buf_init(buf, BLOBMSG_TYPE_TABLE);
	return ok;
}

// Appends the members of one file to buf; false when open_board_file does not
// trust it, or it cannot be read, or is not valid JSON with an object at the
// top. The reader takes the file when it can; json-c and the conversion take
// what it leaves to them. Reporting (the document view's read), the file's
// verdict, its status after the read and, when the members were not added,
// the bytes read go to report; the library's own read has none of that.
template <bool reporting>
bool read_file(blob_buf *buf, const char *path, bool fallback, read_report *report)
{
	opened_file file = open_board_file(path, fallback);
	if constexpr (reporting)
		report->file = file;
	if (file.trust != file_trust::trusted)
		return false;
	const int fd = file.fd;
	file_text text;
	const text_read got = read_text(fd, file.st, text);
	if constexpr (reporting) {
		report->read_error = got == text_read::failed ? errno : 0;
		report->no_memory = got == text_read::no_memory;
		report->file.fd = -1;
		report->after_taken = fstat(fd, &report->after) == 0;
	}
	bool added = false;
	if (got == text_read::too_large) {
		json_object *obj = lseek(fd, 0, SEEK_SET) == 0 ? json_object_from_fd(fd)
							      : nullptr;
		close(fd);
		if constexpr (reporting)
			report->huge = true;
		return add_parsed(buf, obj);
	}
	close(fd);
	if (got == text_read::ok) {
		switch (read_json_text(buf, text.data, text.len)) {
		case read_result::read:
			return true;
		case read_result::no_memory:
			if constexpr (reporting)
				report->no_memory = true;
			break;
		case read_result::too_large:
			if constexpr (reporting)
				report->blob_too_large = true;
			break;
		case read_result::json_c:
			added = add_parsed(buf, parse_text(text.data, text.len));
			break;
		}
	}
	if constexpr (reporting) {
		if (!added && got == text_read::ok) {
			report->text = text.data;
			report->len = text.len;
			text.data = nullptr;
		}
	}
	return added;
}

} // namespace

} // namespace vostrel
