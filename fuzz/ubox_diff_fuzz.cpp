// SPDX-License-Identifier: ISC
// Differential fuzz target: the same JSON text, parsed once by json-c, is
// converted to a blob by the bundled libubox layer and by OpenWrt's libubox,
// both linked into this binary (the bundled one under renamed names, see
// ubox_diff_names.h). The loader's limit check decides first, as in the
// loader: a document that fits must be converted by both, to the same bytes,
// exactly as many as measured, and read back the same by blobmsg_parse; one
// that does not fit is never handed to OpenWrt's libubox (which cuts lengths
// or writes outside its buffer past the limits) and must be refused by the
// bundled layer on its own. The same rules hold for the text converted by
// blobmsg_add_json_from_string of each layer.
//
// Input: the JSON text up to the first NUL byte. Bytes after it, if any, say
// how close to the 2^24 - 1 byte limit the document starts: the first one or
// two of them, as a big-endian number times 4, are the bytes left free after
// a filler attribute that takes the rest, as the members of a primary file
// take part of the buffer before the fallback file is added. So documents of
// a few bytes reach the limit paths that otherwise take 16 MB of text.
//
// Documents too big for an input (16 MB strings, 70 000-byte keys) are built
// and checked once at start-up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>

#include <json-c/json.h>

#include "internal.h"
#include "ubox_diff.h"

namespace {

using diff::bundled_layer;
using diff::conversion;
using diff::openwrt_layer;

// The largest padded length a blob can have.
constexpr std::size_t blob_limit = vostrel::blob_max_len & ~std::uint64_t{3};

[[noreturn]] void fail(const char *what, const std::string &detail = "")
{
	std::fprintf(stderr, "ubox_diff: %s%s%s\n", what, detail.empty() ? "" : ": ",
		     detail.c_str());
	std::abort();
}

std::string hex(const unsigned char *p, std::size_t len, std::size_t from)
{
	std::string out;
	char byte[4];
	for (std::size_t i = from; i < len && i < from + 32; i++) {
		std::snprintf(byte, sizeof(byte), "%02x%s", p[i], (i + 1) % 4 ? "" : " ");
		out += byte;
	}
	return out;
}

// Where two conversions differ, for the report.
std::string first_difference(const conversion &a, const conversion &b, std::size_t filler)
{
	std::size_t i = 0;
	for (;;) {
		if (filler && i == diff::filler_overhead)
			i += filler;
		if (i >= a.len || i >= b.len || a.head[i] != b.head[i])
			break;
		i++;
	}
	const std::size_t from = i & ~std::size_t{3};
	return "lengths " + std::to_string(a.len) + " and " + std::to_string(b.len) +
	       ", first difference at byte " + std::to_string(i) + "\n  bundled: " +
	       hex(a.head, a.len, from) + "\n  openwrt: " + hex(b.head, b.len, from);
}

// The same bytes, but for the filler's value bytes.
void expect_same(const conversion &a, const conversion &b, std::size_t filler)
{
	const std::size_t skip = filler ? diff::filler_overhead : a.len;
	const std::size_t rest = filler ? diff::filler_overhead + filler : a.len;
	if (a.len != b.len || std::memcmp(a.head, b.head, skip) != 0 ||
	    std::memcmp(a.head + rest, b.head + rest, a.len - rest) != 0)
		fail("the blobs differ", first_difference(a, b, filler));
	if (a.parsed != b.parsed)
		fail("blobmsg_parse reads the same blob differently");
}

json_object *parse_document(const char *text, std::size_t len)
{
	json_tokener *tok = json_tokener_new();
	if (!tok)
		std::abort();
	json_object *doc = json_tokener_parse_ex(tok, text, static_cast<int>(len));
	json_tokener_free(tok);
	if (doc && !json_object_is_type(doc, json_type_object)) {
		json_object_put(doc);
		doc = nullptr;
	}
	return doc;
}

// Both layers on one parsed document in a buffer with `filler` bytes taken.
// Whether the document was converted.
bool check(json_object *doc, std::size_t filler)
{
	const std::uint64_t used = filler ? diff::filler_overhead + filler : 4;
	const vostrel::json_size size = vostrel::measure_json(doc);
	const bool fits = vostrel::json_fits(size, used);
	const std::string measured = "measured " + std::to_string(size.members) +
				     " bytes after " + std::to_string(used) +
				     ", longest key " + std::to_string(size.longest_key);

	const conversion a = bundled_layer.convert(doc, nullptr, filler);
	if (!a.ready)
		fail("the bundled buffer could not be set up");
	if (!fits) {
		// Past the limits: the loader refuses the document before any
		// conversion, so OpenWrt's libubox never sees it; the bundled
		// layer must refuse it by itself too.
		if (a.added)
			fail("the bundled layer converted a document past the limits", measured);
		bundled_layer.release();
		return false;
	}
	const conversion b = openwrt_layer.convert(doc, nullptr, filler);
	if (!b.ready)
		fail("the libubox buffer could not be set up");
	if (!a.added || !b.added)
		fail(a.added ? "libubox refused a document within the limits"
			     : "the bundled layer refused a document within the limits",
		     measured);
	expect_same(a, b, filler);
	if (a.len != used + size.members)
		fail("the measured size is not the converted size",
		     measured + ", converted " + std::to_string(a.len - used));
	bundled_layer.release();
	openwrt_layer.release();
	return true;
}

// Both layers on the text through blobmsg_add_json_from_string, which
// parses it itself, with json_tokener_parse: that parse can answer otherwise
// than the loader's, on the same text ("{}" and an unclosed comment), so the
// limits are applied to what it gives.
void check_text_conversion(const std::string &text)
{
	json_object *doc = json_tokener_parse(text.c_str());
	const bool object = doc && json_object_is_type(doc, json_type_object);
	const vostrel::json_size size = object ? vostrel::measure_json(doc) : vostrel::json_size{};
	const bool fits = object && vostrel::json_fits(size, 4);
	json_object_put(doc);

	const conversion a = bundled_layer.convert(nullptr, text.c_str(), 0);
	if (!a.ready)
		fail("the bundled buffer could not be set up");
	if (object && !fits) {
		if (a.added)
			fail("the bundled layer converted a text past the limits");
		bundled_layer.release();
		return;
	}
	const conversion b = openwrt_layer.convert(nullptr, text.c_str(), 0);
	if (!b.ready)
		fail("the libubox buffer could not be set up");
	if (a.added != object || b.added != object)
		fail(object ? "a layer refused a text within the limits"
			    : "a layer converted a text that is no JSON object",
		     std::string("bundled ") + (a.added ? "converted" : "refused") +
			     ", libubox " + (b.added ? "converted" : "refused"));
	expect_same(a, b, 0);
	if (object && a.len != 4 + size.members)
		fail("the measured size is not the converted size (text)");
	bundled_layer.release();
	openwrt_layer.release();
}

// A built-in document, which must be converted (or refused) as expected.
void check_text(const char *what, const std::string &text, bool converts, bool text_too = false)
{
	json_object *doc = parse_document(text.data(), text.size());
	if (!doc)
		fail("a built-in document does not parse", what);
	if (check(doc, 0) != converts)
		fail(converts ? "a built-in document within the limits was refused"
			      : "a built-in document past the limits was converted",
		     what);
	json_object_put(doc);
	if (text_too)
		check_text_conversion(text);
}

// Every libubox name that the bundled layer also defines must reach
// OpenWrt's libubox: a name left out of the renaming would take the calls
// that libubox makes to itself and quietly compare the bundled layer with
// itself.
void check_symbols()
{
	for (const char *name : {"blob_buf_init", "blob_buf_free", "blob_buf_grow", "blob_nest_end",
				 "blob_memdup",
				 "blobmsg_parse", "blobmsg_add_field", "blobmsg_open_nested",
				 "blobmsg_add_object", "blobmsg_add_json_element",
				 "blobmsg_add_json_from_file", "blobmsg_add_json_from_string"}) {
		void *sym = dlsym(RTLD_DEFAULT, name);
		Dl_info info;
		if (!sym || !dladdr(sym, &info) || !info.dli_fname ||
		    (!std::strstr(info.dli_fname, "libubox") &&
		     !std::strstr(info.dli_fname, "libblobmsg_json")))
			fail("a libubox name does not resolve to libubox", name);
	}
}

// A document of the library's shape whose blob is exactly `total` bytes
// (a multiple of 4) long: "pad" holds the string that makes up the rest,
// followed by the members of `after`.
std::string document_of_blob_size(std::size_t total, const std::string &after = "")
{
	const std::string start = R"({"model": {"name": "R"}, "network": {}, "hwinfo": {}, "pad": ")";
	// With an empty "pad" the blob is `base` bytes long, "pad" taking 16 of
	// them (header 4, name header 8, the NUL and its padding 4); each
	// character adds one byte, and the first 3 fill that padding.
	json_object *empty = json_tokener_parse((start + "\"}").c_str());
	const std::size_t base = 4 + vostrel::measure_json(empty).members;
	json_object_put(empty);
	return start + std::string(total - base + 3, 'p') + "\"" +
	       (after.empty() ? "" : ", " + after) + "}";
}

std::string document_with_key(std::size_t len)
{
	return R"({"model": {"name": "R"}, "network": {}, "hwinfo": {"usb": true, ")" +
	       std::string(len, 'k') + R"(": true, "wifi": true}})";
}

void check_big_documents()
{
	// 30 MB of strings: past the limit.
	std::string big = R"({"model": {"name": "R"}, "network": {}, "hwinfo": {}, "big": [)";
	for (int i = 0; i < 30; i++)
		big += (i ? ",\"" : "\"") + std::string(std::size_t{1} << 20, 'b') + "\"";
	check_text("30 MB of strings", big + "]}", false);
	big.clear();
	big.shrink_to_fit();

	// A blob of exactly 2^24 - 4 bytes converts on both; one more table,
	// or a blob of 2^24 bytes, does not fit.
	check_text("blob of 2^24 - 4 bytes", document_of_blob_size(blob_limit), true);
	check_text("blob of 2^24 - 4 bytes, then a table",
		   document_of_blob_size(blob_limit, R"("z": {})"), false);
	check_text("blob of 2^24 bytes", document_of_blob_size(blob_limit + 4), false);

	// Keys at and past the 65 535-byte limit of a name.
	check_text("key of 65 535 bytes", document_with_key(65535), true, true);
	check_text("key of 65 536 bytes", document_with_key(65536), false, true);
	check_text("key of 70 000 bytes between usb and wifi", document_with_key(70000), false,
		   true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	check_symbols();
	check_big_documents();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const auto *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
	const std::size_t text_len = nul ? static_cast<std::size_t>(nul - data) : size;
	const std::string text(reinterpret_cast<const char *>(data), text_len);

	std::size_t filler = 0;
	if (nul) {
		const std::size_t control = size - text_len - 1;
		std::size_t room = control > 0 ? nul[1] : 0;
		if (control > 1)
			room = room << 8 | nul[2];
		filler = blob_limit - 4 * room - diff::filler_overhead;
	}

	if (json_object *doc = parse_document(text.data(), text.size())) {
		check(doc, filler);
		json_object_put(doc);
	}
	if (!filler)
		check_text_conversion(text);
	return 0;
}
