// SPDX-License-Identifier: ISC
// Differential fuzz target: the library's own JSON reader against json-c
// and libubox's conversion (OpenWrt's libubox on the system backend, the
// bundled layer otherwise), which is the way the loader takes for every text
// the reader leaves.
//
// The input is a board file's text. Each text is loaded twice into a table,
// once the loader's way (the reader, then json-c for what it leaves) and once
// json-c's way alone; both must succeed or fail alike and leave the same
// bytes. A text the reader leaves must find the buffer as it was. An input
// that starts with byte 0x01 is loaded behind the members of a small
// document: the reader appends to whatever table it is given. The reader
// with its portable string scan (tests/reader_portable.cpp) must give the
// same result and bytes as the library's.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "reader_portable.h"

namespace {

const char seed_doc[] = R"({"model": {"name": "primary"}, "a": 1, "network": {}})";

// A fresh table, holding the seed document's members when seeded.
void start(blob_buf *b, bool seeded)
{
	std::memset(b, 0, sizeof(*b));
	if (blob_buf_init(b, BLOBMSG_TYPE_TABLE) != 0)
		std::abort();
	if (seeded) {
		char text[sizeof(seed_doc) + vostrel::text_slack] = {};
		std::memcpy(text, seed_doc, sizeof(seed_doc) - 1);
		if (!vostrel::add_json_text(b, text, sizeof(seed_doc) - 1))
			std::abort();
	}
}

[[noreturn]] void differ(const char *what)
{
	std::fprintf(stderr, "reader_diff: %s\n", what);
	std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const bool seeded = size > 0 && data[0] == 0x01;
	if (seeded) {
		data++;
		size--;
	}
	// The text with the zero bytes the reader may read past its end.
	char *text = static_cast<char *>(std::malloc(size + vostrel::text_slack));
	if (!text)
		return 0;
	if (size)
		std::memcpy(text, data, size);
	std::memset(text + size, 0, vostrel::text_slack);

	blob_buf loader_way, json_c_way;
	start(&loader_way, seeded);
	start(&json_c_way, seeded);

	const std::size_t held_len = blob_pad_len(loader_way.head);
	char *held = static_cast<char *>(std::malloc(held_len));
	if (!held)
		std::abort();
	std::memcpy(held, loader_way.head, held_len);

	bool loader_ok = false;
	const vostrel::read_result got = vostrel::read_json_text(&loader_way, text, size);
	blob_buf portable;
	start(&portable, seeded);
	if (vostrel::read_json_text_portable(&portable, text, size) != got)
		differ("the portable string scan gives another result");
	if (blob_pad_len(portable.head) != blob_pad_len(loader_way.head) ||
	    std::memcmp(portable.head, loader_way.head, blob_pad_len(portable.head)) != 0)
		differ("the portable string scan gives other bytes");
	blob_buf_free(&portable);
	switch (got) {
	case vostrel::read_result::read:
		loader_ok = true;
		break;
	case vostrel::read_result::json_c:
	case vostrel::read_result::too_large:
		if (blob_pad_len(loader_way.head) != held_len ||
		    std::memcmp(held, loader_way.head, held_len) != 0)
			differ("the reader left a text but changed the buffer");
		if (got == vostrel::read_result::json_c)
			loader_ok = vostrel::add_json_text(&loader_way, text, size);
		break;
	case vostrel::read_result::no_memory:
		break;
	}
	const bool json_c_ok = vostrel::add_json_text(&json_c_way, text, size);

	if (loader_ok != json_c_ok)
		differ(loader_ok ? "only the loader's way reads the text"
				 : "only json-c's way reads the text");
	const std::size_t len = blob_pad_len(loader_way.head);
	if (len != blob_pad_len(json_c_way.head) ||
	    std::memcmp(loader_way.head, json_c_way.head, len) != 0)
		differ("the two ways give different bytes");

	std::free(held);
	blob_buf_free(&loader_way);
	blob_buf_free(&json_c_way);
	std::free(text);
	return 0;
}
