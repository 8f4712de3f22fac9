// SPDX-License-Identifier: ISC
/* Built as C99 only to prove that the libubox headers are plain C. */
#include <libubox/blob.h>
#include <libubox/blobmsg.h>
#include <libubox/blobmsg_json.h>

size_t ubox_header_check(struct blob_attr *attr);

size_t ubox_header_check(struct blob_attr *attr)
{
	struct blob_attr *pos;
	size_t rem, n = 0;

	blobmsg_for_each_attr(pos, attr, rem)
		n += blobmsg_data_len(pos);
	blob_for_each_attr(pos, attr, rem)
		n += blob_len(pos);
	return n;
}
