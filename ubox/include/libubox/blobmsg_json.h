// SPDX-License-Identifier: ISC
/*
 * JSON to blobmsg over json-c (the libubox subset that vostrel uses).
 *
 * object -> TABLE (json-c's member order), array -> ARRAY (unnamed members),
 * string -> STRING (up to its first NUL), true/false -> INT8 1/0, integer in
 * the signed 32-bit range -> INT32, other integer -> INT64, other number ->
 * DOUBLE, null -> UNSPEC without value bytes.
 */
#ifndef VOSTREL_UBOX_BLOBMSG_JSON_H
#define VOSTREL_UBOX_BLOBMSG_JSON_H

#include <stdbool.h>

#include "blobmsg.h"

#ifdef __cplusplus
extern "C" {
#endif

struct json_object;

/*
 * Adds every member of a JSON object, in order. false for anything but an
 * object, and at the first member that cannot be added: that member is taken
 * out whole, the members before it stay.
 */
UBOX_API bool blobmsg_add_object(struct blob_buf *b, struct json_object *obj);

/* Adds one JSON value under a name (NULL: unnamed); false leaves b as it was. */
UBOX_API bool blobmsg_add_json_element(struct blob_buf *b, const char *name,
				       struct json_object *obj);

/* Reads a JSON file whose top level is an object and adds its members. */
UBOX_API bool blobmsg_add_json_from_file(struct blob_buf *b, const char *file);

/* The same for JSON text. */
UBOX_API bool blobmsg_add_json_from_string(struct blob_buf *b, const char *str);

#ifdef __cplusplus
}
#endif

#endif
