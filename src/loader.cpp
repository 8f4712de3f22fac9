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

#include "blob_wire.h"
#include "internal.h"

namespace vostrel {

const board_paths default_paths = {"/etc/board.json", "/tmp/board.json"};
board_paths paths = default_paths;

namespace {

// The blobmsg bytes of a json-c value, as libubox's conversion
// (blobmsg_add_object) writes them, in one walk that measures and, given a
// place, writes too: the loader measures a document first, checks it
// against the blob's limits, makes room for all of it and then writes it
// there. So the conversion needs no allocation and cannot stop part way,
// and no other library is needed for it.
//
// put_value() gives the bytes of val's value (a container: its members'
// padded sizes), put_member() those of a member named name (NULL: an array
// element) with its header and padding. Each writes at out unless that is
// NULL; both note the longest key in size.
std::uint64_t put_member(const char *name, json_object *val, char *out, json_size &size);

std::uint64_t put_value(json_object *val, char *out, json_size &size, unsigned *type)
{
	using namespace wire;
	std::uint64_t len = 0;
	// A scalar's bytes, or a string's text, copied at out at the end.
	char bytes[8];
	const char *from = bytes;
	switch (json_object_get_type(val)) {
	case json_type_object: {
		*type = BLOBMSG_TYPE_TABLE;
		json_object_object_foreach(val, key, member)
			len += put_member(key, member, out ? out + len : nullptr, size);
		return len;
	}
	case json_type_array: {
		*type = BLOBMSG_TYPE_ARRAY;
		const std::size_t n = json_object_array_length(val);
		for (std::size_t i = 0; i < n; i++)
			len += put_member(nullptr, json_object_array_get_idx(val, i),
					  out ? out + len : nullptr, size);
		return len;
	}
	case json_type_string:
		*type = BLOBMSG_TYPE_STRING;
		from = json_object_get_string(val);
		len = std::strlen(from) + 1;
		break;
	case json_type_boolean:
		*type = BLOBMSG_TYPE_BOOL;
		bytes[0] = static_cast<char>(json_object_get_boolean(val));
		len = 1;
		break;
	case json_type_int: {
		const int64_t v = json_object_get_int64(val);
		if (v >= INT32_MIN && v <= INT32_MAX) {
			*type = BLOBMSG_TYPE_INT32;
			store_be32(bytes, static_cast<std::uint32_t>(v));
			len = 4;
		} else {
			*type = BLOBMSG_TYPE_INT64;
			store_be64(bytes, static_cast<std::uint64_t>(v));
			len = 8;
		}
		break;
	}
	case json_type_double: {
		*type = BLOBMSG_TYPE_DOUBLE;
		const double d = json_object_get_double(val);
		std::uint64_t bits;
		std::memcpy(&bits, &d, sizeof(bits));
		store_be64(bytes, bits);
		len = 8;
		break;
	}
	case json_type_null:
		*type = BLOBMSG_TYPE_UNSPEC;
		break;
	}
	if (out)
		std::memcpy(out, from, len);
	return len;
}

std::uint64_t put_member(const char *name, json_object *val, char *out, json_size &size)
{
	using namespace wire;
	if (!name) // an array element: an empty name, as libubox writes it
		name = "";
	const std::size_t namelen = std::strlen(name);
	if (namelen > size.longest_key) {
		size.longest_key = namelen;
		size.longest = name;
	}
	const std::size_t head = head_len(namelen);
	unsigned type = BLOBMSG_TYPE_UNSPEC;
	const std::uint64_t raw = head + put_value(val, out ? out + head : nullptr, size, &type);
	if (out) {
		// The value's padding, then the header, the name, its NUL and
		// the name's padding (which the zeroed word at head - 4 covers).
		std::memset(out + raw, 0, pad4(raw) - raw);
		store_head(out, type, raw);
		store_zero32(out + head - 4);
		out[4] = static_cast<char>(namelen >> 8);
		out[5] = static_cast<char>(namelen);
		std::memcpy(out + 6, name, namelen);
	}
	return pad4(raw);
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
// unreadable too and adds nothing either.
bool add_parsed(blob_buf *buf, json_object *obj)
{
	if (!obj)
		return false;
	if (json_object_get_type(obj) != json_type_object) {
		json_object_put(obj);
		return false;
	}
	json_size size = measure_json(obj);
	const bool fits = json_fits(size, blob_pad_len(buf->head)) && make_room(buf, size.members);
	if (fits && size.members) {
		// The members follow the head, whose length then takes them in
		// (a head that gains none keeps its length, as with libubox).
		char *head = reinterpret_cast<char *>(buf->head);
		const std::size_t used = blob_pad_len(buf->head);
		unsigned type;
		put_value(obj, head + used, size, &type);
		const std::uint32_t kept = wire::load_be32(head) & ~wire::len_mask;
		wire::store_be32(head, kept | static_cast<std::uint32_t>(used + size.members));
	}
	json_object_put(obj);
	return fits;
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
	unsigned type;
	size.members = put_value(obj, nullptr, size, &type);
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

int load_board(const char *key, blob_buf *result, read_observer *observer)
{
	owned_buf source;

	// A key search that fails on the primary file searches the fallback
	// in a table of its own: measured with the primary's members, a
	// fallback that fits a blob by itself could be refused.
	if (blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0 ||
	    blob_buf_init(result, BLOBMSG_TYPE_TABLE) != 0)
		return 2;
	for (int i = 0; i < 2; i++) {
		if (i == 1 && key && blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0)
			return 2;
		const char *path = i ? paths.fallback : paths.primary;
		const bool added = read_file(&source.b, path, i == 1,
					     observer ? &observer->reports[i] : nullptr);
		if (observer)
			observer->read(observer, i, path, added ? source.b.head : nullptr);
		if (added && select_section(result, &source.b, key))
			return 0;
	}
	return 3;
}

int get_board(const char *key, blob_attr **out, read_observer *observer)
{
	owned_buf result;
	const int status = load_board(key, &result.b, observer);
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

} // namespace vostrel

using namespace vostrel;

int vostrel_get(const char *key, struct blob_attr **out)
{
	if (!out) // no place to hand a blob to: nothing is read
		return 2;
	return get_board(key, out, nullptr);
}
