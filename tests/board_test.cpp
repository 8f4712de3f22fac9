// SPDX-License-Identifier: ISC
// The record: string helpers, the layout of the feature flags, the build of
// the model, bridge, release version and raw feature table, the cache and its
// release.

#include "support.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

using test::BoardFiles;
using test::board_json;

namespace {

std::unique_ptr<vostrel_board> zeroed_board()
{
	return std::make_unique<vostrel_board>();
}

// A record filled with one byte pattern, as a caller's uninitialised record.
struct patterned {
	static constexpr unsigned char fill = 0xa5;
	std::unique_ptr<vostrel_board> board = std::make_unique<vostrel_board>();
	patterned() { std::memset(board.get(), fill, sizeof(vostrel_board)); }
	static bool untouched(const void *p, size_t n)
	{
		const auto *b = static_cast<const unsigned char *>(p);
		for (size_t i = 0; i < n; i++)
			if (b[i] != fill)
				return false;
		return true;
	}
};

TEST(Strings, IsStringDefined)
{
	char space[] = " ";
	char empty[] = "";
	struct {
		const char *str;
		int defined;
	} cases[] = {
		{nullptr, 0},
		{empty, 0},
		{vostrel::empty_string(), 0},
		{space, 1},
		{"x", 1},
	};
	for (const auto &c : cases)
		EXPECT_EQ(is_string_defined(c.str), c.defined)
			<< (c.str ? c.str : "(null)");
}

TEST(Strings, FreeStringReleasesOnlyDefinedStrings)
{
	char *heap = strdup("eth0");
	free_string(&heap);
	EXPECT_EQ(heap, nullptr);
	free_string(&heap); // the second call finds NULL
	EXPECT_EQ(heap, nullptr);

	char *shared = vostrel::empty_string();
	free_string(&shared);
	EXPECT_EQ(shared, vostrel::empty_string());
	EXPECT_STREQ(vostrel::empty_string(), "");

	char other[] = "";
	char *p = other;
	free_string(&p);
	EXPECT_EQ(p, other);
}

TEST(Strings, CopyTextFollowsTheStringRule)
{
	EXPECT_EQ(vostrel::copy_text(nullptr), vostrel::empty_string());
	EXPECT_EQ(vostrel::copy_text(""), vostrel::empty_string());
	char *copy = vostrel::copy_text("lan");
	EXPECT_STREQ(copy, "lan");
	EXPECT_NE(copy, vostrel::empty_string());
	free_string(&copy);
}

// The bit operations the library sets and reads flags with agree with the
// record's named fields, on either byte order: each of the table's bits
// alone, and the bit of the USB serial device by its field.
TEST(Layout, FlagBitOperationsMatchTheFields)
{
	for (const vostrel::hwinfo_flag &flag : vostrel::hwinfo_flags) {
		vostrel_hwinfo h;
		std::memset(&h, 0, sizeof h);
		vostrel::hwinfo_set(h, flag.bit);
		unsigned char bytes[sizeof h];
		std::memcpy(bytes, &h, sizeof h);
		for (unsigned int bit = 0; bit < 8 * sizeof h; bit++)
			EXPECT_EQ((bytes[bit / 8] >> (bit % 8) & 1) != 0, bit == flag.bit) << flag.key << " " << bit;
		for (const vostrel::hwinfo_flag &other : vostrel::hwinfo_flags)
			EXPECT_EQ(vostrel::hwinfo_is_set(h, other.bit), other.bit == flag.bit) << flag.key;
	}
	vostrel_hwinfo h;
	std::memset(&h, 0, sizeof h);
	h.usb = 1;
	EXPECT_TRUE(vostrel::hwinfo_is_set(h, vostrel::hwinfo_usb_bit));
	std::memset(&h, 0, sizeof h);
	vostrel::hwinfo_set(h, vostrel::hwinfo_usb_bit);
	EXPECT_EQ(h.usb, 1u);
	EXPECT_STREQ(vostrel::hwinfo_flags[vostrel::hwinfo_usb_bit].key, "usb");
}

// Flag n lies in bit n % 8 of byte n / 8, whatever the byte order.
TEST(Layout, HwinfoFlagBytes)
{
	vostrel_hwinfo h;
	unsigned char bytes[sizeof h];

	std::memset(&h, 0, sizeof h);
	h.usb = 1;
	std::memcpy(bytes, &h, sizeof h);
	const unsigned char only_usb[5] = {2, 0, 0, 0, 0};
	EXPECT_EQ(std::memcmp(bytes, only_usb, 5), 0);

	std::memset(&h, 0, sizeof h);
	h.dual_sim = h.usb = h.bluetooth = h.wifi = h.dual_band_ssid = 1;
	h.wps = h.mobile = h.gps = h.sfp_port = h.ios = h.at_sim = h.poe = 1;
	h.ethernet = h.sfp_switch = h.rs232 = h.rs232_control = h.rs485 = 1;
	h.console = h.dual_modem = h.m2_modem = h.sd_card = 1;
	h.sw_rst_on_init = h.dsa = h.nat_offloading = h.hw_nat = h.vcert = 1;
	h.port_link = h.multi_tag = h.micro_usb = h.soft_port_mirror = 1;
	h.gigabit_port = h.gigabit_port_2_5 = h.esim = h.custom_usbcfg = 1;
	h.mbus = h.urc_control = 1;
	std::memcpy(bytes, &h, sizeof h);
	const unsigned char all[5] = {0xff, 0xff, 0xff, 0xff, 0x0f};
	EXPECT_EQ(std::memcmp(bytes, all, 5), 0);

	std::memset(&h, 0, sizeof h);
	h.urc_control = 1;
	std::memcpy(bytes, &h, sizeof h);
	const unsigned char only_urc[5] = {0, 0, 0, 0, 8};
	EXPECT_EQ(std::memcmp(bytes, only_urc, 5), 0);

	std::memset(&h, 0, sizeof h);
	h.gigabit_port_2_5 = 1;
	std::memcpy(bytes, &h, sizeof h);
	const unsigned char only_bit31[5] = {0, 0, 0, 0x80, 0};
	EXPECT_EQ(std::memcmp(bytes, only_bit31, 5), 0);
}

TEST(Cache, AllZeroBeforeAnyRequest)
{
	static const vostrel_board zero{};
	EXPECT_EQ(std::memcmp(&g_board_cache, &zero, sizeof zero), 0);
	vostrel_free();
	EXPECT_EQ(std::memcmp(&g_board_cache, &zero, sizeof zero), 0);
	vostrel_free();
	EXPECT_EQ(std::memcmp(&g_board_cache, &zero, sizeof zero), 0);
}

class Record : public BoardFiles {};

TEST_F(Record, ModelBridgeAndReleaseVersion)
{
	write_primary(R"({
		"model": {"id": "acme,r1", "name": "Acme R1", "platform": "ramips",
			  "other": "x"},
		"bridge": {"name": "br-lan", "macaddr": "00:11:22:33:44:55"},
		"network": {}, "hwinfo": {"usb": true},
		"release_version": "7.4.2"})");
	auto b = zeroed_board();
	ASSERT_EQ(vostrel_get_struct(b.get()), 0);
	EXPECT_STREQ(b->model_id, "acme,r1");
	EXPECT_STREQ(b->model_name, "Acme R1");
	EXPECT_STREQ(b->model_platform, "ramips");
	EXPECT_STREQ(b->bridge_name, "br-lan");
	EXPECT_STREQ(b->bridge_macaddr, "00:11:22:33:44:55");
	EXPECT_STREQ(b->release_version, "7.4.2");
	EXPECT_EQ(std::memcmp(b.get(), &g_board_cache, sizeof *b), 0);
	EXPECT_TRUE(test::log_lines().empty());
}

// Keys that are absent, of another JSON type, or empty all leave the shared
// empty string (never a heap copy that free_string could not release).
TEST_F(Record, AbsentMistypedAndEmptyStringsShareTheEmptyString)
{
	const char *docs[] = {
		R"({"model": {"name": "M"}, "network": {}, "hwinfo": {}})",
		R"({"model": {"name": "M", "id": 5, "platform": ["a"]},
		    "bridge": ["br-lan"], "network": {}, "hwinfo": {},
		    "release_version": 7})",
		R"({"model": {"name": "M", "id": "", "platform": ""},
		    "bridge": {"name": "", "macaddr": ""}, "network": {},
		    "hwinfo": {}, "release_version": ""})",
		R"({"model": {"name": "M", "id": null}, "bridge": "br",
		    "network": {}, "hwinfo": {}, "release_version": {}})",
	};
	for (const char *doc : docs) {
		SCOPED_TRACE(doc);
		vostrel_free();
		write_primary(doc);
		auto b = zeroed_board();
		ASSERT_EQ(vostrel_get_struct(b.get()), 0);
		char *fields[] = {b->model_id, b->model_platform, b->bridge_name,
				  b->bridge_macaddr, b->release_version};
		for (char *f : fields)
			EXPECT_EQ(f, vostrel::empty_string());
		EXPECT_EQ(b->switch_count, 0);
		EXPECT_EQ(b->modem_count, 0);
	}
}

TEST_F(Record, HwinfoRawIsTheWholeAttribute)
{
	write_primary(R"({"model": {"name": "M"}, "network": {},
			  "hwinfo": {"usb": true, "x": 1}})");
	auto b = zeroed_board();
	ASSERT_EQ(vostrel_get_struct(b.get()), 0);
	ASSERT_NE(b->hwinfo_raw, nullptr);
	EXPECT_TRUE(blob_is_extended(b->hwinfo_raw));
	EXPECT_EQ(blobmsg_type(b->hwinfo_raw), BLOBMSG_TYPE_TABLE);
	EXPECT_STREQ(blobmsg_name(b->hwinfo_raw), "hwinfo");
	const blob_attr *usb = test::member(b->hwinfo_raw, "usb");
	ASSERT_NE(usb, nullptr);
	EXPECT_TRUE(blobmsg_get_bool(const_cast<blob_attr *>(usb)));
	EXPECT_NE(test::member(b->hwinfo_raw, "x"), nullptr);
}

TEST_F(Record, SecondRequestComesFromTheCache)
{
	write_primary(board_json());
	auto first = zeroed_board();
	auto second = zeroed_board();
	ASSERT_EQ(vostrel_get_struct(first.get()), 0);
	ASSERT_EQ(rename(primary().c_str(), (dir() + "/moved").c_str()), 0);
	ASSERT_EQ(vostrel_get_struct(second.get()), 0);
	EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof *first), 0);
	EXPECT_EQ(first->model_name, second->model_name);
	EXPECT_EQ(first->hwinfo_raw, second->hwinfo_raw);
}

TEST_F(Record, ReleaseMakesTheNextRequestReadTheFile)
{
	write_primary(board_json());
	auto b = zeroed_board();
	ASSERT_EQ(vostrel_get_struct(b.get()), 0);
	const std::string before = b->model_name;

	write_primary(R"({"model": {"name": "Changed"}, "network": {},
			  "hwinfo": {}})");
	vostrel_free();
	EXPECT_EQ(g_board_cache.model_name, nullptr);
	ASSERT_EQ(vostrel_get_struct(b.get()), 0);
	EXPECT_EQ(before, "Acme R1");
	EXPECT_STREQ(b->model_name, "Changed");
}

// A model without a usable name is built once per process, like any other,
// and not rebuilt (and leaked) on every request.
TEST_F(Record, NamelessModelIsBuiltOnce)
{
	const char *docs[] = {
		R"({"model": {"id": "x"}, "network": {}, "hwinfo": {}})",
		R"({"model": {"id": "x", "name": ""}, "network": {}, "hwinfo": {}})",
		R"({"model": {"id": "x", "name": 1}, "network": {}, "hwinfo": {}})",
	};
	for (const char *doc : docs) {
		SCOPED_TRACE(doc);
		vostrel_free();
		write_primary(doc);
		auto first = zeroed_board();
		auto second = zeroed_board();
		ASSERT_EQ(vostrel_get_struct(first.get()), 0);
		EXPECT_FALSE(is_string_defined(first->model_name));
		EXPECT_STREQ(first->model_id, "x");
		ASSERT_EQ(unlink(primary().c_str()), 0);
		ASSERT_EQ(vostrel_get_struct(second.get()), 0);
		EXPECT_EQ(second->model_id, first->model_id);

		// Released, the cache is empty again and the file is read anew.
		vostrel_free();
		EXPECT_EQ(vostrel_get_struct(second.get()), 3);
	}
}

TEST_F(Record, FailedLoadWritesNothingAndLogsOnce)
{
	write_primary(R"({"model": {"name": "M"}, "hwinfo": {}})");
	patterned p;
	EXPECT_EQ(vostrel_get_struct(p.board.get()), 3);
	EXPECT_TRUE(patterned::untouched(p.board.get(), sizeof(vostrel_board)));
	EXPECT_EQ(test::log_count("vostrel_get error"), 1);
	EXPECT_EQ(test::log_lines().size(), 1u);
	EXPECT_EQ(g_board_cache.model_name, nullptr);

	// Each failed request logs its own line.
	EXPECT_EQ(vostrel_get_struct(p.board.get()), 3);
	EXPECT_EQ(test::log_count("vostrel_get error"), 2);
}

// The build writes every count and every field below the counts; the slots
// above the counts keep the caller's bytes, in the record and in the cache.
TEST_F(Record, SlotsAboveTheCountsKeepTheirBytes)
{
	write_primary(board_json());
	patterned p;
	ASSERT_EQ(vostrel_get_struct(p.board.get()), 0);
	const vostrel_board &b = *p.board;
	EXPECT_EQ(b.network_count, 0);
	EXPECT_EQ(b.switch_count, 0);
	EXPECT_EQ(b.modem_count, 0);
	EXPECT_EQ(b.serial_count, 0);
	EXPECT_STREQ(b.model_name, "Acme R1");
	EXPECT_TRUE(patterned::untouched(&b.networks, sizeof b.networks));
	EXPECT_TRUE(patterned::untouched(&b.switches, sizeof b.switches));
	EXPECT_TRUE(patterned::untouched(&b.modems, sizeof b.modems));
	EXPECT_TRUE(patterned::untouched(&b.serial, sizeof b.serial));
	EXPECT_EQ(std::memcmp(&b, &g_board_cache, sizeof b), 0);
}

// A build in place (the lookups' request) starts from a cleared cache,
// whatever bytes a caller left in it and wherever they lie: every array
// filled, or one byte inside an array, or at the end of the last.
TEST_F(Record, BuildInPlaceClearsWhatTheCacheHeld)
{
	write_primary(board_json());
	const std::size_t none = 0;
	const std::size_t bytes_at[] = {none, offsetof(vostrel_board, networks) + 1000,
					offsetof(vostrel_board, serial) + sizeof(g_board_cache.serial) - 1};
	const auto zero = [](const void *p, std::size_t len) {
		const auto *b = static_cast<const unsigned char *>(p);
		for (std::size_t i = 0; i < len; i++)
			if (b[i])
				return false;
		return true;
	};
	for (const std::size_t at : bytes_at) {
		vostrel_free();
		auto *bytes = reinterpret_cast<unsigned char *>(&g_board_cache);
		if (at == none)
			std::memset(bytes + offsetof(vostrel_board, networks), 0xa5,
				    offsetof(vostrel_board, release_version) -
					    offsetof(vostrel_board, networks));
		else
			bytes[at] = 0xa5;
		vostrel_modem m;
		ASSERT_EQ(vostrel_get_default_modem(&m), 1);
		const vostrel_board &c = g_board_cache;
		EXPECT_STREQ(c.model_name, "Acme R1");
		EXPECT_EQ(c.network_count + c.modem_count + c.switch_count + c.serial_count, 0);
		EXPECT_TRUE(zero(&c.networks, sizeof c.networks)) << at;
		EXPECT_TRUE(zero(&c.modems, sizeof c.modems)) << at;
		EXPECT_TRUE(zero(&c.switches, sizeof c.switches)) << at;
		EXPECT_TRUE(zero(&c.serial, sizeof c.serial)) << at;
	}
	vostrel_free();
}

TEST_F(Record, ReleaseClearsHeapFieldsAndKeepsTheRest)
{
	write_primary(board_json(R"("release_version": "1",
		"bridge": {"name": "br-lan"})"));
	auto b = zeroed_board();
	ASSERT_EQ(vostrel_get_struct(b.get()), 0);
	const vostrel_hwinfo flags = g_board_cache.hwinfo;
	const int32_t serials = g_board_cache.serial_count;

	vostrel_free();
	const vostrel_board &c = g_board_cache;
	EXPECT_EQ(c.model_id, nullptr);
	EXPECT_EQ(c.model_name, nullptr);
	EXPECT_EQ(c.bridge_name, nullptr);
	EXPECT_EQ(c.release_version, nullptr);
	EXPECT_EQ(c.hwinfo_raw, nullptr);
	// Fields that held the shared empty string still do.
	EXPECT_EQ(c.model_platform, vostrel::empty_string());
	EXPECT_EQ(c.bridge_macaddr, vostrel::empty_string());
	EXPECT_STREQ(vostrel::empty_string(), "");
	EXPECT_EQ(std::memcmp(&c.hwinfo, &flags, sizeof flags), 0);
	EXPECT_EQ(c.serial_count, serials);
	// The caller's copy keeps its counts and flags.
	EXPECT_EQ(b->network_count, 0);
	EXPECT_EQ(b->model_platform, vostrel::empty_string());
}

} // namespace
