// SPDX-License-Identifier: ISC
// The raw view: reading the board description and its fallback into a blob,
// and choosing the whole document or one top-level member of it.

#include <cerrno>
#include <cstdint>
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

const board_paths default_paths = {"/etc/board.json", "/tmp/board.json"};
board_paths paths = default_paths;

namespace {

constexpr std::uint64_t padded(std::uint64_t len) { return (len + 3) & ~std::uint64_t{3}; }

// The padded size of one blobmsg attribute named by a name of namelen bytes
// with a value of value_len bytes: header, name header, value, padding.
constexpr std::uint64_t attr_size(std::size_t namelen, std::uint64_t value_len)
{
	return padded(sizeof(blob_attr) + padded(sizeof(blobmsg_hdr) + namelen + 1) + value_len);
}

void measure_value(json_object *val, json_size &size);

void measure_member(const char *name, json_object *val, json_size &size)
{
	const std::size_t namelen = name ? std::strlen(name) : 0;
	if (namelen > size.longest_key) {
		size.longest_key = namelen;
		size.longest = name;
	}
	json_size inner;
	measure_value(val, inner);
	size.members += attr_size(namelen, inner.members);
	if (inner.longest_key > size.longest_key) {
		size.longest_key = inner.longest_key;
		size.longest = inner.longest;
	}
}

// Adds the value bytes of val to size.members (a container: its members'
// padded sizes), as blobmsg_add_json_element would write them.
void measure_value(json_object *val, json_size &size)
{
	switch (json_object_get_type(val)) {
	case json_type_object: {
		json_object_object_foreach(val, key, member)
			measure_member(key, member, size);
		break;
	}
	case json_type_array: {
		const std::size_t n = json_object_array_length(val);
		for (std::size_t i = 0; i < n; i++)
			measure_member(nullptr, json_object_array_get_idx(val, i), size);
		break;
	}
	case json_type_string:
		size.members += std::strlen(json_object_get_string(val)) + 1;
		break;
	case json_type_boolean:
		size.members += 1;
		break;
	case json_type_int: {
		const int64_t v = json_object_get_int64(val);
		size.members += (v >= INT32_MIN && v <= INT32_MAX) ? 4 : 8;
		break;
	}
	case json_type_double:
		size.members += 8;
		break;
	case json_type_null:
		break;
	}
}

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

// Whether root or the effective user owns a file or link: nobody else may
// have planted it.
bool owned_by_us(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Whole document (key NULL): hand the document over by exchanging the two
// descriptors, then check that the required sections are tables. Key given:
// copy the first top-level member of that name into the result.
bool select_section(blob_buf *result, blob_buf *source, const char *key)
{
	if (!key) {
		if (!source->head)
			return false;
		const blob_buf held = *result;
		*result = *source;
		*source = held;

		blob_attr *tb[TOP_COUNT];
		blobmsg_parse(top_policy, TOP_COUNT, tb, blob_data(result->head),
			      static_cast<unsigned int>(blob_len(result->head)));
		return has_required_sections(tb);
	}

	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, source->head, rem)
	{
		if (std::strcmp(blobmsg_name(cur), key) != 0)
			continue;
		return blobmsg_add_field(result, blob_id(cur), blobmsg_name(cur),
					 blobmsg_data(cur),
					 static_cast<unsigned int>(
						 blobmsg_data_len(cur))) == 0;
	}
	return false;
}

} // namespace

opened_file open_board_file(const char *path, bool fallback)
{
	opened_file file;
	if (!path) {
		file.trust = file_trust::unopened;
		file.error = ENOENT;
		return file;
	}
	// The fallback lies in a folder that anyone may write to: a symbolic
	// link there is followed only when root or we ourselves made it, as
	// the kernel's protected_symlinks has it; anything else is opened
	// without following a link, so that it cannot become one meanwhile.
	int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
	if (fallback) {
		struct stat link;
		if (lstat(path, &link) != 0) {
			file.trust = file_trust::unopened;
			file.error = errno;
			return file;
		}
		if (S_ISLNK(link.st_mode)) {
			if (!owned_by_us(link.st_uid)) {
				file.trust = file_trust::foreign_link;
				file.st = link;
				return file;
			}
		} else {
			flags |= O_NOFOLLOW;
		}
	}
	const int fd = open(path, flags);
	if (fd < 0) {
		file.trust = file_trust::unopened;
		file.error = errno;
		return file;
	}
	// Checked on the descriptor that is then read.
	if (fstat(fd, &file.st) != 0) {
		file.trust = file_trust::unopened;
		file.error = errno;
	} else if (!S_ISREG(file.st.st_mode)) {
		file.trust = file_trust::not_regular;
	} else if (fallback && !owned_by_us(file.st.st_uid)) {
		file.trust = file_trust::foreign_file;
	} else if (fallback && (file.st.st_mode & (S_IWGRP | S_IWOTH))) {
		file.trust = file_trust::writable;
	} else {
		file.trust = file_trust::trusted;
		file.fd = fd;
		return file;
	}
	close(fd);
	return file;
}

json_size measure_json(json_object *obj)
{
	json_size size;
	measure_value(obj, size);
	return size;
}

bool json_fits(const json_size &size, std::uint64_t used)
{
	return size.longest_key <= blob_max_name && used + size.members <= blob_max_len;
}

bool add_json_text(blob_buf *buf, const char *text, std::size_t len)
{
	return len <= text_limit && add_parsed(buf, parse_text(text, len));
}

// Appends the members of one file to buf; false when open_board_file does not
// trust it, or it cannot be read, or is not valid JSON with an object at the
// top. The reader takes the file when it can; json-c and the conversion take
// what it leaves to them. With a report (the document view's read), the
// file's verdict, its status after the read and, when the members were not
// added or the caller asks for them (keep_text), the bytes read go to it;
// the library's own read passes none.
bool read_file(blob_buf *buf, const char *path, bool fallback, read_report *report)
{
	opened_file file = open_board_file(path, fallback);
	if (report)
		report->file = file;
	if (file.trust != file_trust::trusted)
		return false;
	const int fd = file.fd;
	file_text text;
	const text_read got = read_text(fd, file.st, text);
	if (report) {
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
		if (report)
			report->huge = true;
		return add_parsed(buf, obj);
	}
	close(fd);
	if (got == text_read::ok) {
		switch (read_json_text(buf, text.data, text.len)) {
		case read_result::read:
			added = true;
			break;
		case read_result::no_memory:
			if (report)
				report->no_memory = true;
			break;
		case read_result::too_large:
			if (report)
				report->blob_too_large = true;
			break;
		case read_result::json_c:
			added = add_parsed(buf, parse_text(text.data, text.len));
			break;
		}
	}
	if (report && got == text_read::ok && (!added || report->keep_text)) {
		report->text = text.data;
		report->len = text.len;
		text.data = nullptr;
	}
	return added;
}

int load_board(const char *key, blob_buf *result)
{
	owned_buf source;

	// A key search that fails on the primary file searches the fallback
	// in a table of its own: measured with the primary's members, a
	// fallback that fits a blob by itself could be refused.
	if (blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0 ||
	    blob_buf_init(result, BLOBMSG_TYPE_TABLE) != 0)
		return 2;
	if (read_file(&source.b, paths.primary, false, nullptr) &&
	    select_section(result, &source.b, key))
		return 0;
	if (key && blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0)
		return 2;
	if (!read_file(&source.b, paths.fallback, true, nullptr))
		return 3;
	return select_section(result, &source.b, key) ? 0 : 3;
}

} // namespace vostrel

using namespace vostrel;

int vostrel_get(const char *key, struct blob_attr **out)
{
	if (!out) // no place to hand a blob to: nothing is read
		return 2;

	owned_buf result;
	const int status = load_board(key, &result.b);
	if (status == 2 || !result.b.head) {
		*out = nullptr;
		return status;
	}
	// The whole document starts its buffer: that buffer, cut down to the
	// document, is the caller's copy. A shrinking realloc keeps its place,
	// so the document is not copied.
	const std::size_t size = blob_pad_len(result.b.head);
	if (!key && static_cast<void *>(result.b.head) == result.b.buf) {
		if (void *kept = std::realloc(result.b.buf, size)) {
			result.b.buf = nullptr;
			result.b.head = nullptr;
			result.b.buflen = 0;
			*out = static_cast<blob_attr *>(kept);
			return status;
		}
	}
	*out = blob_memdup(result.b.head);
	return status;
}
