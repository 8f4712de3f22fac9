// SPDX-License-Identifier: ISC
// The board record's cache: the record build from the loaded document, the
// record request and the release. The section steps it calls never call
// back into the cache; the lookups on the cache live in lookup.cpp.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "fields.h"

// The record is read field by field by callers: pin what the layout must be
// on every target (32- and 64-bit, either byte order).
namespace {
constexpr std::size_t ptr = sizeof(void *);
static_assert(sizeof(vostrel_net_port) == 5 * ptr, "net port: 5 strings");
static_assert(offsetof(vostrel_network, port_count) == 7 * ptr, "network");
static_assert(sizeof(vostrel_switch_role) == 3 * ptr, "switch role");
static_assert(offsetof(vostrel_switch_port, device) == 16, "switch port");
static_assert(offsetof(vostrel_switch_port, role) == 16 + ptr, "switch port");
static_assert(offsetof(vostrel_switch, enable) == ptr, "switch");
static_assert(offsetof(vostrel_switch, port_count) == ptr + 8, "switch");
static_assert(offsetof(vostrel_modem, id) == ptr, "modem: 3 flags, then id");
static_assert(offsetof(vostrel_modem, num) == 6 * ptr, "modem");
static_assert(offsetof(vostrel_modem, modem_type) == 6 * ptr + 24, "modem");
static_assert(sizeof(vostrel_modem_type) == 4, "32-bit enumeration");
static_assert(sizeof(vostrel_hwinfo) == 8, "36 flags in two 32-bit units");
static_assert(sizeof(vostrel_serial_baud) == 8, "serial baud");
static_assert(sizeof(vostrel_serial_bits) == 2, "serial bits");
static_assert(sizeof(vostrel_serial_mode) == 17, "serial mode");
static_assert(offsetof(vostrel_serial, data_bits) == 24 * 8, "serial");
static_assert(offsetof(vostrel_serial, parity_types) == 24 * 8 + 12, "serial");
static_assert(offsetof(vostrel_serial, device) == 24 * 8 + 12 + 11 * 17,
	      "serial");
static_assert(sizeof(vostrel_serial) == 520, "serial holds no pointers");
static_assert(offsetof(vostrel_board, network_count) == 5 * ptr, "board");
static_assert(offsetof(vostrel_board, networks) == 6 * ptr, "board");
static_assert(offsetof(vostrel_board, release_version) ==
		      sizeof(vostrel_board) - ptr,
	      "release_version is the last field");
} // namespace

namespace vostrel {

namespace {

// The cache holds a build even when its model has no usable name, so that
// such a board is built once per process and not again (and leaked) on every
// request. Set at the commit, cleared by vostrel_free.
bool cache_built = false;

bool cache_filled()
{
	return cache_built || string_defined(g_board_cache.model_name);
}

} // namespace

namespace {

// Zeroes a record without writing the parts of it that are zero already.
// The cache lies in zero-filled memory until its first build, and most of
// it (the entries past each count) stays zero: pages that are only read
// stay shared with every other process instead of becoming the process's
// own.
void clear_record(vostrel_board *board)
{
	auto *bytes = reinterpret_cast<unsigned char *>(board);
	constexpr std::size_t step = 256;
	for (std::size_t at = 0; at < sizeof(*board); at += step) {
		const std::size_t n = sizeof(*board) - at < step ? sizeof(*board) - at : step;
		for (std::size_t i = 0; i < n; i++) {
			if (bytes[at + i]) {
				std::memset(bytes + at, 0, n);
				break;
			}
		}
	}
}

// Fills board from a loaded document, which holds "model", "network" and
// "hwinfo" as tables.
void build(vostrel_board *board, const blob_attr *doc)
{
	blob_attr *top[TOP_COUNT];
	match_section_keys(top_section, top, doc);

	fill_entry(board, model_section, top[TOP_MODEL]);
	fill_entry(board, bridge_section, top[TOP_BRIDGE]);
	parse_networks(board, top[TOP_NETWORK]);
	parse_switches(board, top[TOP_SWITCH]);
	parse_modems(board, top[TOP_MODEMS]);
	parse_hwinfo(board, top[TOP_HWINFO]);
	board->hwinfo_raw =
		top[TOP_HWINFO] ? blob_memdup(top[TOP_HWINFO]) : nullptr;
	board->release_version = copy_string(top[TOP_RELEASE_VERSION]);
	board->serial_count =
		vostrel_parse_serial(board->serial, VOSTREL_MAX_SERIAL,
				     top[TOP_SERIAL], &board->hwinfo);
}

} // namespace

int board_request(vostrel_board *board)
{
	if (cache_filled()) {
		if (board)
			std::memcpy(board, &g_board_cache, sizeof(*board));
		return 0;
	}

	// The record is built from the loaded document where it lies, not from
	// a copy of it.
	owned_buf loaded;
	const int status = load_board(nullptr, &loaded.b);
	if (status != 0) {
		log_error("vostrel_get error");
		return status;
	}
	const blob_attr *doc = loaded.b.head;

	if (board) {
		build(board, doc);
		std::memcpy(&g_board_cache, board, sizeof(*board));
	} else {
		// Same bytes as building into a zeroed record and committing it.
		clear_record(&g_board_cache);
		build(&g_board_cache, doc);
	}
	cache_built = true;
	return 0;
}

void board_cache_build(const blob_attr *doc)
{
	vostrel_free();
	std::memset(&g_board_cache, 0, sizeof(g_board_cache));
	build(&g_board_cache, doc);
	cache_built = true;
}

} // namespace vostrel

using namespace vostrel;

vostrel_board g_board_cache;

int vostrel_get_struct(vostrel_board *board)
{
	return board_request(board);
}

// The tables lead the release to every string and blob the cache owns.
// Counts are bounded by their capacity: a count of 0 or less releases
// nothing, and one that no build could have written cannot send the release
// past the end of its array.
void vostrel_free(void)
{
	release_entry(&g_board_cache, top_section);
	forget_feature_index();
	std::free(g_board_cache.hwinfo_raw);
	g_board_cache.hwinfo_raw = nullptr;
	cache_built = false;
}
