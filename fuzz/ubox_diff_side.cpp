// SPDX-License-Identifier: ISC
// One side of the differential target, compiled twice: against the bundled
// layer's headers (ubox/include, its names renamed by ubox_diff_names.h) as
// diff::bundled_layer, and against OpenWrt's libubox as diff::openwrt_layer.
// DIFF_LAYER names the object this copy defines.

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libubox/blobmsg.h>
#include <libubox/blobmsg_json.h>
}

#include "internal.h"
#include "ubox_diff.h"

#ifndef DIFF_LAYER
#error "DIFF_LAYER must name the layer this copy defines"
#endif

namespace {

// Every key that the library reads at the top, and a few names and types
// that test the policy rules: any type, the integer cast, the empty name, and
// one name under two types, of which only the first of each matches.
const blobmsg_policy keys[] = {
	{"model", BLOBMSG_TYPE_TABLE},	     {"bridge", BLOBMSG_TYPE_TABLE},
	{"network", BLOBMSG_TYPE_TABLE},     {"switch", BLOBMSG_TYPE_TABLE},
	{"modems", BLOBMSG_TYPE_ARRAY},	     {"hwinfo", BLOBMSG_TYPE_TABLE},
	{"release_version", BLOBMSG_TYPE_STRING}, {"serial", BLOBMSG_TYPE_ARRAY},
	{"", BLOBMSG_TYPE_UNSPEC},	     {"a", BLOBMSG_CAST_INT64},
	{"a", BLOBMSG_TYPE_DOUBLE},	     {"a", BLOBMSG_TYPE_INT8},
	{"b", BLOBMSG_TYPE_UNSPEC},	     {"b", BLOBMSG_TYPE_STRING},
	{"name", BLOBMSG_TYPE_STRING},	     {"usb", BLOBMSG_TYPE_BOOL},
};
constexpr int key_count = sizeof(keys) / sizeof(keys[0]);

// A fresh buffer for each document, as the loader has; and one kept for the
// documents that start near the limit, whose storage is made once.
blob_buf fresh;
blob_buf near_limit;
blob_buf *current;

// Storage for a whole blob at once, for the buffer kept near the limit.
bool grow_whole(blob_buf *b, int minlen)
{
	const std::size_t whole = (std::size_t{1} << 24) + 256;
	std::size_t size = static_cast<std::size_t>(b->buflen) + static_cast<std::size_t>(minlen);
	if (size < whole)
		size = whole;
	void *grown = std::realloc(b->buf, size);
	if (!grown)
		return false;
	std::memset(static_cast<char *>(grown) + b->buflen, 0,
		    size - static_cast<std::size_t>(b->buflen));
	b->buf = grown;
	b->buflen = static_cast<int>(size);
	return true;
}

void put_be32(void *p, std::uint32_t v)
{
	auto *b = static_cast<unsigned char *>(p);
	b[0] = static_cast<unsigned char>(v >> 24);
	b[1] = static_cast<unsigned char>(v >> 16);
	b[2] = static_cast<unsigned char>(v >> 8);
	b[3] = static_cast<unsigned char>(v);
}

// Sets the kept buffer up with a filler attribute of n value bytes (a
// multiple of 4) behind an empty head, as blobmsg_add_field of n bytes
// under the empty name would leave it: the filler's header and name header
// are written here, its value bytes are whatever the storage holds (they are
// not compared), so that a document near the limit does not cost a 16 MB
// copy. The storage after the filler is filled with this layer's own byte,
// so that a padding byte left unwritten shows as a difference.
bool set_up_near_limit(std::size_t n)
{
	if (!near_limit.buf)
		near_limit.grow = grow_whole;
	if (blob_buf_init(&near_limit, BLOBMSG_TYPE_TABLE) != 0)
		return false;
	const std::size_t used = diff::filler_overhead + n;
	if (static_cast<std::size_t>(near_limit.buflen) < used)
		return false;
	auto *storage = static_cast<unsigned char *>(near_limit.buf);
	put_be32(storage, static_cast<std::uint32_t>(BLOBMSG_TYPE_TABLE) << 24 |
				  static_cast<std::uint32_t>(used));
	put_be32(storage + 4, 0x80000000u | static_cast<std::uint32_t>(BLOBMSG_TYPE_UNSPEC) << 24 |
				      static_cast<std::uint32_t>(8 + n));
	std::memset(storage + 8, 0, 4);
	std::memset(storage + used, DIFF_PATTERN, static_cast<std::size_t>(near_limit.buflen) - used);
	return true;
}

void parse(const blob_attr *head, void *data, std::size_t len, std::vector<long> &out)
{
	blob_attr *tb[key_count];
	out.push_back(blobmsg_parse(keys, key_count, tb, data, static_cast<unsigned int>(len)));
	for (const blob_attr *found : tb)
		out.push_back(found ? reinterpret_cast<const char *>(found) -
					      reinterpret_cast<const char *>(head)
				    : -1);
}

// The containers below attr, depth first, in order. In a blob that no
// conversion made, only those that the library itself would read, whose
// name header is sound, and not deeper than blobmsg_fuzz goes.
void parse_members(const blob_attr *head, const blob_attr *attr, std::vector<long> &out,
		   bool vet = false, int depth = 0)
{
	if (vet && depth > 64)
		return;
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(attr), rem)
	{
		const int type = static_cast<int>(blob_id(cur));
		if (type != BLOBMSG_TYPE_TABLE && type != BLOBMSG_TYPE_ARRAY)
			continue;
		if (vet && !vostrel::attr_is_sound(cur))
			continue;
		out.push_back(reinterpret_cast<const char *>(cur) - reinterpret_cast<const char *>(head));
		parse(head, blobmsg_data(cur), blobmsg_data_len(cur), out);
		parse_members(head, cur, out, vet, depth + 1);
	}
}

std::vector<long> parse_raw(const void *raw)
{
	const auto *head = static_cast<const blob_attr *>(raw);
	std::vector<long> out;
	parse(head, blob_data(head), blob_len(head), out);
	parse_members(head, head, out, true);
	return out;
}

void release()
{
	blob_buf_free(&fresh);
}

diff::conversion convert(json_object *doc, const char *text, std::size_t filler)
{
	release();
	diff::conversion c;
	if (filler) {
		current = &near_limit;
		if (!set_up_near_limit(filler))
			return c;
	} else {
		current = &fresh;
		std::memset(&fresh, 0, sizeof(fresh));
		if (blob_buf_init(&fresh, BLOBMSG_TYPE_TABLE) != 0)
			return c;
	}
	c.ready = true;
	c.added = doc ? blobmsg_add_object(current, doc)
		      : blobmsg_add_json_from_string(current, text);
	blob_attr *head = current->head;
	c.head = reinterpret_cast<const unsigned char *>(head);
	c.len = blob_pad_len(head);
	// The head is read as the loader reads it, the tables and arrays in it
	// as the library's sections read theirs.
	parse(head, blob_data(head), blob_len(head), c.parsed);
	parse_members(head, head, c.parsed);
	return c;
}

} // namespace

namespace diff {
extern const layer DIFF_LAYER = {DIFF_LAYER_NAME, convert, release, parse_raw};
} // namespace diff
