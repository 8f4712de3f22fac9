// SPDX-License-Identifier: ISC
// The record walker: a board record, one modem or a blobmsg value handed to
// an emitter as a JSON-shaped stream, so that every way out (the command's
// JSON, the ubus replies, the language bindings) gives the same object for
// the same board. In the static archive and in the private shared object
// libvostrel-tools.so.0: libvostrel.so.1 does not carry it.
#pragma once

#include <cstddef>
#include <cstring>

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

// The calls of one walk, named after what they emit. Out of line: a walker
// makes a great many of them, and each is smaller as a plain call.
struct emit {
	const record_emitter &out;

	void open(const char *key, bool array = false) const;  // { or [
	void close(bool array = false) const;                  // } or ]
	void null(const char *key) const;
	void number(const char *key, long long value) const;
	void boolean(const char *key, bool value) const;
	// A double, given to null when the emitter takes none.
	void real(const char *key, double value) const;
	// A text of at most max bytes that may end earlier at a NUL.
	void text(const char *key, const char *value, std::size_t max) const;
	// A string of the record: NULL (a copy that failed) is a null.
	void string(const char *key, const char *value) const;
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

// One serial device record as an object, with a member "from" naming where
// the library took it from unless from is NULL.
void walk_serial(const vostrel_serial &serial, const record_emitter &out, const char *from);

// A blobmsg value under key: tables as objects, arrays, strings, every
// integer width, booleans, doubles, and UNSPEC (or anything unsound, or
// nested deeper than json-c ever nests) as null; an unsound member of a
// table is left out. A buffer head (not extended) is given as the table it
// holds.
VOSTREL_TOOLS_API void walk_blob(const blob_attr *attr, const char *key, const record_emitter &out)
	VOSTREL_TOOLS_NAME(walk_blob);

// The members of a container one after another, as blobmsg_for_each_attr
// walks them (a NULL container has none): each step one call, where the
// macro makes four wherever it is written.
//
//     member_walk walk(table);
//     while (const blob_attr *cur = walk.next()) ...
struct member_walk {
	const blob_attr *pos;
	std::size_t rem;
	explicit member_walk(const blob_attr *container);
	// The next member, or NULL past the last.
	const blob_attr *next();
};

// The first member of table named key that is sound; NULL when there is
// none, or table is no table.
const blob_attr *member_of(const blob_attr *table, const char *key);

// The text of port `port` of the network `network` (both counted from 0) of
// doc when the file writes that port as a plain string, else NULL.
const char *string_port(const blob_attr *doc, int network, int port);

// ---------------------------------------------------------------------------
// The document view: the board file itself, guided by the section tables
// (view_tables.h), in the record's shape for the record's sections and the
// file's own for the others. Every member of the file is shown; a key that
// is absent, or of another type than its row takes, is null.

struct board_view;

// The whole view of v's document as one object, ending with "source": the
// file shown and what programs using the record get on these files.
VOSTREL_TOOLS_API void walk_view(const board_view &v, const record_emitter &out)
	VOSTREL_TOOLS_NAME(walk_view);

// The modem of doc that the library's lookups pick, by the same rules:
// the only one, else the first built-in primary one (id NULL, by_num
// false); the first whose "id" is id; the first whose "num" converts to
// num. Its index in "modems", or -1.
VOSTREL_TOOLS_API int view_find_modem(const blob_attr *doc, const char *id, bool by_num,
				      int num) VOSTREL_TOOLS_NAME(view_find_modem);

// How many modems doc has, as the record counts them (at most its capacity).
VOSTREL_TOOLS_API int view_modem_count(const blob_attr *doc) VOSTREL_TOOLS_NAME(view_modem_count);

// Modem index of doc (view_find_modem) as one object, with its role.
VOSTREL_TOOLS_API void walk_view_modem(const blob_attr *doc, int index,
				       const record_emitter &out) VOSTREL_TOOLS_NAME(walk_view_modem);

} // namespace vostrel
