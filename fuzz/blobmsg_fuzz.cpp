// SPDX-License-Identifier: ISC
// Fuzz target: raw bytes as blobmsg data, through blobmsg_parse (the bundled
// layer's or OpenWrt's libubox, whichever the library is built with),
// the walks, and the checks and key-list helpers that the library applies to
// attributes nobody has vetted. Whatever blobmsg_parse accepts is read with
// the accessor of its type and copied back into a buffer, which must give
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

volatile uint64_t sink;

// One entry per type, twice over: the first member of each name and type
// wins, so names "a" and "b" see different members.
const blobmsg_policy policy[] = {
	{"a", BLOBMSG_TYPE_UNSPEC}, {"a", BLOBMSG_TYPE_ARRAY},
	{"a", BLOBMSG_TYPE_TABLE},  {"a", BLOBMSG_TYPE_STRING},
	{"a", BLOBMSG_TYPE_INT64},  {"a", BLOBMSG_TYPE_INT32},
	{"a", BLOBMSG_TYPE_INT16},  {"a", BLOBMSG_TYPE_INT8},
	{"a", BLOBMSG_TYPE_DOUBLE}, {"a", BLOBMSG_CAST_INT64},
	{"", BLOBMSG_TYPE_UNSPEC},  {"b", BLOBMSG_TYPE_STRING},
	{"b", BLOBMSG_TYPE_TABLE},  {"b", BLOBMSG_TYPE_ARRAY},
	{nullptr, BLOBMSG_TYPE_STRING},
};
constexpr int policy_len = sizeof(policy) / sizeof(policy[0]);

// Reads a member that blobmsg_parse vetted, by its own type, and copies it
// into a fresh buffer: the copy's value must equal the original's.
void read_vetted(blob_attr *attr)
{
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_STRING:
		sink = sink + std::strlen(blobmsg_get_string(attr));
		break;
	case BLOBMSG_TYPE_INT64:
		sink = sink + blobmsg_get_u64(attr);
		break;
	case BLOBMSG_TYPE_INT32:
		sink = sink + blobmsg_get_u32(attr);
		break;
	case BLOBMSG_TYPE_INT16:
		sink = sink + blobmsg_get_u16(attr);
		break;
	case BLOBMSG_TYPE_INT8:
		sink = sink + blobmsg_get_bool(attr);
		break;
	case BLOBMSG_TYPE_DOUBLE:
		sink = sink + static_cast<uint64_t>(blobmsg_get_double(attr) != 0);
		break;
	default:
		break;
	}

	blob_buf b;
	std::memset(&b, 0, sizeof(b));
	if (blob_buf_init(&b, BLOBMSG_TYPE_TABLE) != 0)
		std::abort();
	const unsigned int len = static_cast<unsigned int>(blobmsg_data_len(attr));
	if (blobmsg_add_field(&b, blob_id(attr), blobmsg_name(attr),
			      blobmsg_data(attr), len) != 0)
		std::abort();
	const blob_attr *copy = static_cast<const blob_attr *>(blob_data(b.head));
	if (blob_id(copy) != blob_id(attr) ||
	    std::strcmp(blobmsg_name(copy), blobmsg_name(attr)) != 0 ||
	    blobmsg_data_len(copy) != len ||
	    std::memcmp(blobmsg_data(copy), blobmsg_data(attr), len) != 0)
		std::abort();
	blob_attr *dup = blob_memdup(const_cast<blob_attr *>(copy));
	if (!dup || std::memcmp(dup, copy, blob_pad_len(copy)) != 0)
		std::abort();
	std::free(dup);
	blob_buf_free(&b);
}

// Walks a container as the library's list walks do: each member is checked
// with attr_is_sound before its name or value is used, then parsed with the
// key list, and its own members walked in turn.
void walk(const blob_attr *container, int depth)
{
	if (depth > 64)
		return;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, container, rem)
	{
		// The walk never hands out a member that ends past its container.
		const char *end = static_cast<const char *>(blobmsg_data(container)) +
				  blobmsg_data_len(container);
		if (reinterpret_cast<const char *>(cur) + blob_pad_len(cur) > end)
			std::abort();
		if (!vostrel::attr_is_sound(cur))
			continue;
		if (const char *text = vostrel::attr_text(cur))
			sink = sink + std::strlen(text);
		if (blob_is_extended(cur))
			sink = sink + std::strlen(blobmsg_name(cur));

		blob_attr *tb[policy_len];
		vostrel::parse_keys(policy, tb, cur);
		for (blob_attr *found : tb)
			if (found)
				read_vetted(found);

		const int type = blob_id(cur);
		if (type == BLOBMSG_TYPE_TABLE || type == BLOBMSG_TYPE_ARRAY)
			walk(cur, depth + 1);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Exactly size bytes, so that a read past the data is caught.
	auto *bytes = static_cast<unsigned char *>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);

	// The raw bytes as the data of a parse.
	blob_attr *tb[policy_len];
	blobmsg_parse(policy, policy_len, tb, size ? bytes : nullptr,
		      static_cast<unsigned int>(size));
	for (blob_attr *found : tb)
		if (found)
			read_vetted(found);

	// The same bytes as the payload of a head table, walked and parsed.
	const size_t raw_len = sizeof(blob_attr) + size;
	if (raw_len <= BLOB_ATTR_LEN_MASK) {
		auto *head = static_cast<unsigned char *>(std::malloc(raw_len));
		const uint32_t v = (uint32_t{BLOBMSG_TYPE_TABLE} << BLOB_ATTR_ID_SHIFT) |
				   static_cast<uint32_t>(raw_len);
		head[0] = static_cast<unsigned char>(v >> 24);
		head[1] = static_cast<unsigned char>(v >> 16);
		head[2] = static_cast<unsigned char>(v >> 8);
		head[3] = static_cast<unsigned char>(v);
		if (size)
			std::memcpy(head + sizeof(blob_attr), data, size);
		walk(reinterpret_cast<blob_attr *>(head), 0);
		std::free(head);
	}

	std::free(bytes);
	return 0;
}
