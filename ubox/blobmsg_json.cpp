// SPDX-License-Identifier: ISC
// JSON to blobmsg over json-c: one handler per JSON type, and a member that
// cannot be added whole is taken out again.

#include <cstdint>

#include <json-c/json.h>

#include <libubox/blobmsg_json.h>

#include "ubox_internal.h"

namespace {

bool add_null(blob_buf *b, const char *name, json_object *)
{
	return blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, name, nullptr, 0) == 0;
}

bool add_bool(blob_buf *b, const char *name, json_object *obj)
{
	return blobmsg_add_u8(b, name, json_object_get_boolean(obj) ? 1 : 0) == 0;
}

bool add_double(blob_buf *b, const char *name, json_object *obj)
{
	return blobmsg_add_double(b, name, json_object_get_double(obj)) == 0;
}

bool add_int(blob_buf *b, const char *name, json_object *obj)
{
	const std::int64_t v = json_object_get_int64(obj);
	if (v >= INT32_MIN && v <= INT32_MAX)
		return blobmsg_add_u32(b, name, static_cast<std::uint32_t>(v)) == 0;
	return blobmsg_add_u64(b, name, static_cast<std::uint64_t>(v)) == 0;
}

// json-c keeps the length of a string with NUL bytes in it; the blob holds
// the text up to the first one.
bool add_string(blob_buf *b, const char *name, json_object *obj)
{
	return blobmsg_add_string(b, name, json_object_get_string(obj)) == 0;
}

bool add_table(blob_buf *b, const char *name, json_object *obj)
{
	void *cookie = blobmsg_open_table(b, name);
	if (!cookie)
		return false;
	const bool ok = blobmsg_add_object(b, obj);
	blobmsg_close_table(b, cookie);
	return ok;
}

bool add_array(blob_buf *b, const char *name, json_object *obj)
{
	void *cookie = blobmsg_open_array(b, name);
	if (!cookie)
		return false;
	bool ok = true;
	const std::size_t n = json_object_array_length(obj);
	for (std::size_t i = 0; ok && i < n; i++)
		ok = blobmsg_add_json_element(b, nullptr, json_object_array_get_idx(obj, i));
	blobmsg_close_array(b, cookie);
	return ok;
}

using add_fn = bool (*)(blob_buf *, const char *, json_object *);
struct json_handler {
	json_type type;
	add_fn add;
};
constexpr json_handler handlers[] = {
	{json_type_null, add_null},	    {json_type_boolean, add_bool},
	{json_type_double, add_double},	    {json_type_int, add_int},
	{json_type_object, add_table},	    {json_type_array, add_array},
	{json_type_string, add_string},
};

// The table is in json_type order, so a value's type picks its row
// directly instead of a search on every value of the document.
constexpr bool handlers_in_type_order()
{
	for (std::size_t i = 0; i < sizeof(handlers) / sizeof(handlers[0]); i++)
		if (handlers[i].type != static_cast<json_type>(i))
			return false;
	return true;
}
static_assert(handlers_in_type_order(), "row i handles json_type i");

bool add_value(blob_buf *b, const char *name, json_object *obj)
{
	const auto type = static_cast<std::size_t>(json_object_get_type(obj));
	if (type >= sizeof(handlers) / sizeof(handlers[0]))
		return false;
	return handlers[type].add(b, name, obj);
}

bool has_head(const blob_buf *b)
{
	return b && b->head && b->buf;
}

} // namespace

// The innermost open container before the value is all that an addition
// changes in the bytes already there (its position and length), so keeping
// those two undoes a failed value whole.
bool blobmsg_add_json_element(blob_buf *b, const char *name, json_object *obj)
{
	if (!has_head(b))
		return false;
	const std::size_t head = ubox::offset_of(b, b->head);
	const std::uint32_t head_id_len = ubox_load_be32(b->head);
	if (add_value(b, name, obj))
		return true;
	b->head = ubox::attr_at(b, head);
	ubox_store_be32(b->head, head_id_len);
	return false;
}

bool blobmsg_add_object(blob_buf *b, json_object *obj)
{
	if (!has_head(b) || json_object_get_type(obj) != json_type_object)
		return false;
	json_object_iter it;
	json_object_object_foreachC(obj, it)
	{
		if (!blobmsg_add_json_element(b, it.key, it.val))
			return false;
	}
	return true;
}

namespace {

// Adds the members of a parsed document whose top level is an object, and
// releases the document.
bool add_document(blob_buf *b, json_object *doc)
{
	if (!doc)
		return false;
	const bool ok = json_object_get_type(doc) == json_type_object &&
			blobmsg_add_object(b, doc);
	json_object_put(doc);
	return ok;
}

} // namespace

bool blobmsg_add_json_from_file(blob_buf *b, const char *file)
{
	return file && add_document(b, json_object_from_file(file));
}

bool blobmsg_add_json_from_string(blob_buf *b, const char *str)
{
	return str && add_document(b, json_tokener_parse(str));
}
