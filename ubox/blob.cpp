// SPDX-License-Identifier: ISC
// Blob buffers: storage, the head attribute, appending and closing
// containers, copies.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ubox_internal.h"

namespace ubox {
namespace {

constexpr std::size_t min_storage = 256;

std::size_t padded(std::size_t len)
{
	return (len + BLOB_ATTR_ALIGN - 1) & ~std::size_t{BLOB_ATTR_ALIGN - 1};
}

std::size_t storage_size(const blob_buf *buf)
{
	return buf->buf && buf->buflen > 0 ? static_cast<std::size_t>(buf->buflen) : 0;
}

void set_raw_len(blob_attr *attr, std::size_t len)
{
	const std::uint32_t kept = ubox_load_be32(attr) & ~std::uint32_t{BLOB_ATTR_LEN_MASK};
	ubox_store_be32(attr, kept | static_cast<std::uint32_t>(len));
}

// The grow function that blob_buf_init installs: at least minlen more
// bytes, doubling from min_storage, never past max_storage. When realloc
// fails the old storage stays in place, so blob_buf_free still releases it.
bool grow_storage(blob_buf *buf, int minlen)
{
	const std::size_t have = storage_size(buf);
	if (minlen <= 0)
		return true;
	const std::size_t need = have + static_cast<std::size_t>(minlen);
	if (need > max_storage)
		return false;
	std::size_t size = have * 2 > min_storage ? have * 2 : min_storage;
	if (size < need)
		size = need;
	if (size > max_storage)
		size = max_storage;
	void *grown = std::realloc(buf->buf, size);
	if (!grown)
		return false;
	std::memset(static_cast<char *>(grown) + have, 0, size - have);
	buf->buf = grown;
	buf->buflen = static_cast<int>(size);
	return true;
}

// Makes the storage at least `end` bytes long. head follows the storage
// when it moves.
bool reserve(blob_buf *buf, std::size_t end)
{
	const std::size_t have = storage_size(buf);
	if (end > max_storage)
		return false;
	if (end <= have)
		return true;
	if (!buf->grow)
		return false;
	const bool had_head = buf->head != nullptr;
	const std::size_t head = had_head ? offset_of(buf, buf->head) : 0;
	const bool grown = buf->grow(buf, static_cast<int>(end - have));
	if (had_head)
		buf->head = buf->buf ? attr_at(buf, head) : nullptr;
	return grown && storage_size(buf) >= end;
}

} // namespace

blob_attr *append(blob_buf *buf, std::uint32_t id_flags, std::size_t payload)
{
	if (!buf || !buf->head || !buf->buf || payload > max_storage)
		return nullptr;
	const std::size_t head = offset_of(buf, buf->head);
	const std::size_t at = head + blob_pad_len(buf->head);
	const std::size_t raw = sizeof(blob_attr) + payload;
	const std::size_t end = at + padded(raw);
	if (!reserve(buf, end))
		return nullptr;

	blob_attr *attr = attr_at(buf, at);
	// The padding (0 to 3 bytes) lies in the attribute's last 4-byte word:
	// zero that word first, with one store, then write the header over it
	// when the attribute has no payload.
	const std::uint32_t zero = 0;
	std::memcpy(reinterpret_cast<char *>(attr) + (end - at) - sizeof(zero), &zero,
		    sizeof(zero));
	ubox_store_be32(attr, id_flags | static_cast<std::uint32_t>(raw));
	set_raw_len(buf->head, end - head);
	return attr;
}

} // namespace ubox

using namespace ubox;

int blob_buf_init(blob_buf *buf, int id)
{
	if (!buf)
		return -EINVAL;
	if (!buf->grow)
		buf->grow = grow_storage;
	if (!buf->buf)
		buf->buflen = 0;
	buf->head = nullptr;
	if (!reserve(buf, sizeof(blob_attr)))
		return -ENOMEM;

	buf->head = static_cast<blob_attr *>(buf->buf);
	const std::uint32_t id_bits =
		(static_cast<std::uint32_t>(id) << BLOB_ATTR_ID_SHIFT) & BLOB_ATTR_ID_MASK;
	ubox_store_be32(buf->head, id_bits | sizeof(blob_attr));
	return 0;
}

void blob_buf_free(blob_buf *buf)
{
	if (!buf)
		return;
	std::free(buf->buf);
	buf->buf = nullptr;
	buf->head = nullptr;
	buf->buflen = 0;
}

bool blob_buf_grow(blob_buf *buf, int required)
{
	if (!buf || required < 0)
		return false;
	return reserve(buf, storage_size(buf) + static_cast<std::size_t>(required));
}

// The closed container was the last member of its parent: the parent now
// ends where the container ends.
void blob_nest_end(blob_buf *buf, void *cookie)
{
	if (!buf || !buf->head || !buf->buf || !cookie)
		return;
	const std::size_t parent = cookie_offset(cookie);
	const std::size_t child = offset_of(buf, buf->head);
	if (parent >= child)
		return;
	blob_attr *attr = attr_at(buf, parent);
	set_raw_len(attr, child + blob_pad_len(buf->head) - parent);
	buf->head = attr;
}

blob_attr *blob_memdup(blob_attr *attr)
{
	if (!attr)
		return nullptr;
	std::size_t size = blob_pad_len(attr);
	if (size < sizeof(blob_attr))
		size = sizeof(blob_attr);
	void *copy = std::malloc(size);
	if (copy)
		std::memcpy(copy, attr, size);
	return static_cast<blob_attr *>(copy);
}
