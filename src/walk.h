// SPDX-License-Identifier: ISC
// The record walker: a board record, one modem or a blobmsg value handed to
// an emitter as a JSON-shaped stream, so that every way out (the command's
// JSON, the ubus replies, the language bindings) gives the same object for
// the same board. In the static archive and in the private shared object
// libvostrel-tools.so.0: libvostrel.so.1 does not carry it.
#pragma once

#include <cstddef>

#include "tools_api.h"
#include "vostrel.h"

namespace vostrel {

// Receives a record as a JSON-shaped stream. key is the member name inside
// an object and NULL inside an array (and for the outermost value).
struct record_emitter {
	void *ctx;
	void (*open)(void *ctx, const char *key, bool array);   // { or [
	void (*close)(void *ctx, bool array);                   // } or ]
	void (*text)(void *ctx, const char *key, const char *value, std::size_t len);
	void (*number)(void *ctx, const char *key, long long value);
	void (*boolean)(void *ctx, const char *key, bool value);
	void (*null)(void *ctx, const char *key);
	// A double inside a blob (a modem's "service_modes" may hold one). May
	// be NULL: the value is then given to null.
	void (*real)(void *ctx, const char *key, double value);
};

// The whole record as one object: model, bridge, release_version, networks,
// switches, modems (each with its role), hwinfo (every flag by its key) and
// serial. Counts are bounded by the capacities of their arrays; a NULL
// string is a null.
VOSTREL_TOOLS_API void walk_board(const vostrel_board &board, const record_emitter &out);

// The same, with doc the document the record was built from: a network port
// that the file writes as a plain string also gets a member "string" with
// that text, which the record does not keep.
VOSTREL_TOOLS_API void walk_board(const vostrel_board &board, const record_emitter &out,
				     const blob_attr *doc);

// One modem object, with its role ("modem_type" and "role").
VOSTREL_TOOLS_API void walk_modem(const vostrel_modem &modem, const record_emitter &out);

// A blobmsg value under key: tables as objects, arrays, strings, every
// integer width, booleans, doubles, and UNSPEC (or anything unsound, or
// nested deeper than json-c ever nests) as null; an unsound member of a
// table is left out. A buffer head (not extended) is given as the table it
// holds.
VOSTREL_TOOLS_API void walk_blob(const blob_attr *attr, const char *key, const record_emitter &out);

// The text of port `port` of the network `network` (both counted from 0) of
// doc when the file writes that port as a plain string, else NULL.
const char *string_port(const blob_attr *doc, int network, int port);

} // namespace vostrel
