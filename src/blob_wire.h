// SPDX-License-Identifier: ISC
// The blobmsg wire format byte by byte, for the two places that write a
// document's attributes straight into a blob buffer: the board file's
// reader (reader.cpp) and the conversion of what json-c parsed
// (loader.cpp). An attribute is its id_len (big-endian: the extended bit,
// the type, the raw length), for a named one the name's length (16 bits),
// the name, its NUL and zero padding up to 4 bytes, then the value and zero
// padding up to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vostrel {
namespace wire {

constexpr std::uint32_t extended = 0x80000000u;
constexpr unsigned id_shift = 24;
constexpr std::uint32_t len_mask = 0x00ffffffu;

constexpr std::size_t pad4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The bytes an attribute takes before its value: id_len, and the name
// header of a name of namelen bytes with its NUL and padding.
constexpr std::size_t head_len(std::size_t namelen) { return 4 + pad4(2 + namelen + 1); }

inline void store_be32(char *p, std::uint32_t v)
{
	const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
				    static_cast<unsigned char>(v >> 16),
				    static_cast<unsigned char>(v >> 8),
				    static_cast<unsigned char>(v)};
	std::memcpy(p, b, 4);
}

inline std::uint32_t load_be32(const char *p)
{
	unsigned char b[4];
	std::memcpy(b, p, 4);
	return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
	       std::uint32_t{b[2]} << 8 | b[3];
}

inline void store_be64(char *p, std::uint64_t v)
{
	store_be32(p, static_cast<std::uint32_t>(v >> 32));
	store_be32(p + 4, static_cast<std::uint32_t>(v));
}

inline void store_zero32(char *p)
{
	const std::uint32_t zero = 0;
	std::memcpy(p, &zero, 4);
}

// The id_len of an extended attribute of the given blobmsg type whose bytes
// (header, name and value, without the value's padding) are raw long.
inline void store_head(char *p, unsigned type, std::size_t raw)
{
	store_be32(p, extended | type << id_shift | static_cast<std::uint32_t>(raw));
}

} // namespace wire
} // namespace vostrel
