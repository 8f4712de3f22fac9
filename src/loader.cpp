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
#include "board_read.h"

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

int load_board(const char *key, blob_buf *result)
{
	owned_buf source;

	// A key search that fails on the primary file searches the fallback
	// in a table of its own: measured with the primary's members, a
	// fallback that fits a blob by itself could be refused.
	if (blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0 ||
	    blob_buf_init(result, BLOBMSG_TYPE_TABLE) != 0)
		return 2;
	if (read_file<false>(&source.b, paths.primary, false, nullptr) &&
	    select_section(result, &source.b, key))
		return 0;
	if (key && blob_buf_init(&source.b, BLOBMSG_TYPE_TABLE) != 0)
		return 2;
	if (!read_file<false>(&source.b, paths.fallback, true, nullptr))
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
