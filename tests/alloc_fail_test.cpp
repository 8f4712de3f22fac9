// SPDX-License-Identifier: ISC
// Allocation failures: the Nth allocation made by the library or by its
// libubox layer fails, for every N from 1 to the number of allocations of a
// full request. Each run must end with its defined status, and once the
// caller and the cache have released what they own, nothing allocated during
// the run may still be live.
//
// Two ways in, chosen by the build (VOSTREL_TEST_ALLOC):
// - "wrap", with the bundled layer: the binary is linked with --wrap for
//   malloc, realloc, calloc, strdup and free, so that every call from the
//   library's objects and the bundled layer goes through the counters below.
//   This works under the sanitizers too.
// - "interpose", with OpenWrt's libubox, whose allocations happen inside
//   libubox.so where --wrap does not reach: the binary defines malloc,
//   calloc, realloc, free and strdup itself, for the whole process, on top of
//   glibc's allocator (__libc_malloc and friends, so no dlsym is needed).
//   Calls are counted when they come from the binary (the library's objects)
//   or from libubox.so or libblobmsg_json.so. A sanitizer owns malloc, so a
//   sanitizer build of the system backend runs no allocation failures: the
//   plain build does ("none").
// Either way json-c's own allocations, and the test's, are not counted.

#include "support.h"

#include "fresh.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#define ALLOC_WRAP 1
#define ALLOC_INTERPOSE 2
#define ALLOC_NONE 3

#if VOSTREL_TEST_ALLOC == ALLOC_INTERPOSE
#include <link.h>
#endif

namespace {

// The counters. While armed, every counted allocation is noted ('m' malloc,
// 'r' realloc, 'c' calloc, 's' strdup); the one numbered fail_at returns
// NULL. Blocks of counted allocations are tracked until freed. The
// bookkeeping allocates itself: `busy` lets those calls through uncounted.
struct allocations {
	bool armed = false;
	bool busy = false;
	long fail_at = 0; // 0: none fails
	long count = 0;
	std::string kinds;
	std::unordered_map<void *, size_t> live;

	// Arms for one run in which allocation n fails (0: none).
	void arm(long n)
	{
		busy = true;
		armed = true;
		fail_at = n;
		count = 0;
		kinds.clear();
		busy = false;
	}
	void disarm() { armed = false; }

	bool fails(char kind)
	{
		if (!armed)
			return false;
		busy = true;
		count++;
		kinds += kind;
		busy = false;
		return count == fail_at;
	}
	void got(void *p, size_t size)
	{
		if (!p || !armed)
			return;
		busy = true;
		live[p] = size;
		busy = false;
	}
	// A block moved by realloc stays tracked if it was, and is tracked if a
	// counted call made it.
	void moved(void *from, void *to, size_t size, bool counted)
	{
		busy = true;
		const bool tracked = live.erase(from) != 0;
		if (tracked || (counted && armed))
			live[to] = size;
		busy = false;
	}
	void released(void *p)
	{
		busy = true;
		live.erase(p);
		busy = false;
	}
};

// Made on first use, which may be malloc's first call in the process, and
// never destroyed: free is called until the very end of the process.
allocations &alloc()
{
	alignas(allocations) static unsigned char storage[sizeof(allocations)];
	static allocations *a = nullptr;
	if (!a)
		a = new (storage) allocations();
	return *a;
}

#if VOSTREL_TEST_ALLOC == ALLOC_INTERPOSE
// The address ranges of the code whose allocations count: the binary's own
// and libubox's, found once in the loaded modules' segments.
struct range {
	uintptr_t from, to;
};
range counted_code[16];
int counted_ranges = -1;

int note_module(dl_phdr_info *info, size_t, void *)
{
	const char *name = info->dlpi_name ? info->dlpi_name : "";
	const char *base = std::strrchr(name, '/');
	base = base ? base + 1 : name;
	const bool wanted = !*name || std::strncmp(base, "libubox.so", 10) == 0 ||
			    std::strncmp(base, "libblobmsg_json.so", 18) == 0;
	for (int i = 0; wanted && i < info->dlpi_phnum && counted_ranges < 16; i++) {
		const ElfW(Phdr) &ph = info->dlpi_phdr[i];
		if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
			counted_code[counted_ranges++] = {info->dlpi_addr + ph.p_vaddr,
							  info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
	}
	return 0;
}

bool counted_caller(const void *caller)
{
	if (counted_ranges < 0) {
		alloc().busy = true;
		counted_ranges = 0;
		dl_iterate_phdr(note_module, nullptr);
		alloc().busy = false;
	}
	const auto at = reinterpret_cast<uintptr_t>(caller);
	for (int i = 0; i < counted_ranges; i++)
		if (at >= counted_code[i].from && at < counted_code[i].to)
			return true;
	return false;
}
#endif

} // namespace

#if VOSTREL_TEST_ALLOC == ALLOC_WRAP
extern "C" {
void *__real_malloc(size_t size);
void *__real_realloc(void *ptr, size_t size);
void *__real_calloc(size_t n, size_t size);
void __real_free(void *ptr);
}
#define ALLOC_FN(name) __wrap_##name
#define REAL_FN(name) __real_##name
// Only the library's calls reach the wrappers.
#define COUNTED() (!alloc().busy)
#elif VOSTREL_TEST_ALLOC == ALLOC_INTERPOSE
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_calloc(size_t n, size_t size);
void __libc_free(void *ptr);
}
#define ALLOC_FN(name) name
#define REAL_FN(name) __libc_##name
#define COUNTED() (!alloc().busy && alloc().armed && counted_caller(__builtin_return_address(0)))
#endif

#ifdef ALLOC_FN
extern "C" {
void *ALLOC_FN(malloc)(size_t size)
{
	const bool counted = COUNTED();
	if (counted && alloc().fails('m'))
		return nullptr;
	void *p = REAL_FN(malloc)(size);
	if (counted)
		alloc().got(p, size);
	return p;
}

void *ALLOC_FN(calloc)(size_t n, size_t size)
{
	const bool counted = COUNTED();
	if (counted && alloc().fails('c'))
		return nullptr;
	void *p = REAL_FN(calloc)(n, size);
	if (counted)
		alloc().got(p, n * size);
	return p;
}

// A failed realloc leaves the old block in place and live.
void *ALLOC_FN(realloc)(void *ptr, size_t size)
{
	const bool counted = COUNTED();
	if (counted && alloc().fails('r'))
		return nullptr;
	void *p = REAL_FN(realloc)(ptr, size);
	if (p && !alloc().busy)
		alloc().moved(ptr, p, size, counted);
	return p;
}

// glibc's strdup allocates inside libc, where neither --wrap=malloc nor the
// caller's address would count it.
char *ALLOC_FN(strdup)(const char *s)
{
	const bool counted = COUNTED();
	if (counted && alloc().fails('s'))
		return nullptr;
	const size_t size = std::strlen(s) + 1;
	auto *p = static_cast<char *>(REAL_FN(malloc)(size));
	if (p)
		std::memcpy(p, s, size);
	if (counted)
		alloc().got(p, size);
	return p;
}

void ALLOC_FN(free)(void *ptr)
{
	if (ptr && !alloc().busy)
		alloc().released(ptr);
	REAL_FN(free)(ptr);
}
}
#endif

namespace {

using test::blob_ptr;

bool failures_reach_libubox()
{
	return VOSTREL_TEST_ALLOC != ALLOC_NONE;
}

// A realistic board: lists, a switch, modems with service_modes, serial
// devices and a full hwinfo.
std::string realistic_board()
{
	std::ifstream in(VOSTREL_TEST_REALISTIC_BOARD, std::ios::binary);
	EXPECT_TRUE(in.good()) << VOSTREL_TEST_REALISTIC_BOARD;
	return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every field of a record as "path=value" lines, strings by content (NULL
// shown as such), raw blobs by their bytes, numbers and flags by value.
std::vector<std::string> describe(const vostrel_board &b)
{
	std::vector<std::string> out;
	auto text = [&](const std::string &path, const char *s) {
		out.push_back(path + "=" + (s ? "\"" + std::string(s) + "\"" : "NULL"));
	};
	auto blob = [&](const std::string &path, const blob_attr *a) {
		out.push_back(path + "=" +
			      (a ? std::string(reinterpret_cast<const char *>(a),
					       blob_pad_len(a))
				 : "NULL"));
	};
	auto num = [&](const std::string &path, long long v) {
		out.push_back(path + "=" + std::to_string(v));
	};

	text("model_id", b.model_id);
	text("model_name", b.model_name);
	text("model_platform", b.model_platform);
	text("bridge_name", b.bridge_name);
	text("bridge_macaddr", b.bridge_macaddr);
	text("release_version", b.release_version);
	num("network_count", b.network_count);
	for (int i = 0; i < b.network_count; i++) {
		const vostrel_network &n = b.networks[i];
		const std::string p = "networks[" + std::to_string(i) + "].";
		text(p + "name", n.name);
		text(p + "device", n.device);
		text(p + "ifname", n.ifname);
		text(p + "macaddr", n.macaddr);
		text(p + "proto", n.proto);
		text(p + "protocol", n.protocol);
		text(p + "default_ip", n.default_ip);
		num(p + "port_count", n.port_count);
		for (uint32_t j = 0; j < n.port_count; j++) {
			const vostrel_net_port &port = n.ports[j];
			const std::string q = p + "ports[" + std::to_string(j) + "].";
			text(q + "name", port.name);
			text(q + "type", port.type);
			text(q + "num", port.num);
			text(q + "position", port.position);
			text(q + "block", port.block);
		}
	}
	num("switch_count", b.switch_count);
	for (int i = 0; i < b.switch_count; i++) {
		const vostrel_switch &s = b.switches[i];
		const std::string p = "switches[" + std::to_string(i) + "].";
		text(p + "name", s.name);
		num(p + "enable", s.enable);
		num(p + "reset", s.reset);
		num(p + "port_count", s.port_count);
		for (int j = 0; j < s.port_count; j++) {
			const vostrel_switch_port &port = s.ports[j];
			const std::string q = p + "ports[" + std::to_string(j) + "].";
			num(q + "num", port.num);
			num(q + "need_tag", port.need_tag);
			num(q + "want_untag", port.want_untag);
			num(q + "index", port.index);
			text(q + "device", port.device);
			text(q + "role", port.role);
		}
		num(p + "role_count", s.role_count);
		for (int j = 0; j < s.role_count; j++) {
			const vostrel_switch_role &r = s.roles[j];
			const std::string q = p + "roles[" + std::to_string(j) + "].";
			text(q + "role", r.role);
			text(q + "ports", r.ports);
			text(q + "device", r.device);
		}
	}
	num("modem_count", b.modem_count);
	for (int i = 0; i < b.modem_count; i++) {
		const vostrel_modem &m = b.modems[i];
		const std::string p = "modems[" + std::to_string(i) + "].";
		num(p + "builtin", m.builtin);
		num(p + "primary", m.primary);
		num(p + "gps_out", m.gps_out);
		text(p + "id", m.id);
		text(p + "vendor", m.vendor);
		text(p + "product", m.product);
		text(p + "type", m.type);
		text(p + "desc", m.desc);
		num(p + "num", m.num);
		num(p + "simcount", m.simcount);
		num(p + "gps", m.gps);
		num(p + "stop_bits", m.stop_bits);
		num(p + "baudrate", m.baudrate);
		num(p + "control", m.control);
		num(p + "modem_type", m.modem_type);
		blob(p + "service_modes", m.service_modes);
	}
	out.push_back("hwinfo=" + std::string(reinterpret_cast<const char *>(&b.hwinfo),
					      sizeof(b.hwinfo)));
	blob("hwinfo_raw", b.hwinfo_raw);
	num("serial_count", b.serial_count);
	out.push_back("serial=" +
		      std::string(reinterpret_cast<const char *>(b.serial),
				  sizeof(b.serial[0]) * static_cast<size_t>(b.serial_count)));
	return out;
}

// The fields in which a record differs from the reference.
std::vector<std::string> differences(const std::vector<std::string> &ref,
				     const std::vector<std::string> &got)
{
	std::vector<std::string> diff;
	if (ref.size() != got.size()) {
		diff.push_back("field count " + std::to_string(got.size()) + " instead of " +
			       std::to_string(ref.size()));
		return diff;
	}
	for (size_t i = 0; i < ref.size(); i++)
		if (ref[i] != got[i])
			diff.push_back(got[i].substr(0, 80));
	return diff;
}

// A record filled with one byte, to see that a failed request leaves it.
std::unique_ptr<vostrel_board> patterned_board()
{
	auto b = std::make_unique<vostrel_board>();
	std::memset(b.get(), 0x5a, sizeof(*b));
	return b;
}

bool is_patterned(const vostrel_board &b)
{
	const auto *p = reinterpret_cast<const unsigned char *>(&b);
	for (size_t i = 0; i < sizeof(b); i++)
		if (p[i] != 0x5a)
			return false;
	return true;
}

class AllocFail : public test::BoardFiles {
protected:
	void SetUp() override
	{
		if (!failures_reach_libubox())
			GTEST_SKIP() << "the sanitizer owns malloc, and OpenWrt's libubox "
					"allocates out of reach of --wrap: the plain build runs these";
		BoardFiles::SetUp();
		write_primary(realistic_board());
		alloc().live.clear();
	}

	// Every block allocated during the run has been released.
	static void expect_nothing_live(long n)
	{
		EXPECT_TRUE(alloc().live.empty())
			<< "run " << n << ": " << alloc().live.size()
			<< " blocks still live, allocations " << alloc().kinds;
		alloc().live.clear();
	}

	// The allocations of one raw-view request, in order.
	static std::string raw_view_allocations(const char *key)
	{
		blob_attr *out = nullptr;
		alloc().arm(0);
		const int status = vostrel_get(key, &out);
		alloc().disarm();
		EXPECT_EQ(status, 0);
		std::free(out);
		return alloc().kinds;
	}
};

// A load is two buffer set-ups (one realloc each), the room made in the
// source buffer for the whole document before it is converted (and the
// growth of the result buffer when one section is copied), and the caller's
// copy: the buffer of the whole document cut down to it (a realloc), or one
// malloc for a section.
void expect_load_shape(const std::string &kinds, bool whole)
{
	ASSERT_GE(kinds.size(), 3u) << kinds;
	EXPECT_EQ(kinds.substr(0, 2), "rr") << kinds;
	if (whole) {
		EXPECT_EQ(kinds.find_first_not_of('r'), std::string::npos) << kinds;
	} else {
		EXPECT_EQ(kinds.find_first_not_of('r'), kinds.size() - 1) << kinds;
		EXPECT_EQ(kinds.back(), 'm') << kinds;
	}
}

TEST_F(AllocFail, RecordBuild)
{
	// The build reads the document where the load put it: the raw view's
	// allocations less the caller's copy.
	const std::string raw_view = raw_view_allocations(nullptr);
	expect_load_shape(raw_view, true);
	const std::string load = raw_view.substr(0, raw_view.size() - 1);
	const long loads = static_cast<long>(load.size());

	auto reference = std::make_unique<vostrel_board>();
	alloc().arm(0);
	ASSERT_EQ(vostrel_get_struct(reference.get()), 0);
	alloc().disarm();
	const long total = alloc().count;
	const std::string kinds = alloc().kinds;
	ASSERT_EQ(kinds.substr(0, load.size()), load);
	const auto expected = describe(*reference);
	vostrel_free();
	expect_nothing_live(0);

	for (long n = 1; n <= total; n++) {
		SCOPED_TRACE("allocation " + std::to_string(n) + " of " + kinds);
		test::log_lines().clear();
		auto board = patterned_board();
		alloc().arm(n);
		const int status = vostrel_get_struct(board.get());
		alloc().disarm();

		if (n <= loads) {
			// The load failed: a buffer could not be set up (2), or
			// there was no room for the document (3, as for a file too
			// big for a blob).
			EXPECT_EQ(status, n <= 2 ? 2 : 3);
			EXPECT_TRUE(is_patterned(*board));
			EXPECT_EQ(test::log_count("vostrel_get error"), 1);
			EXPECT_EQ(g_board_cache.model_name, nullptr);
		} else {
			// A copy in the build failed: its field alone is NULL.
			EXPECT_EQ(status, 0);
			const auto diff = differences(expected, describe(*board));
			ASSERT_EQ(diff.size(), 1u)
				<< (diff.empty() ? "no field differs" : diff[0]);
			EXPECT_NE(diff[0].find("=NULL"), std::string::npos) << diff[0];
			EXPECT_EQ(std::memcmp(board.get(), &g_board_cache,
					      sizeof(*board)),
				  0);
		}
		vostrel_free();
		expect_nothing_live(n);
	}
	std::cout << "[ ALLOC    ] record build: " << total
		  << " allocation points failed (" << loads << " in the load)\n";
}

// The bindings' layer: whichever allocation fails, nothing is lost or left
// behind, and the next calls answer the board (a shortage is not remembered
// as an unreadable board until the files change).
TEST_F(AllocFail, FreshLayerRecovers)
{
	int status = -1;
	vostrel::fresh_release();
	alloc().arm(0);
	ASSERT_NE(vostrel::fresh_board(&status), nullptr);
	ASSERT_NE(vostrel::fresh_document(&status), nullptr);
	alloc().disarm();
	const long total = alloc().count;
	vostrel::fresh_release();
	expect_nothing_live(0);

	for (long n = 1; n <= total; n++) {
		SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
		alloc().arm(n);
		vostrel::fresh_board(&status);
		vostrel::fresh_document(&status);
		alloc().disarm();
		const vostrel_board *b = vostrel::fresh_board(&status);
		EXPECT_NE(b, nullptr);
		EXPECT_NE(vostrel::fresh_document(&status), nullptr);
		EXPECT_NE(vostrel::fresh_section("modems", &status), nullptr);
		EXPECT_EQ(vostrel::fresh_feature("usb"), vostrel_get_hwinfo("usb"));
		vostrel::fresh_release();
		expect_nothing_live(n);
	}
	std::cout << "[ ALLOC    ] bindings' layer: " << total << " allocation points failed\n";
}

TEST_F(AllocFail, RawView)
{
	long failed = 0;
	for (const char *key : {static_cast<const char *>(nullptr), "modems"}) {
		SCOPED_TRACE(key ? key : "whole document");
		const std::string kinds = raw_view_allocations(key);
		expect_load_shape(kinds, !key);
		const long total = static_cast<long>(kinds.size());
		blob_attr *reference = nullptr;
		ASSERT_EQ(vostrel_get(key, &reference), 0);
		const blob_ptr owned_reference(reference);

		for (long n = 1; n <= total; n++) {
			SCOPED_TRACE("allocation " + std::to_string(n) + " of " + kinds);
			blob_attr *out = reinterpret_cast<blob_attr *>(0x1);
			alloc().arm(n);
			const int status = vostrel_get(key, &out);
			alloc().disarm();
			blob_ptr owned(out);

			if (n <= 2) {
				EXPECT_EQ(status, 2);
				EXPECT_EQ(out, nullptr);
			} else if (n == total && !key) {
				// The buffer could not be cut down: the document is
				// copied instead.
				EXPECT_EQ(status, 0);
				ASSERT_NE(out, nullptr);
				ASSERT_EQ(blob_pad_len(out), blob_pad_len(reference));
				EXPECT_EQ(std::memcmp(out, reference, blob_pad_len(out)), 0);
			} else if (n == total) {
				// The caller's copy could not be made.
				EXPECT_EQ(status, 0);
				EXPECT_EQ(out, nullptr);
			} else {
				// The file, or the section, did not fit: never a
				// part of it.
				EXPECT_EQ(status, 3);
				ASSERT_NE(out, nullptr);
				EXPECT_EQ(blob_len(out), 0u);
			}
			owned.reset();
			expect_nothing_live(n);
		}
		failed += total;
	}
	std::cout << "[ ALLOC    ] raw view: " << failed
		  << " allocation points failed\n";
}

// The document view's read: at every allocation that fails, the whole
// document or none, and "out of memory" rather than "no board".
TEST_F(AllocFail, DocumentView)
{
	alloc().arm(0);
	vostrel::board_view v;
	ASSERT_EQ(vostrel::load_view(&v), 0);
	alloc().disarm();
	const blob_ptr reference(v.doc);
	const std::string kinds = alloc().kinds;
	alloc().live.clear(); // the reference
	const long total = static_cast<long>(kinds.size());
	ASSERT_GT(total, 0);
	for (long n = 1; n <= total; n++) {
		SCOPED_TRACE("allocation " + std::to_string(n) + " of " + kinds);
		alloc().arm(n);
		const int status = vostrel::load_view(&v);
		alloc().disarm();
		blob_ptr owned(v.doc);
		if (status == 0) {
			ASSERT_NE(v.doc, nullptr);
			ASSERT_EQ(blob_pad_len(v.doc), blob_pad_len(reference.get()));
			EXPECT_EQ(std::memcmp(v.doc, reference.get(), blob_pad_len(v.doc)), 0);
		} else {
			EXPECT_EQ(status, 2);
			EXPECT_EQ(v.doc, nullptr);
			EXPECT_EQ(v.record_status, 2);
		}
		owned.reset();
		expect_nothing_live(n);
	}
	std::cout << "[ ALLOC    ] document view: " << total << " allocation points failed\n";
}

} // namespace
