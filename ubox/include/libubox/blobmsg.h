// SPDX-License-Identifier: ISC
/*
 * blobmsg: named, typed blob attributes (the libubox subset that vostrel
 * uses, with libubox's names and wire format).
 *
 * A blobmsg attribute is an extended blob attribute whose payload starts with
 * a name header: a big-endian 16-bit name length, the name, a NUL, and zero
 * bytes up to a multiple of 4. The value follows the header.
 */
#ifndef VOSTREL_UBOX_BLOBMSG_H
#define VOSTREL_UBOX_BLOBMSG_H

#include <string.h>

#include "blob.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BLOBMSG_ALIGN 2
#define BLOBMSG_PADDING(len)                                                   \
	(((len) + (1 << BLOBMSG_ALIGN) - 1) & ~((1 << BLOBMSG_ALIGN) - 1))

enum blobmsg_type {
	BLOBMSG_TYPE_UNSPEC,
	BLOBMSG_TYPE_ARRAY,
	BLOBMSG_TYPE_TABLE,
	BLOBMSG_TYPE_STRING,
	BLOBMSG_TYPE_INT64,
	BLOBMSG_TYPE_INT32,
	BLOBMSG_TYPE_INT16,
	BLOBMSG_TYPE_INT8,
	BLOBMSG_TYPE_DOUBLE,
	__BLOBMSG_TYPE_LAST,
	BLOBMSG_TYPE_LAST = __BLOBMSG_TYPE_LAST - 1,
	BLOBMSG_TYPE_BOOL = BLOBMSG_TYPE_INT8,
	/* Policy type only: any of the four integer types. */
	BLOBMSG_CAST_INT64 = __BLOBMSG_TYPE_LAST
};

struct blobmsg_hdr {
	uint16_t namelen;
	uint8_t name[];
} __attribute__((packed));

struct blobmsg_policy {
	const char *name;
	enum blobmsg_type type;
};

static inline int blobmsg_hdrlen(unsigned int namelen)
{
	return BLOBMSG_PADDING((int)(sizeof(struct blobmsg_hdr) + namelen + 1));
}

static inline int blobmsg_namelen(const struct blobmsg_hdr *hdr)
{
	const unsigned char *b = (const unsigned char *)hdr;
	return b[0] << 8 | b[1];
}

static inline const char *blobmsg_name(const struct blob_attr *attr)
{
	return (const char *)blob_data(attr) + sizeof(struct blobmsg_hdr);
}

static inline int blobmsg_type(const struct blob_attr *attr)
{
	return (int)blob_id(attr);
}

/* The value: after the name header, or the whole payload of a plain attribute. */
static inline void *blobmsg_data(const struct blob_attr *attr)
{
	char *data;

	if (!attr)
		return NULL;
	data = (char *)blob_data(attr);
	if (blob_is_extended(attr))
		data += blobmsg_hdrlen(
			blobmsg_namelen((const struct blobmsg_hdr *)data));
	return data;
}

/* The value's length; 0 when a damaged name header claims more. */
static inline size_t blobmsg_data_len(const struct blob_attr *attr)
{
	const char *start, *end;

	if (!attr)
		return 0;
	start = (const char *)blobmsg_data(attr);
	end = (const char *)blob_data(attr) + blob_len(attr);
	return start > end ? 0 : (size_t)(end - start);
}

static inline size_t blobmsg_len(const struct blob_attr *attr)
{
	return blobmsg_data_len(attr);
}

/* Value readers; none checks the type, callers do. */
static inline uint8_t blobmsg_get_u8(struct blob_attr *attr)
{
	return *(const uint8_t *)blobmsg_data(attr);
}

static inline bool blobmsg_get_bool(struct blob_attr *attr)
{
	return blobmsg_get_u8(attr) != 0;
}

static inline uint16_t blobmsg_get_u16(struct blob_attr *attr)
{
	const unsigned char *b = (const unsigned char *)blobmsg_data(attr);
	return (uint16_t)(b[0] << 8 | b[1]);
}

static inline uint32_t blobmsg_get_u32(struct blob_attr *attr)
{
	return ubox_load_be32(blobmsg_data(attr));
}

static inline uint64_t blobmsg_get_u64(struct blob_attr *attr)
{
	const char *b = (const char *)blobmsg_data(attr);
	return (uint64_t)ubox_load_be32(b) << 32 | ubox_load_be32(b + 4);
}

static inline double blobmsg_get_double(struct blob_attr *attr)
{
	uint64_t bits = blobmsg_get_u64(attr);
	double v;

	memcpy(&v, &bits, sizeof(v));
	return v;
}

static inline char *blobmsg_get_string(struct blob_attr *attr)
{
	return attr ? (char *)blobmsg_data(attr) : NULL;
}

/*
 * Fills tb[0..policy_len) with the first attribute in data[0..len) that
 * matches each policy entry by name and type. 0; -1 at the first damaged
 * attribute (entries found before it stay); -EINVAL for no data.
 */
UBOX_API int blobmsg_parse(const struct blobmsg_policy *policy, int policy_len,
			   struct blob_attr **tb, void *data, unsigned int len);

/*
 * Appends one attribute to the innermost open table or array (else to the
 * head). A NULL name is the empty name. 0, or negative with nothing added.
 */
UBOX_API int blobmsg_add_field(struct blob_buf *buf, int type, const char *name,
			       const void *data, unsigned int len);

/* Opens a table or an array; the cookie closes it, NULL when it failed. */
UBOX_API void *blobmsg_open_nested(struct blob_buf *buf, const char *name, bool array);

static inline void *blobmsg_open_table(struct blob_buf *buf, const char *name)
{
	return blobmsg_open_nested(buf, name, false);
}

static inline void *blobmsg_open_array(struct blob_buf *buf, const char *name)
{
	return blobmsg_open_nested(buf, name, true);
}

static inline void blobmsg_close_table(struct blob_buf *buf, void *cookie)
{
	blob_nest_end(buf, cookie);
}

static inline void blobmsg_close_array(struct blob_buf *buf, void *cookie)
{
	blob_nest_end(buf, cookie);
}

static inline int blobmsg_add_string(struct blob_buf *buf, const char *name,
				     const char *string)
{
	if (!string)
		return -1;
	return blobmsg_add_field(buf, BLOBMSG_TYPE_STRING, name, string,
				 (unsigned int)strlen(string) + 1);
}

static inline int blobmsg_add_u8(struct blob_buf *buf, const char *name,
				 uint8_t val)
{
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT8, name, &val, 1);
}

static inline int blobmsg_add_u16(struct blob_buf *buf, const char *name,
				  uint16_t val)
{
	unsigned char b[2];

	b[0] = (unsigned char)(val >> 8);
	b[1] = (unsigned char)val;
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT16, name, b, 2);
}

static inline int blobmsg_add_u32(struct blob_buf *buf, const char *name,
				  uint32_t val)
{
	unsigned char b[4];

	ubox_store_be32(b, val);
	return blobmsg_add_field(buf, BLOBMSG_TYPE_INT32, name, b, 4);
}

static inline int ubox_add_be64(struct blob_buf *buf, int type,
				const char *name, uint64_t val)
{
	unsigned char b[8];

	ubox_store_be32(b, (uint32_t)(val >> 32));
	ubox_store_be32(b + 4, (uint32_t)val);
	return blobmsg_add_field(buf, type, name, b, 8);
}

static inline int blobmsg_add_u64(struct blob_buf *buf, const char *name,
				  uint64_t val)
{
	return ubox_add_be64(buf, BLOBMSG_TYPE_INT64, name, val);
}

static inline int blobmsg_add_double(struct blob_buf *buf, const char *name,
				     double val)
{
	uint64_t bits;

	memcpy(&bits, &val, sizeof(bits));
	return ubox_add_be64(buf, BLOBMSG_TYPE_DOUBLE, name, bits);
}

#ifdef __cplusplus
}
#endif

/*
 * Visits the members of a table or array (none when attr is NULL) while at
 * least a header is left and the current member's padded length is at least 4
 * and no more than what is left. rem is an unsigned integer.
 */
#define blobmsg_for_each_attr(pos, attr, rem)                                  \
	for (rem = (attr) ? blobmsg_data_len(attr) : 0,                        \
	    pos = (struct blob_attr *)((attr) ? blobmsg_data(attr) : NULL);    \
	     rem >= sizeof(struct blob_attr) && blob_pad_len(pos) <= rem &&    \
	     blob_pad_len(pos) >= sizeof(struct blob_attr);                    \
	     rem -= blob_pad_len(pos), pos = blob_next(pos))

#endif
