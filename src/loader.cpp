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

const blobmsg_policy top_policy[TOP_COUNT] = {
	{"model", BLOBMSG_TYPE_TABLE},
	{"bridge", BLOBMSG_TYPE_TABLE},
	{"network", BLOBMSG_TYPE_TABLE},
	{"switch", BLOBMSG_TYPE_TABLE},
	{"modems", BLOBMSG_TYPE_ARRAY},
	{"hwinfo", BLOBMSG_TYPE_TABLE},
	{"release_version", BLOBMSG_TYPE_STRING},
	{"serial", BLOBMSG_TYPE_ARRAY},
};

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

// A blob_buf that is released on every return path.
struct buffer {
	blob_buf b{};
	buffer() { std::memset(&b, 0, sizeof(b)); }
	~buffer() { blob_buf_free(&b); }
	buffer(const buffer &) = delete;
	buffer &operator=(const buffer &) = delete;
};

// Which file is being opened: the fallback lies in a folder that anyone may
// write to, so it is only trusted when root or we ourselves own it and nobody
// else may change it.
enum class origin { primary, fallback };

bool trusted(const struct stat &st, origin from)
{
	if (!S_ISREG(st.st_mode))
		return false;
	if (from == origin::primary)
		return true;
	if (st.st_uid != 0 && st.st_uid != geteuid())
		return false;
	return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Parses one file into a json-c object, or NULL when it cannot be opened, is
// not a regular (and, for the fallback, trusted) file, or is not valid JSON
// with an object at the top. The file is checked on the descriptor that is
// then read, and opened without blocking so that a FIFO never stalls us.
json_object *read_json(const char *path, origin from)
{
	if (!path)
		return nullptr;
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return nullptr;
	struct stat st;
	json_object *obj = nullptr;
	if (fstat(fd, &st) == 0 && trusted(st, from))
		obj = json_object_from_fd(fd);
	close(fd);
	if (obj && !json_object_is_type(obj, json_type_object)) {
		json_object_put(obj);
		obj = nullptr;
	}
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

// Appends the members of one file to buf. A file that cannot be read adds
// nothing. A file whose members do not all fit into a blob, or for which
// there is no memory, counts as unreadable too, and buf is set back to an
// empty table rather than left holding part of the document.
bool read_file(blob_buf *buf, const char *path, origin from)
{
	json_object *obj = read_json(path, from);
	if (!obj)
		return false;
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
		return tb[TOP_MODEL] && tb[TOP_NETWORK] && tb[TOP_HWINFO];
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

} // namespace vostrel

using namespace vostrel;

int vostrel_get(const char *key, struct blob_attr **out)
{
	buffer source;
	buffer result;
	int status;

	if (blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0 ||
	    blob_buf_init(&result.b, BLOBMSG_TYPE_TABLE) != 0) {
		status = 2;
	} else if (read_file(&source.b, paths.primary, origin::primary) &&
		   select_section(&result.b, &source.b, key)) {
		status = 0;
	} else if (!read_file(&source.b, paths.fallback, origin::fallback)) {
		status = 3;
	} else {
		status = select_section(&result.b, &source.b, key) ? 0 : 3;
	}

	*out = (status != 2 && result.b.head) ? blob_memdup(result.b.head)
					      : nullptr;
	return status;
}
