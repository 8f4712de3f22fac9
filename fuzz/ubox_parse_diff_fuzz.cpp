// SPDX-License-Identifier: ISC
// Differential fuzz target: raw bytes as the payload of a blob that no
// conversion made, as a caller may hand one to vostrel_parse_serial, read by
// the bundled libubox layer and by OpenWrt's libubox (both in this binary,
// see ubox_diff_names.h): blobmsg_parse over the payload and over every
// table and array in it that the library would read must find the same
// members and give the same results on both.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ubox_diff.h"

namespace {

std::string listing(const std::vector<long> &v)
{
	std::string out;
	for (long x : v)
		out += std::to_string(x) + " ";
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// A plain TABLE head around the bytes, allocated to the exact length so
	// that a read past it is caught.
	const size_t raw_len = 4 + size;
	if (raw_len > 0xffffff)
		return 0;
	auto *head = static_cast<unsigned char *>(std::malloc(raw_len));
	const uint32_t v = uint32_t{2} << 24 | static_cast<uint32_t>(raw_len);
	head[0] = static_cast<unsigned char>(v >> 24);
	head[1] = static_cast<unsigned char>(v >> 16);
	head[2] = static_cast<unsigned char>(v >> 8);
	head[3] = static_cast<unsigned char>(v);
	if (size)
		std::memcpy(head + 4, data, size);

	const std::vector<long> a = diff::bundled_layer.parse_raw(head);
	const std::vector<long> b = diff::openwrt_layer.parse_raw(head);
	if (a != b) {
		std::fprintf(stderr, "ubox_parse_diff: blobmsg_parse reads the blob differently\n"
				     "  bundled: %s\n  openwrt: %s\n",
			     listing(a).c_str(), listing(b).c_str());
		std::abort();
	}
	std::free(head);
	return 0;
}
