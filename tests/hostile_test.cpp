// SPDX-License-Identifier: ISC
// Hostile board files: each must give a clean status through every view and
// nothing else (no crash, no hang, no leak, no half-read document). Leaks are
// caught by the sanitizer and valgrind runs of this binary; a hang on a file
// that must not block ends the binary through SIGALRM.

#include "support.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using test::BoardFiles;
using test::blob_ptr;
using test::board_json;
using test::member;

namespace {

// A file of the given content, as written by a user (mode 0644).
using maker = std::function<void(const std::string &path)>;

maker content(std::string text)
{
	return [text](const std::string &path) {
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out << text;
		out.close();
		ASSERT_TRUE(out.good()) << path;
		ASSERT_EQ(chmod(path.c_str(), 0644), 0);
	};
}

// A complete board whose extra member "big" is an array of 1 MB strings,
// about `megabytes` MB in all, in the file and in the blob alike.
std::string big_board(int megabytes)
{
	const std::string chunk(1 << 20, 'x');
	std::string list;
	for (int i = 0; i < megabytes; i++)
		list += (i ? ",\"" : "\"") + chunk + "\"";
	return board_json("\"big\": [" + list + "]");
}

// A board with a member nested `depth` levels deep, the document's own
// object counted as the first level.
std::string nested_board(int depth)
{
	return board_json("\"deep\": " + std::string(depth - 1, '[') +
			  std::string(depth - 1, ']'));
}

struct raw_result {
	int status;
	blob_ptr blob;
};

raw_result get(const char *key)
{
	blob_attr *out = reinterpret_cast<blob_attr *>(0x1);
	const int status = vostrel_get(key, &out);
	return {status, blob_ptr(out)};
}

const std::string good_fallback =
	R"({"model": {"name": "Fallback"}, "network": {}, "hwinfo": {}})";

// The deepest nesting that json-c accepts by default.
constexpr int json_c_depth = 32;

class Hostile : public BoardFiles {
protected:
	// A hang in a file that must not block kills the binary instead of
	// stalling CI. Generous: the big files are slow under valgrind.
	void SetUp() override
	{
		BoardFiles::SetUp();
		alarm(600);
	}
	void TearDown() override
	{
		alarm(0);
		BoardFiles::TearDown();
	}

	std::string target() const { return dir() + "/target"; }

	// Every view of an unreadable set of files: status 3, an empty table
	// (never part of a document), a caller's record left alone, one log
	// line for the record request.
	void expect_unreadable()
	{
		auto whole = get(nullptr);
		EXPECT_EQ(whole.status, 3);
		ASSERT_TRUE(whole.blob);
		EXPECT_EQ(blob_len(whole.blob.get()), 0u);

		auto key = get("model");
		EXPECT_EQ(key.status, 3);
		ASSERT_TRUE(key.blob);
		EXPECT_EQ(blob_len(key.blob.get()), 0u);

		auto board = std::make_unique<vostrel_board>();
		std::memset(board.get(), 0x5a, sizeof(*board));
		const auto before = std::make_unique<vostrel_board>(*board);
		test::log_lines().clear();
		EXPECT_EQ(vostrel_get_struct(board.get()), 3);
		EXPECT_EQ(std::memcmp(board.get(), before.get(), sizeof(*board)), 0);
		EXPECT_EQ(test::log_count("vostrel_get error"), 1);
		EXPECT_EQ(vostrel_get_hwinfo("usb"), 3);
		vostrel_modem modem{};
		EXPECT_EQ(vostrel_get_default_modem(&modem), 3);
		EXPECT_EQ(vostrel_get_modem_by_id("m1", &modem), 3);
		EXPECT_EQ(vostrel_get_modem_by_num(1, &modem), 3);
		vostrel_free();
	}

	// The fallback document, through both views.
	void expect_fallback()
	{
		auto whole = get(nullptr);
		ASSERT_EQ(whole.status, 0);
		const blob_attr *model = member(whole.blob.get(), "model");
		ASSERT_NE(model, nullptr);
		EXPECT_STREQ(blobmsg_get_string(member(model, "name")), "Fallback");

		vostrel_board board{};
		ASSERT_EQ(vostrel_get_struct(&board), 0);
		EXPECT_STREQ(board.model_name, "Fallback");
		vostrel_free();
	}
};

// Files that count as unreadable: as the primary file alone, behind a
// symbolic link, as the fallback alone, and as the primary with a good
// fallback, which then answers.
TEST_F(Hostile, UnreadableFilesGiveStatus3)
{
	const std::string doc = board_json();
	const struct {
		const char *name;
		maker make;
	} cases[] = {
		{"empty", content("")},
		{"white space only", content(" \n\t\r\n  ")},
		{"truncated in a string", content(doc.substr(0, doc.find("Acme") + 2))},
		{"NUL byte inside a string",
		 content(std::string(R"({"model": {"name": "Ac)") + '\0' +
			 R"(me"}, "network": {}, "hwinfo": {}})")},
		{"nested deeper than json-c accepts",
		 content(nested_board(json_c_depth + 1))},
		{"top level array", content("[" + doc + "]")},
		{"top level string", content(R"("board")")},
		{"top level number", content("42")},
		{"byte order mark", content("\xef\xbb\xbf" + doc)},
		{"30 MB, more than a blob holds", content(big_board(30))},
		{"directory",
		 [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
		{"FIFO without a writer",
		 [](const std::string &p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
		{"missing", [](const std::string &) {}},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		c.make(primary());
		expect_unreadable();

		// Behind a symbolic link, in either place.
		ASSERT_EQ(rename(primary().c_str(), target().c_str()) == 0,
			  std::string(c.name) != "missing");
		ASSERT_EQ(symlink(target().c_str(), primary().c_str()), 0);
		expect_unreadable();
		ASSERT_EQ(rename(primary().c_str(), fallback().c_str()), 0);
		expect_unreadable();

		// Straight in the fallback's place.
		ASSERT_EQ(unlink(fallback().c_str()), 0);
		ASSERT_EQ(std::system(("rm -rf '" + target() + "'").c_str()), 0);
		c.make(fallback());
		expect_unreadable();

		// A good fallback answers for the hostile primary.
		ASSERT_EQ(std::system(("rm -rf '" + fallback() + "'").c_str()), 0);
		c.make(primary());
		write_fallback(good_fallback);
		expect_fallback();
		ASSERT_EQ(std::system(("rm -rf '" + primary() + "' '" + fallback() +
				       "'").c_str()),
			  0);
	}
}

// A complete board whose extra member "pad" is a string of the length that
// makes the whole document's blob exactly `total` bytes long (a multiple of
// 4), followed by the members of `after`.
std::string board_of_blob_size(std::uint64_t total, const std::string &after = "")
{
	// The blob of the document with an empty "pad": a 4-byte head plus the
	// members; "pad" itself takes 16 bytes then (header 4, name header 8,
	// the NUL and padding 4), and one more byte per character up to padding.
	test::blob_ptr empty = test::blob_from_json(board_json("\"pad\": \"\""));
	const std::uint64_t base = blob_pad_len(empty.get());
	const std::uint64_t chars = total - base + 16 - (4 + 8 + 1);
	EXPECT_EQ((4 + 8 + chars + 1) % 4, 0u);
	return board_json("\"pad\": \"" + std::string(chars, 'p') + "\"" +
			  (after.empty() ? "" : ", " + after));
}

// "hwinfo" with usb, a key of `len` bytes and wifi, all true.
std::string board_with_key(std::size_t len, bool nested = false)
{
	const std::string key = "\"" + std::string(len, 'k') + "\": true";
	return R"({"model": {"name": "Keys"}, "network": {},
		"hwinfo": {"usb": true, )" +
	       (nested ? R"("deep": {"list": [{)" + key + "}]}" : key) +
	       R"(, "wifi": true}})";
}

// libubox lengths: 24 bits for an attribute, 16 for a name. A document past
// either limit is refused before it reaches libubox (OpenWrt's cuts such a
// length silently, or writes outside its buffer), on either backend; one at
// the limit loads in full.
TEST_F(Hostile, DocumentsPastBlobLimitsAreUnreadable)
{
	const std::uint64_t max_blob = vostrel::blob_max_len & ~std::uint64_t{3};
	const struct {
		const char *name;
		std::string doc;
	} cases[] = {
		{"blob of 2^24 - 4 bytes, then a table",
		 board_of_blob_size(max_blob, "\"z\": {}")},
		{"blob of 2^24 bytes", board_of_blob_size(max_blob + 4)},
		{"key of 70 000 bytes between usb and wifi", board_with_key(70000)},
		{"key of 65 536 bytes", board_with_key(65536)},
		{"key of 65 536 bytes in a table in an array", board_with_key(65536, true)},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_primary(c.doc);
		expect_unreadable();
		ASSERT_EQ(unlink(primary().c_str()), 0);
		write_fallback(c.doc);
		expect_unreadable();
		write_primary(c.doc);
		write_fallback(good_fallback);
		expect_fallback();
		ASSERT_EQ(unlink(primary().c_str()), 0);
		ASSERT_EQ(unlink(fallback().c_str()), 0);
	}
}

TEST_F(Hostile, DocumentsAtBlobLimitsLoad)
{
	const std::uint64_t max_blob = vostrel::blob_max_len & ~std::uint64_t{3};
	write_primary(board_of_blob_size(max_blob));
	auto whole = get(nullptr);
	ASSERT_EQ(whole.status, 0);
	EXPECT_EQ(blob_raw_len(whole.blob.get()), max_blob);
	const blob_attr *pad = member(whole.blob.get(), "pad");
	ASSERT_NE(pad, nullptr);
	EXPECT_EQ(std::strlen(blobmsg_get_string(const_cast<blob_attr *>(pad))),
		  blobmsg_data_len(pad) - 1);
	vostrel_board board{};
	ASSERT_EQ(vostrel_get_struct(&board), 0);
	EXPECT_STREQ(board.model_name, "Acme R1");
	vostrel_free();

	for (const bool nested : {false, true}) {
		SCOPED_TRACE(nested ? "key deep in hwinfo" : "key in hwinfo");
		write_primary(board_with_key(65535, nested));
		whole = get("hwinfo");
		ASSERT_EQ(whole.status, 0);
		const blob_attr *hw = member(whole.blob.get(), "hwinfo");
		ASSERT_NE(hw, nullptr);
		if (!nested) {
			const blob_attr *key = member(hw, std::string(65535, 'k'));
			ASSERT_NE(key, nullptr);
			EXPECT_EQ(static_cast<unsigned>(blobmsg_namelen(
					  static_cast<const blobmsg_hdr *>(blob_data(key)))),
				  65535u);
		}
		ASSERT_EQ(vostrel_get_struct(&board), 0);
		EXPECT_EQ(board.hwinfo.usb, 1u);
		EXPECT_EQ(board.hwinfo.wifi, 1u);
		EXPECT_EQ(vostrel_get_hwinfo("wifi"), 0);
		EXPECT_EQ(vostrel_get_hwinfo(std::string(65535, 'k').c_str()),
			  nested ? 1 : 0);
		vostrel_free();
	}
}

// Fallback files that are well-formed but cannot be trusted, straight and
// behind a symbolic link: the link's target is what is checked, and the link
// itself when another user made it (anyone may write to /tmp: such a link
// picks which of our own files we read).
TEST_F(Hostile, UntrustedFallbackGivesStatus3)
{
	const struct {
		const char *name;
		mode_t mode;
		bool other_owner;
		bool other_link; // only behind a link, which another user owns
	} cases[] = {
		{"writable by others", 0646, false, false},
		{"writable by the group", 0664, false, false},
		{"owned by another user", 0644, true, false},
		{"our own file of mode 0600 behind another user's link", 0600, false, true},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		if ((c.other_owner || c.other_link) && geteuid() != 0) {
			std::cout << "[ SKIPPED  ] " << c.name
				  << ": changing an owner needs root\n";
			continue;
		}
		for (const bool linked : {false, true}) {
			if (c.other_link && !linked)
				continue;
			SCOPED_TRACE(linked ? "behind a link" : "straight");
			const std::string file = linked ? target() : fallback();
			write_file(file, good_fallback);
			ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
			if (c.other_owner) {
				ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
			}
			if (linked) {
				ASSERT_EQ(symlink(file.c_str(), fallback().c_str()), 0);
			}
			if (c.other_link) {
				ASSERT_EQ(lchown(fallback().c_str(), 65534, 65534), 0);
			}
			expect_unreadable();
			ASSERT_EQ(unlink(fallback().c_str()), 0);
			if (linked) {
				ASSERT_EQ(unlink(file.c_str()), 0);
			}
		}
	}
}

// A key that the primary file lacks is searched in the fallback alone: two
// files that each fit a blob are never measured together.
TEST_F(Hostile, KeySearchMeasuresTheFallbackAlone)
{
	const std::string mb(1 << 20, 'p');
	const auto pad = [&](int megabytes) {
		std::string s;
		for (int i = 0; i < megabytes; i++)
			s += mb;
		return s;
	};
	const struct {
		const char *name;
		std::string primary, fallback;
		const char *key;
		int status;
		const char *value; // the string member found, or NULL
	} cases[] = {
		{"a 10 MB primary without the key, a 7 MB fallback with it",
		 R"({"model": {"name": "m"}, "pad": ")" + pad(10) + "\"}",
		 R"({"model": {"name": "f"}, "network": {}, "hwinfo": {}, "x": "found", "pad": ")" +
			 pad(7) + "\"}",
		 "x", 0, "found"},
		{"a 10 MB primary with the key",
		 R"({"x": "primary", "pad": ")" + pad(10) + "\"}",
		 R"({"x": "fallback", "pad": ")" + pad(7) + "\"}", "x", 0, "primary"},
		{"neither has the key", R"({"pad": ")" + pad(10) + "\"}",
		 R"({"pad": ")" + pad(7) + "\"}", "x", 3, nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_primary(c.primary);
		write_fallback(c.fallback);
		auto r = get(c.key);
		EXPECT_EQ(r.status, c.status);
		ASSERT_TRUE(r.blob);
		const blob_attr *found = member(r.blob.get(), c.key);
		if (!c.value) {
			EXPECT_EQ(found, nullptr);
			continue;
		}
		ASSERT_NE(found, nullptr);
		EXPECT_STREQ(blobmsg_get_string(const_cast<blob_attr *>(found)), c.value);
	}
}

// Odd but valid documents load, and the record build copes with them.
TEST_F(Hostile, OddValidDocumentsLoad)
{
	const struct {
		const char *name;
		std::string doc;
		std::function<void(const blob_attr *doc, const vostrel_board &)> check;
	} cases[] = {
		{"invalid UTF-8 is passed through as bytes",
		 R"({"model": {"name": "A)"
		 "\xff\xfe\xc3"
		 R"("}, "network": {}, "hwinfo": {}})",
		 [](const blob_attr *, const vostrel_board &b) {
			 EXPECT_STREQ(b.model_name, "A\xff\xfe\xc3");
		 }},
		{"an escaped NUL ends the string",
		 R"({"model": {"name": "Ac\u0000me"}, "network": {}, "hwinfo": {}})",
		 [](const blob_attr *, const vostrel_board &b) {
			 EXPECT_STREQ(b.model_name, "Ac");
		 }},
		{"nested as deep as json-c accepts", nested_board(json_c_depth),
		 [](const blob_attr *d, const vostrel_board &) {
			 const blob_attr *deep = member(d, "deep");
			 ASSERT_NE(deep, nullptr);
			 EXPECT_EQ(blobmsg_type(deep), BLOBMSG_TYPE_ARRAY);
		 }},
		{"numbers beyond 64 bits",
		 R"({"model": {"name": "N"}, "network": {}, "release_version": 1,
		     "hwinfo": {"usb": 123456789012345678901234567890,
				"wifi": -123456789012345678901234567890},
		     "modems": [{"num": 99999999999999999999999, "simcount":
				 99999999999999999999999}]})",
		 [](const blob_attr *d, const vostrel_board &b) {
			 const blob_attr *hw = member(d, "hwinfo");
			 ASSERT_NE(hw, nullptr);
			 EXPECT_EQ(blobmsg_type(member(hw, "usb")), BLOBMSG_TYPE_INT64);
			 EXPECT_EQ(blobmsg_type(member(hw, "wifi")), BLOBMSG_TYPE_INT64);
			 // Numbers are not booleans: the flags stay off.
			 EXPECT_EQ(b.hwinfo.usb, 0u);
			 EXPECT_EQ(b.hwinfo.wifi, 0u);
			 EXPECT_EQ(b.serial_count, 0);
			 EXPECT_EQ(b.modem_count, 1);
		 }},
		{"duplicate keys: the last value wins, at the first key's place",
		 R"({"model": {"name": "First"}, "network": {}, "hwinfo": {},
		     "model": {"name": "Second"}})",
		 [](const blob_attr *d, const vostrel_board &b) {
			 EXPECT_STREQ(b.model_name, "Second");
			 int models = 0;
			 blob_attr *cur;
			 size_t rem;
			 blobmsg_for_each_attr(cur, d, rem)
				 models += std::strcmp(blobmsg_name(cur), "model") == 0;
			 EXPECT_EQ(models, 1);
			 EXPECT_STREQ(blobmsg_name(static_cast<const blob_attr *>(
					      blob_data(d))),
				      "model");
		 }},
		{"10 MB", big_board(10),
		 [](const blob_attr *d, const vostrel_board &b) {
			 const blob_attr *big = member(d, "big");
			 ASSERT_NE(big, nullptr);
			 EXPECT_GT(blobmsg_data_len(big), 10u << 20);
			 EXPECT_STREQ(b.model_name, "Acme R1");
		 }},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_primary(c.doc);
		auto whole = get(nullptr);
		ASSERT_EQ(whole.status, 0);
		vostrel_board board{};
		ASSERT_EQ(vostrel_get_struct(&board), 0);
		c.check(whole.blob.get(), board);
		vostrel_free();
	}
}

} // namespace
