// SPDX-License-Identifier: ISC
// The differential targets' two sides: the same parsed document converted to
// a blob, or the same raw blob read, by one libubox layer each, the bundled
// one and OpenWrt's. Both sides
// are built from ubox_diff_side.cpp, each against its own libubox headers, so
// this header names no libubox type.
#pragma once

#include <cstddef>
#include <vector>

struct json_object;

namespace diff {

// The bytes of the head attribute and the filler attribute's name header:
// a buffer holding a filler of n value bytes has used 12 + n of its bytes.
constexpr std::size_t filler_overhead = 12;

// What one layer made of a document.
struct conversion {
	bool ready = false; // blob_buf_init gave 0 and the filler went in
	bool added = false; // the answer of the conversion
	const unsigned char *head = nullptr; // the head attribute, padded length
	std::size_t len = 0;
	// The head and every table and array in it, in document order, parsed
	// with the same key list: per container its offset from the head (none
	// for the head), blobmsg_parse's result, then each key's match as an
	// offset from the head (-1: none).
	std::vector<long> parsed;
};

struct layer {
	const char *name;
	// Sets up a zeroed buffer as the loader does (blob_buf_init with the
	// table type), or, when filler is not 0, a buffer that holds one unnamed
	// UNSPEC attribute of `filler` value bytes behind its head (the part of
	// a buffer that an earlier file may already take; those value bytes are
	// not the layer's work and are not compared), then converts: doc with
	// blobmsg_add_object, or, when doc is NULL, text with
	// blobmsg_add_json_from_string. The result lives until release() or the
	// next convert().
	conversion (*convert)(json_object *doc, const char *text, std::size_t filler);
	void (*release)();
	// Reads a blob that no conversion made (a caller's, hostile): the
	// head's payload and every sound table and array in it, depth first,
	// parsed with the same key list, listed as for a conversion.
	std::vector<long> (*parse_raw)(const void *head);
};

extern const layer bundled_layer;
extern const layer openwrt_layer;

} // namespace diff
