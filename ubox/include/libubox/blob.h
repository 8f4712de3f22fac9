// SPDX-License-Identifier: ISC
/*
 * Blob attributes and buffers: the libubox subset that vostrel uses, with
 * libubox's names and wire format.
 *
 * An attribute is a 4-byte header (id_len) and its payload. id_len is a
 * big-endian 32-bit number: bit 31 the extended flag, bits 30..24 the id,
 * bits 23..0 the raw length (header + payload, without padding). Attributes
 * follow one another at multiples of 4 bytes; padding bytes are zero.
 *
 * Every multi-byte number is read and written byte by byte, so the bytes are
 * the same on every CPU and no access depends on alignment.
 */
#ifndef VOSTREL_UBOX_BLOB_H
#define VOSTREL_UBOX_BLOB_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BLOB_ATTR_ID_MASK 0x7f000000
#define BLOB_ATTR_ID_SHIFT 24
#define BLOB_ATTR_LEN_MASK 0x00ffffff
#define BLOB_ATTR_ALIGN 4
#define BLOB_ATTR_EXTENDED 0x80000000

struct blob_attr {
	uint32_t id_len;
	char data[];
} __attribute__((packed));

struct blob_buf {
	struct blob_attr *head;
	bool (*grow)(struct blob_buf *buf, int minlen);
	int buflen;
	void *buf;
};

/* Big-endian 32-bit numbers at any address. */
static inline uint32_t ubox_load_be32(const void *p)
{
	const unsigned char *b = (const unsigned char *)p;
	return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 |
	       (uint32_t)b[2] << 8 | (uint32_t)b[3];
}

static inline void ubox_store_be32(void *p, uint32_t v)
{
	unsigned char *b = (unsigned char *)p;
	b[0] = (unsigned char)(v >> 24);
	b[1] = (unsigned char)(v >> 16);
	b[2] = (unsigned char)(v >> 8);
	b[3] = (unsigned char)v;
}

static inline uint32_t ubox_attr_id_len(const struct blob_attr *attr)
{
	return ubox_load_be32(attr);
}

static inline void *blob_data(const struct blob_attr *attr)
{
	return (void *)((const char *)attr + sizeof(struct blob_attr));
}

static inline unsigned int blob_id(const struct blob_attr *attr)
{
	return (ubox_attr_id_len(attr) & BLOB_ATTR_ID_MASK) >> BLOB_ATTR_ID_SHIFT;
}

static inline bool blob_is_extended(const struct blob_attr *attr)
{
	return (ubox_attr_id_len(attr) & BLOB_ATTR_EXTENDED) != 0;
}

static inline size_t blob_raw_len(const struct blob_attr *attr)
{
	return ubox_attr_id_len(attr) & BLOB_ATTR_LEN_MASK;
}

/* The payload length; 0 for a damaged header shorter than itself. */
static inline size_t blob_len(const struct blob_attr *attr)
{
	size_t raw = blob_raw_len(attr);
	return raw < sizeof(struct blob_attr) ? 0 : raw - sizeof(struct blob_attr);
}

static inline size_t blob_pad_len(const struct blob_attr *attr)
{
	return (blob_raw_len(attr) + BLOB_ATTR_ALIGN - 1) &
	       ~(size_t)(BLOB_ATTR_ALIGN - 1);
}

static inline struct blob_attr *blob_next(const struct blob_attr *attr)
{
	return (struct blob_attr *)((const char *)attr + blob_pad_len(attr));
}

/*
 * Sets a grow function when buf->grow is NULL, makes storage when there is
 * none (a zero-filled or freed descriptor) or reuses it, and writes an empty,
 * not extended head attribute with this id. 0, or -ENOMEM.
 */
UBOX_API int blob_buf_init(struct blob_buf *buf, int id);

/* Releases the storage; buf, head and buflen become NULL/0. */
UBOX_API void blob_buf_free(struct blob_buf *buf);

/*
 * Makes the storage at least `required` bytes longer than buflen says, so
 * that additions within it need no more allocation; head follows the storage
 * when it moves. false, and the buffer unchanged, when the storage would
 * pass what a raw length can express or cannot grow.
 */
UBOX_API bool blob_buf_grow(struct blob_buf *buf, int required);

/* Closes the container that the cookie of its opening names. */
UBOX_API void blob_nest_end(struct blob_buf *buf, void *cookie);

/* A malloc'ed copy of the attribute and its padding, or NULL. */
UBOX_API struct blob_attr *blob_memdup(struct blob_attr *attr);

#ifdef __cplusplus
}
#endif

/*
 * Visits the attributes in the payload of attr (none when attr is NULL) while
 * at least a header is left and the current attribute's padded length is at
 * least 4 and no more than what is left. rem is an unsigned integer.
 */
#define blob_for_each_attr(pos, attr, rem)                                     \
	for (rem = (attr) ? blob_len(attr) : 0,                                \
	    pos = (struct blob_attr *)((attr) ? blob_data(attr) : NULL);       \
	     rem >= sizeof(struct blob_attr) && blob_pad_len(pos) <= rem &&    \
	     blob_pad_len(pos) >= sizeof(struct blob_attr);                    \
	     rem -= blob_pad_len(pos), pos = blob_next(pos))

#endif
