// SPDX-License-Identifier: ISC
// blobmsg: adding named attributes and nested containers, and checking and
// matching attributes against a policy.

#include <cerrno>
#include <cstring>

#include <libubox/blobmsg.h>

#include "ubox_internal.h"

namespace {

constexpr int max_id = BLOB_ATTR_ID_MASK >> BLOB_ATTR_ID_SHIFT;
constexpr std::size_t max_namelen = 0xffff;

// Appends an extended attribute: the name header, then len bytes of data.
blob_attr *add_attr(blob_buf *buf, int type, const char *name, const void *data,
		    std::size_t len)
{
	if (type < 0 || type > max_id || (!data && len) || len > ubox::max_storage)
		return nullptr;
	if (!name)
		name = "";
	const std::size_t namelen = std::strlen(name);
	if (namelen > max_namelen)
		return nullptr;
	const std::size_t hdrlen = static_cast<std::size_t>(
		blobmsg_hdrlen(static_cast<unsigned int>(namelen)));

	blob_attr *attr = ubox::append(
		buf, BLOB_ATTR_EXTENDED | static_cast<std::uint32_t>(type) << BLOB_ATTR_ID_SHIFT,
		hdrlen + len);
	if (!attr)
		return nullptr;
	auto *p = static_cast<unsigned char *>(blob_data(attr));
	// The name's NUL and padding lie in the header's last 4-byte word: zero
	// it with one store before the name is copied over its start.
	const std::uint32_t zero = 0;
	std::memcpy(p + hdrlen - sizeof(zero), &zero, sizeof(zero));
	p[0] = static_cast<unsigned char>(namelen >> 8);
	p[1] = static_cast<unsigned char>(namelen);
	std::memcpy(p + sizeof(blobmsg_hdr), name, namelen);
	if (len)
		std::memcpy(p + hdrlen, data, len);
	return attr;
}

// The value lengths that each type accepts.
struct value_rule {
	std::size_t min;
	std::size_t max;
};
constexpr std::size_t unbounded = static_cast<std::size_t>(-1);
constexpr value_rule value_rules[] = {
	/* UNSPEC */ {0, unbounded},
	/* ARRAY  */ {0, unbounded},
	/* TABLE  */ {0, unbounded},
	/* STRING */ {1, unbounded}, // and the last byte is NUL
	/* INT64  */ {8, 8},
	/* INT32  */ {4, 4},
	/* INT16  */ {2, 2},
	/* INT8   */ {1, 1},
	/* DOUBLE */ {8, unbounded},
};
static_assert(sizeof(value_rules) / sizeof(value_rules[0]) == BLOBMSG_TYPE_LAST + 1,
	      "one rule per type");

// An attribute with `rem` bytes left in the data: its header and length lie
// inside the data, an extended one has a whole, NUL-terminated name, and its
// id and value are of a known type and fitting size.
bool attr_is_valid(const blob_attr *attr, std::size_t rem)
{
	const std::size_t raw = blob_raw_len(attr);
	if (raw < sizeof(blob_attr) || raw > rem)
		return false;
	if (blob_is_extended(attr)) {
		const std::size_t len = blob_len(attr);
		if (len < sizeof(blobmsg_hdr))
			return false;
		const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(attr));
		const int namelen = blobmsg_namelen(hdr);
		if (static_cast<std::size_t>(blobmsg_hdrlen(static_cast<unsigned int>(namelen))) > len ||
		    hdr->name[namelen] != 0)
			return false;
	}

	const unsigned int id = blob_id(attr);
	if (id > BLOBMSG_TYPE_LAST)
		return false;
	const std::size_t vlen = blobmsg_data_len(attr);
	if (vlen < value_rules[id].min || vlen > value_rules[id].max)
		return false;
	return id != BLOBMSG_TYPE_STRING ||
	       static_cast<const char *>(blobmsg_data(attr))[vlen - 1] == '\0';
}

bool type_matches(enum blobmsg_type wanted, unsigned int id)
{
	switch (wanted) {
	case BLOBMSG_TYPE_UNSPEC:
		return true;
	case BLOBMSG_CAST_INT64:
		return id == BLOBMSG_TYPE_INT8 || id == BLOBMSG_TYPE_INT16 ||
		       id == BLOBMSG_TYPE_INT32 || id == BLOBMSG_TYPE_INT64;
	default:
		return id == static_cast<unsigned int>(wanted);
	}
}

} // namespace

int blobmsg_add_field(blob_buf *buf, int type, const char *name, const void *data,
		      unsigned int len)
{
	return add_attr(buf, type, name, data, len) ? 0 : -ENOMEM;
}

void *blobmsg_open_nested(blob_buf *buf, const char *name, bool array)
{
	if (!buf || !buf->head || !buf->buf)
		return nullptr;
	const std::size_t parent = ubox::offset_of(buf, buf->head);
	blob_attr *attr = add_attr(buf, array ? BLOBMSG_TYPE_ARRAY : BLOBMSG_TYPE_TABLE,
				   name, nullptr, 0);
	if (!attr)
		return nullptr;
	buf->head = attr;
	return ubox::cookie_for(parent);
}

int blobmsg_parse(const blobmsg_policy *policy, int policy_len, blob_attr **tb,
		  void *data, unsigned int len)
{
	const int n = policy && tb && policy_len > 0 ? policy_len : 0;
	for (int i = 0; i < n; i++)
		tb[i] = nullptr;
	if (!data || !len)
		return -EINVAL;

	// The entries' name lengths, measured once per call instead of once per
	// attribute and entry (a list of 36 keys over 36 members would measure
	// 1296 names); an entry without a name gets a length no name has.
	// Entries past the first `measured` are measured as they come.
	constexpr int measured = 64;
	constexpr std::size_t no_name = static_cast<std::size_t>(-1);
	auto name_length = [policy](int i) {
		return policy[i].name ? std::strlen(policy[i].name) : no_name;
	};
	std::size_t name_len[measured];
	for (int i = 0; i < n && i < measured; i++)
		name_len[i] = name_length(i);

	auto *pos = static_cast<blob_attr *>(data);
	for (std::size_t rem = len; rem >= sizeof(blob_attr) && blob_pad_len(pos) <= rem &&
				    blob_pad_len(pos) >= sizeof(blob_attr);
	     rem -= blob_pad_len(pos), pos = blob_next(pos)) {
		if (!attr_is_valid(pos, rem))
			return -1;
		if (!blob_is_extended(pos))
			continue;
		const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(pos));
		const std::size_t namelen = static_cast<std::size_t>(blobmsg_namelen(hdr));
		// The length rules out most entries, so it is tested first.
		for (int i = 0; i < n; i++) {
			const std::size_t wanted = i < measured ? name_len[i] : name_length(i);
			if (wanted == namelen && !tb[i] && type_matches(policy[i].type, blob_id(pos)) &&
			    std::memcmp(policy[i].name, hdr->name, namelen) == 0)
				tb[i] = pos;
		}
	}
	return 0;
}
