// SPDX-License-Identifier: ISC
// The hardware feature flags and the feature query by name.

#include "support.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using test::BoardFiles;
using test::board_json;

namespace {

using flag_bytes = std::array<unsigned char, 5>;

// The first five bytes of the flags that parse_hwinfo makes from an "hwinfo"
// object given as JSON, over a group that held all ones before.
flag_bytes parse_flags(const std::string &hwinfo)
{
	auto doc = test::blob_from_json(R"({"hwinfo": )" + hwinfo + "}");
	auto board = std::make_unique<vostrel_board>();
	std::memset(&board->hwinfo, 0xff, sizeof(board->hwinfo));
	vostrel::parse_hwinfo(board.get(), test::member(doc.get(), "hwinfo"));
	flag_bytes bytes;
	std::memcpy(bytes.data(), &board->hwinfo, bytes.size());
	return bytes;
}

std::string all_keys(const char *value)
{
	const char *keys[] = {
		"dual_band_ssid", "dual_sim", "at_sim", "mobile", "wifi", "usb",
		"wps", "gps", "sfp_port", "ios", "bluetooth", "poe", "ethernet",
		"sfp_switch", "rs232", "rs232_control", "rs485", "console",
		"m2_modem", "dual_modem", "sd_card", "sw_rst_on_init", "dsa",
		"nat_offloading", "hw_nat", "vcert", "port_link", "multi_tag",
		"micro_usb", "soft_port_mirror", "gigabit_port",
		"2_5_gigabit_port", "esim", "custom_usbcfg", "mbus",
		"urc_control"};
	std::string json = "{";
	for (const char *key : keys)
		json += std::string(json.size() > 1 ? ", " : "") + "\"" + key +
			"\": " + value;
	return json + "}";
}

TEST(ParseHwinfo, BytePatterns)
{
	const struct {
		std::string hwinfo;
		flag_bytes bytes;
	} cases[] = {
		{R"({"usb": true})", {2, 0, 0, 0, 0}},
		{R"({"dual_band_ssid": true})", {16, 0, 0, 0, 0}},
		{R"({"urc_control": true})", {0, 0, 0, 0, 8}},
		{R"({"2_5_gigabit_port": true})", {0, 0, 0, 0x80, 0}},
		{R"({"gigabit_port": true})", {0, 0, 0, 0x40, 0}},
		{all_keys("true"), {0xff, 0xff, 0xff, 0xff, 0x0f}},
		{all_keys("false"), {0, 0, 0, 0, 0}},
		{R"({})", {0, 0, 0, 0, 0}},
		// only a JSON true sets a flag
		{R"({"usb": 1})", {0, 0, 0, 0, 0}},
		{R"({"usb": "true"})", {0, 0, 0, 0, 0}},
		{R"({"usb": [true]})", {0, 0, 0, 0, 0}},
		// unknown keys and names that only resemble a key set nothing
		{R"({"made_up_feature": true, "USB": true, "usb2": true})",
		 {0, 0, 0, 0, 0}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(parse_flags(c.hwinfo), c.bytes) << c.hwinfo;
}

TEST(ParseHwinfo, NullAttributeClearsEveryFlag)
{
	auto board = std::make_unique<vostrel_board>();
	std::memset(&board->hwinfo, 0xff, sizeof(board->hwinfo));
	vostrel::parse_hwinfo(board.get(), nullptr);
	const flag_bytes zero{};
	EXPECT_EQ(std::memcmp(&board->hwinfo, zero.data(), zero.size()), 0);
}

// A name that repeats, in a table made by hand (the loader's documents hold
// each name once): its first boolean member decides, and members of other
// types before it are passed over, as a key list matches.
TEST(ParseHwinfo, FirstBooleanOfANameDecides)
{
	const struct {
		const char *what;
		void (*add)(blob_buf *b);
		unsigned char first_byte;
	} cases[] = {
		{"false, then true",
		 [](blob_buf *b) {
			 blobmsg_add_u8(b, "usb", 0);
			 blobmsg_add_u8(b, "usb", 1);
		 },
		 0},
		{"true, then false",
		 [](blob_buf *b) {
			 blobmsg_add_u8(b, "usb", 1);
			 blobmsg_add_u8(b, "usb", 0);
		 },
		 2},
		{"a string, then true",
		 [](blob_buf *b) {
			 blobmsg_add_string(b, "usb", "no");
			 blobmsg_add_u8(b, "usb", 1);
		 },
		 2},
		{"two names, each twice",
		 [](blob_buf *b) {
			 blobmsg_add_u8(b, "wifi", 1);
			 blobmsg_add_u8(b, "usb", 0);
			 blobmsg_add_u8(b, "wifi", 0);
			 blobmsg_add_u8(b, "usb", 1);
		 },
		 8},
	};
	for (const auto &c : cases) {
		blob_buf b{};
		ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
		void *table = blobmsg_open_table(&b, "hwinfo");
		c.add(&b);
		blobmsg_close_table(&b, table);
		auto board = std::make_unique<vostrel_board>();
		vostrel::parse_hwinfo(board.get(), static_cast<const blob_attr *>(blob_data(b.head)));
		unsigned char first;
		std::memcpy(&first, &board->hwinfo, 1);
		EXPECT_EQ(first, c.first_byte) << c.what;
		blob_buf_free(&b);
	}
}

// Each key alone sets exactly flag n: bit n % 8 of byte n / 8. This pins the
// layout on either byte order, and the key each setter answers to.
TEST(ParseHwinfo, EachKeySetsItsOwnBit)
{
	const struct {
		const char *key;
		int bit;
	} flags[] = {
		{"dual_sim", 0},	 {"usb", 1},
		{"bluetooth", 2},	 {"wifi", 3},
		{"dual_band_ssid", 4},	 {"wps", 5},
		{"mobile", 6},		 {"gps", 7},
		{"sfp_port", 8},	 {"ios", 9},
		{"at_sim", 10},		 {"poe", 11},
		{"ethernet", 12},	 {"sfp_switch", 13},
		{"rs232", 14},		 {"rs232_control", 15},
		{"rs485", 16},		 {"console", 17},
		{"dual_modem", 18},	 {"m2_modem", 19},
		{"sd_card", 20},	 {"sw_rst_on_init", 21},
		{"dsa", 22},		 {"nat_offloading", 23},
		{"hw_nat", 24},		 {"vcert", 25},
		{"port_link", 26},	 {"multi_tag", 27},
		{"micro_usb", 28},	 {"soft_port_mirror", 29},
		{"gigabit_port", 30},	 {"2_5_gigabit_port", 31},
		{"esim", 32},		 {"custom_usbcfg", 33},
		{"mbus", 34},		 {"urc_control", 35},
	};
	ASSERT_EQ(std::size(flags), 36u);
	for (const auto &f : flags) {
		flag_bytes expected{};
		expected[f.bit / 8] = static_cast<unsigned char>(1u << f.bit % 8);
		EXPECT_EQ(parse_flags(std::string("{\"") + f.key + "\": true}"),
			  expected)
			<< f.key << " is bit " << f.bit;
	}
}

// ---------------------------------------------------------------------------
// vostrel_get_hwinfo

TEST_F(BoardFiles, GetHwinfoNullNameReadsNothing)
{
	write_primary(board_json());
	EXPECT_EQ(vostrel_get_hwinfo(nullptr), 3);
	EXPECT_EQ(g_board_cache.model_name, nullptr) << "the file was read";
}

TEST_F(BoardFiles, GetHwinfoWithoutBoardFileReturnsTheRequestStatus)
{
	EXPECT_EQ(vostrel_get_hwinfo("usb"), 3);
	EXPECT_EQ(test::log_count("vostrel_get error"), 1);
}

TEST_F(BoardFiles, GetHwinfoAnswersForBooleanMembersByExactName)
{
	write_primary(R"({"model": {"name": "R"}, "network": {}, "hwinfo": {
		"usb": true, "wifi": false, "made_up_feature": true,
		"mobile": 1, "gps": "true", "poe": {"enabled": true},
		"urc_control": [true]}})");
	const struct {
		const char *name;
		int result;
	} cases[] = {
		{"usb", 0},
		{"wifi", 1},
		{"made_up_feature", 0}, // not among the 36 flags
		{"USB", 1},
		{"us", 1},
		{"usbx", 1},
		{"", 1},
		{"bluetooth", 1}, // absent
		{"mobile", 1},	  // a number
		{"gps", 1},	  // a string
		{"poe", 1},	  // an object
		{"urc_control", 1}, // an array
	};
	for (const auto &c : cases)
		EXPECT_EQ(vostrel_get_hwinfo(c.name), c.result) << c.name;

	// The made-up member sets no flag; only "usb" is a flag that is true.
	const unsigned char only_usb[5] = {2, 0, 0, 0, 0};
	EXPECT_EQ(std::memcmp(&g_board_cache.hwinfo, only_usb, 5), 0);
	EXPECT_EQ(test::log_count("vostrel_get error"), 0);
}

// JSON cannot hold two members of one name, so the raw copy is made by hand
// and put into the cache in place of the one the build made.
class RawHwinfo : public BoardFiles {
protected:
	void SetUp() override
	{
		BoardFiles::SetUp();
		write_primary(board_json());
		ASSERT_EQ(vostrel_get_hwinfo("usb"), 1);
		std::free(g_board_cache.hwinfo_raw);
		g_board_cache.hwinfo_raw = nullptr;
	}

	static blob_attr *hand_made()
	{
		blob_buf b{};
		EXPECT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
		void *table = blobmsg_open_table(&b, "hwinfo");
		// value bytes that read as false if taken for a boolean
		blobmsg_add_u32(&b, "feature", 1);
		blobmsg_add_string(&b, "feature", "");
		void *inner = blobmsg_open_table(&b, "feature");
		blobmsg_close_table(&b, inner);
		blobmsg_add_u8(&b, "feature", 1);
		blobmsg_add_u8(&b, "late", 0);
		blobmsg_add_u8(&b, "late", 1);
		blobmsg_close_table(&b, table);
		blob_attr *copy =
			blob_memdup(static_cast<blob_attr *>(blob_data(b.head)));
		blob_buf_free(&b);
		return copy;
	}
};

TEST_F(RawHwinfo, MembersOfOtherTypesArePassedOver)
{
	g_board_cache.hwinfo_raw = hand_made(); // released by vostrel_free
	ASSERT_NE(g_board_cache.hwinfo_raw, nullptr);
	EXPECT_EQ(vostrel_get_hwinfo("feature"), 0);
	EXPECT_EQ(vostrel_get_hwinfo("late"), 1) << "the first boolean decides";
}

TEST_F(RawHwinfo, NoRawCopyAnswersOne)
{
	EXPECT_EQ(vostrel_get_hwinfo("usb"), 1);
}

} // namespace

namespace {

// The query finds its member however large "hwinfo" is: more boolean
// members than it keeps places for, and a table too large to keep.
TEST_F(BoardFiles, GetHwinfoInLargeTables)
{
	const struct {
		const char *what;
		int members;
		std::size_t name_len;
	} tables[] = {
		{"200 short names", 200, 4},
		{"80 long names", 80, 40},
		{"names past 255 bytes", 4, 300},
	};
	for (const auto &t : tables) {
		SCOPED_TRACE(t.what);
		vostrel_free();
		std::vector<std::string> names;
		std::string hwinfo;
		for (int i = 0; i < t.members; i++) {
			std::string name = "f" + std::to_string(i);
			name += std::string(t.name_len - name.size(), 'x');
			names.push_back(name);
			hwinfo += (i ? ", \"" : "\"") + name + "\": " + (i % 3 ? "true" : "false");
		}
		write_primary(R"({"model": {"name": "R"}, "network": {}, "hwinfo": {)" + hwinfo + "}}");
		for (int i = 0; i < t.members; i++)
			ASSERT_EQ(vostrel_get_hwinfo(names[i].c_str()), i % 3 ? 0 : 1) << names[i];
		EXPECT_EQ(vostrel_get_hwinfo("f"), 1);
		EXPECT_EQ(vostrel_get_hwinfo((names.back() + "y").c_str()), 1);
	}
}

// A copy changed in place, at the same address, answers by its new bytes.
TEST_F(RawHwinfo, ACopyChangedInPlaceAnswersAnew)
{
	g_board_cache.hwinfo_raw = hand_made();
	ASSERT_NE(g_board_cache.hwinfo_raw, nullptr);
	ASSERT_EQ(vostrel_get_hwinfo("feature"), 0);
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, g_board_cache.hwinfo_raw, rem)
	{
		if (blobmsg_type(cur) == BLOBMSG_TYPE_BOOL)
			*static_cast<uint8_t *>(blobmsg_data(cur)) ^= 1;
	}
	EXPECT_EQ(vostrel_get_hwinfo("feature"), 1);
	EXPECT_EQ(vostrel_get_hwinfo("late"), 0);
}

} // namespace

namespace {

// A rebuild after vostrel_free answers by its own copy, even where the new
// copy has the old one's length (and so, most likely, its address) and
// holds the same names in other places.
TEST_F(BoardFiles, GetHwinfoAfterARebuild)
{
	const struct {
		const char *hwinfo;
		const char *name;
		int status;
	} builds[] = {
		{R"({"usb": true, "gps": false})", "gps", 1},
		{R"({"gps": true, "usb": false})", "gps", 0},
		{R"({"gps": true, "usb": false})", "usb", 1},
		{R"({"usb": true, "gps": false})", "usb", 0},
	};
	for (const auto &b : builds) {
		SCOPED_TRACE(std::string(b.hwinfo) + " " + b.name);
		vostrel_free();
		write_primary(std::string(R"({"model": {"name": "R"}, "network": {}, "hwinfo": )") +
			      b.hwinfo + "}");
		ASSERT_EQ(vostrel_get_hwinfo("wifi"), 1); // builds the record, indexes the copy
		EXPECT_EQ(vostrel_get_hwinfo(b.name), b.status);
	}
}

} // namespace
