// SPDX-License-Identifier: ISC
// What the bundled libubox sources share: appending attributes to a buffer
// and the cookies that name an open container.
#pragma once

#include <cstddef>
#include <cstdint>

#include <libubox/blob.h>

namespace ubox {

// A buffer's storage never grows past what a raw length can express.
constexpr std::size_t max_storage = BLOB_ATTR_LEN_MASK;

// Appends an attribute with id_len bits `id_flags` (id and extended flag) and
// room for `payload` bytes after the innermost open container's last member,
// and adds its padded length to that container. The padding is zeroed; the
// payload is the caller's to write. NULL (and the buffer unchanged) when the
// buffer has no head, the storage would pass max_storage, or cannot grow.
blob_attr *append(blob_buf *buf, std::uint32_t id_flags, std::size_t payload);

// Offset of an attribute inside the buffer's storage.
inline std::size_t offset_of(const blob_buf *buf, const blob_attr *attr)
{
	return static_cast<std::size_t>(reinterpret_cast<const char *>(attr) -
					static_cast<const char *>(buf->buf));
}

inline blob_attr *attr_at(const blob_buf *buf, std::size_t offset)
{
	return reinterpret_cast<blob_attr *>(static_cast<char *>(buf->buf) + offset);
}

// A container's cookie is the offset of the container it was opened in, plus
// one so that it is never NULL; offsets survive the storage moving.
inline void *cookie_for(std::size_t parent_offset)
{
	return reinterpret_cast<void *>(static_cast<std::uintptr_t>(parent_offset) + 1);
}

inline std::size_t cookie_offset(const void *cookie)
{
	return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(cookie) - 1);
}

} // namespace ubox
