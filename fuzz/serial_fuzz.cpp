// SPDX-License-Identifier: ISC
// Fuzz target: vostrel_parse_serial on a caller's own blob. The input after
// its first byte is the payload of one well-formed, unnamed ARRAY attribute:
// the outer length is the caller's promise, nothing inside it is. The first
// byte chooses the USB flag and the capacity.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "internal.h"

namespace {

// An extended attribute's header: flag, id and raw length, big-endian.
void put_header(unsigned char *p, unsigned int id, size_t raw_len)
{
	const uint32_t v = BLOB_ATTR_EXTENDED | (id << BLOB_ATTR_ID_SHIFT) |
			   static_cast<uint32_t>(raw_len);
	p[0] = static_cast<unsigned char>(v >> 24);
	p[1] = static_cast<unsigned char>(v >> 16);
	p[2] = static_cast<unsigned char>(v >> 8);
	p[3] = static_cast<unsigned char>(v);
}

void check_terminated(const char *text, size_t size)
{
	if (!std::memchr(text, '\0', size))
		std::abort();
}

// Every entry's flag is 0 or 1, and every name is terminated.
template <typename Entry, size_t N> void check_entries(const Entry (&entries)[N])
{
	for (const Entry &e : entries) {
		if (e.enabled > 1)
			std::abort();
		if constexpr (std::is_same_v<Entry, vostrel_serial_mode>)
			check_terminated(e.name, sizeof(e.name));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	const unsigned int control = data[0];
	data++;
	size--;

	// Header, an empty name (2 length bytes, NUL, one pad byte), payload;
	// allocated to the exact length so that a read past it is caught.
	const size_t name_hdr = 4;
	const size_t raw_len = sizeof(blob_attr) + name_hdr + size;
	if (raw_len > BLOB_ATTR_LEN_MASK)
		return 0;
	auto *raw = static_cast<unsigned char *>(std::malloc(raw_len));
	put_header(raw, BLOBMSG_TYPE_ARRAY, raw_len);
	std::memset(raw + sizeof(blob_attr), 0, name_hdr);
	if (size)
		std::memcpy(raw + sizeof(blob_attr) + name_hdr, data, size);
	auto *attr = reinterpret_cast<blob_attr *>(raw);

	vostrel_hwinfo hwinfo;
	std::memset(&hwinfo, 0, sizeof(hwinfo));
	hwinfo.usb = control & 1;
	const int capacity = 1 + static_cast<int>((control >> 1) % VOSTREL_MAX_SERIAL);

	// Exactly capacity records: a write past the last is caught too.
	auto *records = static_cast<vostrel_serial *>(
		std::malloc(sizeof(vostrel_serial) * capacity));
	std::memset(records, 0xa5, sizeof(vostrel_serial) * capacity);
	const int count = vostrel_parse_serial(records, capacity, attr, &hwinfo);
	if (count < 0 || count > capacity)
		std::abort();
	for (int i = 0; i < count; i++) {
		const vostrel_serial &r = records[i];
		check_terminated(r.device, sizeof(r.device));
		check_terminated(r.path, sizeof(r.path));
		check_entries(r.bauds);
		check_entries(r.data_bits);
		check_entries(r.stop_bits);
		check_entries(r.parity_types);
		check_entries(r.flow_control);
		check_entries(r.duplex);
	}

	std::free(records);
	std::free(raw);
	return 0;
}
