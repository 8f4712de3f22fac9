// SPDX-License-Identifier: ISC
// The raw view: statuses, the fallback file, key selection and the checks on
// the files themselves.

#include "support.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

extern "C" {
#include <libubox/blobmsg_json.h>
}

using test::BoardFiles;
using test::blob_ptr;
using test::board_json;
using test::member;

namespace {

struct raw_result {
	int status;
	blob_ptr blob;
};

raw_result get(const char *key)
{
	blob_attr *out = reinterpret_cast<blob_attr *>(0x1); // must be written
	const int status = vostrel_get(key, &out);
	return {status, blob_ptr(out)};
}

// Names of the members of a table blob, in order.
std::string names(const blob_attr *table)
{
	std::string all;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, table, rem)
	{
		all += all.empty() ? "" : ",";
		all += blobmsg_name(cur);
	}
	return all;
}

std::string text(const blob_attr *table, const char *section, const char *key)
{
	const blob_attr *s = member(table, section);
	const blob_attr *v = s ? member(s, key) : nullptr;
	return v && blobmsg_type(v) == BLOBMSG_TYPE_STRING
		       ? blobmsg_get_string(const_cast<blob_attr *>(v))
		       : "<none>";
}

const std::string primary_doc = board_json(R"("release_version": "1.0")");
const std::string fallback_doc =
	R"({"model": {"name": "Fallback"}, "network": {}, "hwinfo": {},
	    "extra": 7})";

class RawView : public BoardFiles {};

TEST_F(RawView, CompletePrimaryIsReturnedWhole)
{
	write_primary(primary_doc);
	write_fallback(fallback_doc);
	auto r = get(nullptr);
	ASSERT_EQ(r.status, 0);
	ASSERT_TRUE(r.blob);
	EXPECT_EQ(blob_id(r.blob.get()), BLOBMSG_TYPE_TABLE);
	EXPECT_FALSE(blob_is_extended(r.blob.get()));
	EXPECT_EQ(names(r.blob.get()), "model,network,hwinfo,release_version");
	EXPECT_EQ(text(r.blob.get(), "model", "name"), "Acme R1");
	EXPECT_TRUE(test::log_lines().empty());
}

// Primary documents that the whole-document request rejects, each with a
// complete fallback: the fallback document is returned.
TEST_F(RawView, IncompletePrimaryFallsBack)
{
	const char *primaries[] = {
		R"({"model": {"name": "P"}, "network": {}})",
		R"({"model": {"name": "P"}, "network": {}, "hwinfo": []})",
		R"({"model": "P", "network": {}, "hwinfo": {}})",
		R"([{"model": {"name": "P"}, "network": {}, "hwinfo": {}}])",
		R"("just a string")",
		R"({"model": {"name": "P"}, "network": {}, "hwinfo": {})",
		"",
	};
	for (const char *doc : primaries) {
		SCOPED_TRACE(doc);
		write_primary(doc);
		write_fallback(fallback_doc);
		auto r = get(nullptr);
		ASSERT_EQ(r.status, 0);
		EXPECT_EQ(text(r.blob.get(), "model", "name"), "Fallback");
		EXPECT_EQ(names(r.blob.get()), "model,network,hwinfo,extra");
	}
}

TEST_F(RawView, BothFilesMissingGiveAnEmptyTable)
{
	auto r = get(nullptr);
	EXPECT_EQ(r.status, 3);
	ASSERT_TRUE(r.blob);
	EXPECT_EQ(blob_id(r.blob.get()), BLOBMSG_TYPE_TABLE);
	EXPECT_EQ(blob_len(r.blob.get()), 0u);

	auto k = get("model");
	EXPECT_EQ(k.status, 3);
	ASSERT_TRUE(k.blob);
	EXPECT_EQ(blob_len(k.blob.get()), 0u);
}

TEST_F(RawView, LastIncompleteDocumentIsHandedOut)
{
	write_primary(R"({"model": {"name": "P"}, "hwinfo": {}})");
	auto r = get(nullptr);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(names(r.blob.get()), "model,hwinfo");

	// With an incomplete fallback too, the fallback is the last one read.
	write_fallback(R"({"model": {"name": "F"}})");
	r = get(nullptr);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(names(r.blob.get()), "model");
	EXPECT_EQ(text(r.blob.get(), "model", "name"), "F");
}

TEST_F(RawView, KeySelectsOneMember)
{
	write_primary(board_json(R"("answer": 42, "release_version": "2.1")"));
	write_fallback(R"({"answer": 7, "only_here": [1, 2]})");

	struct {
		const char *key;
		int status;
		int type;
	} cases[] = {
		{"model", 0, BLOBMSG_TYPE_TABLE},
		{"answer", 0, BLOBMSG_TYPE_INT32},	   // type is not tested
		{"release_version", 0, BLOBMSG_TYPE_STRING},
		{"only_here", 0, BLOBMSG_TYPE_ARRAY},	   // from the fallback
		{"Model", 3, -1},			   // case matters
		{"mode", 3, -1},			   // no prefix match
		{"", 3, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.key);
		auto r = get(c.key);
		ASSERT_EQ(r.status, c.status);
		ASSERT_TRUE(r.blob);
		if (c.status != 0) {
			EXPECT_EQ(blob_len(r.blob.get()), 0u);
			continue;
		}
		EXPECT_EQ(names(r.blob.get()), c.key);
		const blob_attr *m = member(r.blob.get(), c.key);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(blobmsg_type(m), c.type);
	}

	// The primary's member wins over the fallback's.
	auto r = get("answer");
	EXPECT_EQ(blobmsg_get_u32(member(r.blob.get(), "answer")), 42u);
}

TEST_F(RawView, KeySearchNeedsNoRequiredSection)
{
	write_primary(R"({"release_version": "3.0"})");
	auto r = get("release_version");
	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(std::string(blobmsg_get_string(
			  member(r.blob.get(), "release_version"))),
		  "3.0");
	EXPECT_EQ(get(nullptr).status, 3);
}

TEST_F(RawView, KeyMissingFromPrimaryIsFoundInFallbackFirstMember)
{
	write_primary(R"({"a": 1})");
	write_fallback(R"({"b": 2, "c": 3})");
	auto r = get("c");
	ASSERT_EQ(r.status, 0);
	EXPECT_EQ(names(r.blob.get()), "c");
	EXPECT_EQ(blobmsg_get_u32(member(r.blob.get(), "c")), 3u);
	// The primary's members are still searched first.
	EXPECT_EQ(get("a").status, 0);
}

// Files that are not regular files count as unreadable and never block.
TEST_F(RawView, OnlyRegularFilesAreRead)
{
	write_fallback(fallback_doc);

	ASSERT_EQ(mkfifo(primary().c_str(), 0644), 0);
	auto r = get(nullptr);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(text(r.blob.get(), "model", "name"), "Fallback");

	ASSERT_EQ(unlink(primary().c_str()), 0);
	ASSERT_EQ(mkdir(primary().c_str(), 0755), 0);
	r = get(nullptr);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(text(r.blob.get(), "model", "name"), "Fallback");

	// A symbolic link to a regular file is read like the file.
	ASSERT_EQ(rmdir(primary().c_str()), 0);
	write_file(dir() + "/real.json", primary_doc);
	ASSERT_EQ(symlink((dir() + "/real.json").c_str(), primary().c_str()), 0);
	r = get(nullptr);
	EXPECT_EQ(text(r.blob.get(), "model", "name"), "Acme R1");
}

TEST_F(RawView, FallbackMustNotBeWritableByOthers)
{
	struct {
		mode_t mode;
		int status;
	} cases[] = {
		{0644, 0}, {0600, 0}, {0444, 0}, {0664, 3}, {0646, 3}, {0666, 3},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.mode);
		write_fallback(fallback_doc);
		ASSERT_EQ(chmod(fallback().c_str(), c.mode), 0);
		EXPECT_EQ(get(nullptr).status, c.status);
		EXPECT_EQ(get("extra").status, c.status);
	}
}

TEST_F(RawView, FallbackMustBeOwnedByRootOrUs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "changing a file's owner needs root";
	write_fallback(fallback_doc);
	ASSERT_EQ(chown(fallback().c_str(), 65534, 65534), 0);
	EXPECT_EQ(get(nullptr).status, 3);
	// The primary file may have any owner.
	write_primary(primary_doc);
	ASSERT_EQ(chown(primary().c_str(), 65534, 65534), 0);
	EXPECT_EQ(get(nullptr).status, 0);
}

// A fallback that is a symbolic link is followed only when root or the
// effective user owns the link; the link's target is checked as ever. Run
// as root, the effective user is also taken to be another user for a while.
TEST_F(RawView, FallbackLinkMustBeOwnedByRootOrUs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "changing a link's owner needs root";
	const std::string target = dir() + "/target.json";
	const struct {
		const char *name;
		uid_t link_owner, file_owner, euid;
		int status;
	} cases[] = {
		{"root's link, root's file", 0, 0, 0, 0},
		{"another user's link, root's file", 65534, 0, 0, 3},
		{"another user's link, that user's file", 65534, 65534, 0, 3},
		{"our link and file, not root's", 4321, 4321, 4321, 0},
		{"root's link to our file, not root's", 0, 4321, 4321, 0},
		{"another user's link to our file, not root's", 65534, 4321, 4321, 3},
	};
	ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		unlink(fallback().c_str());
		write_file(target, fallback_doc);
		ASSERT_EQ(chmod(target.c_str(), 0600), 0);
		ASSERT_EQ(chown(target.c_str(), c.file_owner, c.file_owner), 0);
		ASSERT_EQ(symlink(target.c_str(), fallback().c_str()), 0);
		ASSERT_EQ(lchown(fallback().c_str(), c.link_owner, c.link_owner), 0);

		ASSERT_EQ(seteuid(c.euid), 0);
		const int whole = get(nullptr).status;
		const int key = get("extra").status;
		ASSERT_EQ(seteuid(0), 0);
		EXPECT_EQ(whole, c.status);
		EXPECT_EQ(key, c.status);
	}
}

// With no place to hand a blob to, vostrel_get reads nothing and says so.
TEST_F(RawView, NullOutGivesStatus2)
{
	write_primary(primary_doc);
	write_fallback(fallback_doc);
	for (const char *key : {static_cast<const char *>(nullptr), "model", "extra", "none"}) {
		SCOPED_TRACE(key ? key : "(whole document)");
		EXPECT_EQ(vostrel_get(key, nullptr), 2);
	}
	EXPECT_TRUE(test::log_lines().empty());
}

TEST_F(RawView, NoPathsMeansUnreadable)
{
	vostrel::paths = {nullptr, nullptr};
	EXPECT_EQ(get(nullptr).status, 3);
	EXPECT_EQ(get("model").status, 3);
}

} // namespace

namespace {

// The size a parsed document is measured at is the size libubox's conversion
// gives it, and the loader's own conversion (the way json-c reads a text)
// writes its bytes, whatever the values: every kind of value, names of
// every padding class, strings cut by an escaped NUL, integers at the edges
// of 32 bits, deep and empty containers; into an empty table and after a
// member already there. Checked against the backend the tests are built
// with (the bundled layer or OpenWrt's libubox).
TEST(JsonSize, MeasureIsTheConvertedSize)
{
	const struct {
		const char *json;
		std::size_t longest_key;
	} cases[] = {
		{"{}", 0},
		{R"({"a": null, "bb": true, "ccc": false, "dddd": 1.5})", 4},
		{R"({"i": 2147483647, "j": -2147483648, "k": 2147483648, "l": -2147483649})", 1},
		{R"({"big": 123456789012345678901234567890, "e": 1e400, "z": -0.0})", 3},
		{R"({"s": "", "t": "abc", "u": "abcd", "v": "a\u0000bcdefgh"})", 1},
		{R"({"k\u0000ey": 1, "key": 2})", 3},
		{R"({"": {"": [[], {}, [null, 1, "x", {"name": [true]}]]}})", 4},
		{R"({"unicode \u00e9\ud83d\ude00": "\u00e9\ud83d\ude00", "x": [1, 2, 3]})", 14},
		{R"({"dup": 1, "other": [], "dup": "last wins"})", 5},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.json);
		json_object *obj = json_tokener_parse(c.json);
		ASSERT_NE(obj, nullptr);
		const vostrel::json_size size = vostrel::measure_json(obj);

		blob_buf buf{};
		ASSERT_EQ(blob_buf_init(&buf, BLOBMSG_TYPE_TABLE), 0);
		ASSERT_TRUE(blobmsg_add_object(&buf, obj));
		EXPECT_EQ(size.members, blob_raw_len(buf.head) - sizeof(blob_attr));
		EXPECT_EQ(size.longest_key, c.longest_key);
		if (size.longest_key) {
			EXPECT_EQ(std::strlen(size.longest), size.longest_key);
		}
		EXPECT_TRUE(vostrel::json_fits(size, sizeof(blob_attr)));
		EXPECT_FALSE(vostrel::json_fits(size, vostrel::blob_max_len - size.members + 1));

		const std::string text = c.json + std::string(vostrel::text_slack, '\0');
		for (const bool after_member : {false, true}) {
			SCOPED_TRACE(after_member ? "after a member" : "into an empty table");
			blob_buf theirs{}, ours{};
			ASSERT_EQ(blob_buf_init(&theirs, BLOBMSG_TYPE_TABLE), 0);
			ASSERT_EQ(blob_buf_init(&ours, BLOBMSG_TYPE_TABLE), 0);
			if (after_member) {
				blobmsg_add_string(&theirs, "before", "x");
				blobmsg_add_string(&ours, "before", "x");
			}
			ASSERT_TRUE(blobmsg_add_object(&theirs, obj));
			ASSERT_TRUE(vostrel::add_json_text(&ours, text.data(), std::strlen(c.json)));
			EXPECT_EQ(std::string(reinterpret_cast<const char *>(ours.head), blob_pad_len(ours.head)),
				  std::string(reinterpret_cast<const char *>(theirs.head), blob_pad_len(theirs.head)));
			blob_buf_free(&theirs);
			blob_buf_free(&ours);
		}
		blob_buf_free(&buf);
		json_object_put(obj);
	}
}

} // namespace
