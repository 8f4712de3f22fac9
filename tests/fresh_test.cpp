// SPDX-License-Identifier: ISC
// The bindings' shared layer: answers follow the board files as they change
// on disk, and a board that stays unreadable is neither read nor logged again.

#include "support.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fresh.h"

using test::BoardFiles;
using test::board_json;

namespace {

std::string named(const std::string &name, const std::string &extra = "")
{
	std::string doc = R"({"model": {"id": "acme,r1", "name": ")" + name +
			  R"("}, "network": {}, "hwinfo": {"usb": true})";
	if (!extra.empty())
		doc += ", " + extra;
	return doc + "}";
}

class Fresh : public BoardFiles {
public:
	// For the table of changes below.
	using BoardFiles::dir;
	using BoardFiles::fallback;
	using BoardFiles::primary;
	using BoardFiles::write_primary;

protected:
	void SetUp() override
	{
		BoardFiles::SetUp();
		vostrel::fresh_release();
	}
	void TearDown() override
	{
		vostrel::fresh_release();
		BoardFiles::TearDown();
	}

public:
	// The model name of the fresh record, or "status N".
	static std::string model()
	{
		int status = -1;
		const vostrel_board *b = vostrel::fresh_board(&status);
		if (!b)
			return "status " + std::to_string(status);
		return is_string_defined(b->model_name) ? b->model_name : "<no name>";
	}

	// Writes path anew and renames it over the old one, as OpenWrt does.
	void replace(const std::string &path, const std::string &content)
	{
		const std::string next = path + ".new";
		write_file(next, content);
		ASSERT_EQ(chmod(next.c_str(), 0644), 0);
		ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
	}
};

// Every way a file can change between two calls, each seen on the next call.
TEST_F(Fresh, NextCallAnswersFromTheChangedFiles)
{
	struct change {
		const char *what;
		void (*apply)(Fresh &);
		const char *before;
		const char *after;
	};
	const change cases[] = {
		{"primary renamed over", [](Fresh &f) { f.replace(f.primary(), named("Second")); },
		 "First", "Second"},
		{"primary rewritten in place, longer",
		 [](Fresh &f) { f.write_primary(named("First, longer")); }, "First",
		 "First, longer"},
		{"primary removed, fallback used",
		 [](Fresh &f) { ASSERT_EQ(unlink(f.primary().c_str()), 0); }, "First", "Fallback"},
		{"fallback renamed over while the primary is missing",
		 [](Fresh &f) {
			 ASSERT_EQ(unlink(f.primary().c_str()), 0);
			 ASSERT_EQ(f.model(), "Fallback");
			 f.replace(f.fallback(), named("Fallback 2"));
		 },
		 "First", "Fallback 2"},
		{"fallback made writable by others: no longer trusted",
		 [](Fresh &f) {
			 ASSERT_EQ(unlink(f.primary().c_str()), 0);
			 ASSERT_EQ(f.model(), "Fallback");
			 ASSERT_EQ(chmod(f.fallback().c_str(), 0666), 0);
		 },
		 "First", "status 3"},
		{"primary turned invalid", [](Fresh &f) { f.replace(f.primary(), "{\"model\": "); },
		 "First", "Fallback"},
	};
	for (const change &c : cases) {
		SCOPED_TRACE(c.what);
		vostrel::fresh_release();
		replace(primary(), named("First"));
		replace(fallback(), named("Fallback"));
		EXPECT_EQ(model(), c.before);
		c.apply(*this);
		EXPECT_EQ(model(), c.after);
		EXPECT_EQ(model(), c.after); // and stays so
	}
}

// The loader trusts a fallback that is a symbolic link by the link's owner:
// a change of the link alone, the file it names unchanged, is a change.
TEST_F(Fresh, AChangedLinkIsAChange)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "giving a link to another owner needs root";
	const std::string target = dir() + "/target.json";
	write_file(target, named("Linked"));
	ASSERT_EQ(chmod(target.c_str(), 0644), 0);
	ASSERT_EQ(symlink(target.c_str(), fallback().c_str()), 0);
	EXPECT_EQ(model(), "Linked");
	ASSERT_EQ(lchown(fallback().c_str(), 4242, 4242), 0);
	blob_attr *doc = nullptr;
	const int library = vostrel_get(nullptr, &doc);
	std::free(doc);
	EXPECT_EQ(model(), library == 0 ? "Linked" : "status 3");
}

TEST_F(Fresh, EveryViewFollowsARename)
{
	replace(primary(), named("First", R"("bridge": {"name": "br-one"})"));
	int status = -1;
	ASSERT_NE(vostrel::fresh_section("bridge", &status), nullptr);
	EXPECT_EQ(vostrel::fresh_feature("usb"), 0);

	replace(primary(), R"({"model": {"name": "Second"}, "network": {},
		"hwinfo": {"usb": false}, "release_version": "2"})");
	EXPECT_EQ(vostrel::fresh_section("bridge", &status), nullptr);
	EXPECT_EQ(status, vostrel::fresh_missing);
	const blob_attr *rel = vostrel::fresh_section("release_version", &status);
	ASSERT_NE(rel, nullptr);
	EXPECT_STREQ(blobmsg_get_string(const_cast<blob_attr *>(rel)), "2");
	EXPECT_EQ(vostrel::fresh_feature("usb"), 1);
	EXPECT_EQ(model(), "Second");
}

// The old answer lasts no longer than the files it came from: unchanged
// files give the same cached record, not a build per call.
TEST_F(Fresh, UnchangedFilesAreNotReadAgain)
{
	write_primary(named("First"));
	int status = -1;
	const vostrel_board *first = vostrel::fresh_board(&status);
	ASSERT_NE(first, nullptr);
	const char *name = first->model_name;
	EXPECT_EQ(vostrel::fresh_board(&status)->model_name, name);
	const blob_attr *doc = vostrel::fresh_document(&status);
	EXPECT_EQ(vostrel::fresh_document(&status), doc);
}

TEST_F(Fresh, UnreadableBoardLogsOnceUntilItChanges)
{
	write_primary("{ not json");
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(model(), "status 3");
		EXPECT_EQ(vostrel::fresh_feature("usb"), 3);
		vostrel_modem m;
		EXPECT_EQ(vostrel::fresh_default_modem(&m), 3);
	}
	EXPECT_EQ(test::log_count("vostrel_get error"), 1);

	replace(primary(), "{ still not json }");
	EXPECT_EQ(model(), "status 3");
	EXPECT_EQ(model(), "status 3");
	EXPECT_EQ(test::log_count("vostrel_get error"), 2);

	replace(primary(), named("Mended"));
	EXPECT_EQ(model(), "Mended");
}

TEST_F(Fresh, WhyNamesEachFile)
{
	int status = -1;
	EXPECT_EQ(vostrel::fresh_document(&status), nullptr);
	EXPECT_EQ(status, vostrel::fresh_no_board);
	const std::string none = vostrel::fresh_why();
	EXPECT_EQ(none, "no board description: " + primary() + ": No such file or directory; " +
				fallback() + ": No such file or directory");

	write_primary("[]");
	ASSERT_EQ(mkdir(fallback().c_str(), 0755), 0);
	EXPECT_EQ(vostrel::fresh_board(&status), nullptr);
	const std::string why = vostrel::fresh_why();
	EXPECT_NE(why.find(primary() + ": has an array at the top level, not an object"),
		  std::string::npos)
		<< why;
	EXPECT_NE(why.find(fallback() + ": is a directory"), std::string::npos) << why;
}

// Each refused file is named with the cause the loader found on that read,
// in the words `vostrel check` prints.
TEST_F(Fresh, WhyGivesTheLoadersReason)
{
	struct refusal {
		const char *what;
		bool needs_root;
		void (*apply)(Fresh &);
		const char *reason; // after "FALLBACK: "
	};
	const refusal cases[] = {
		{"fallback writable by others", false,
		 [](Fresh &f) { ASSERT_EQ(chmod(f.fallback().c_str(), 0666), 0); },
		 "is writable by group or others, so the library does not trust it"},
		{"fallback of another user", true,
		 [](Fresh &f) { ASSERT_EQ(chown(f.fallback().c_str(), 4242, 4242), 0); },
		 "is owned by another user (uid 4242), so the library does not trust it"},
		{"fallback a link of another user", true,
		 [](Fresh &f) {
			 const std::string target = f.dir() + "/target.json";
			 ASSERT_EQ(std::rename(f.fallback().c_str(), target.c_str()), 0);
			 ASSERT_EQ(symlink(target.c_str(), f.fallback().c_str()), 0);
			 ASSERT_EQ(lchown(f.fallback().c_str(), 4242, 4242), 0);
		 },
		 "is a symbolic link owned by another user (uid 4242), so the library does not follow it"},
		{"fallback without hwinfo", false,
		 [](Fresh &f) { f.replace(f.fallback(), R"({"model": {}, "network": {}})"); },
		 "is rejected by the library: \"hwinfo\" is missing"},
		{"fallback cut short", false,
		 [](Fresh &f) { f.replace(f.fallback(), R"({"model": {)"); },
		 "is not valid JSON"},
	};
	for (const refusal &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.needs_root && geteuid() != 0)
			continue; // giving a file to another owner needs root
		vostrel::fresh_release();
		unlink(primary().c_str());
		unlink(fallback().c_str());
		unlink((dir() + "/target.json").c_str());
		replace(fallback(), named("Fallback"));
		c.apply(*this);
		int status = -1;
		EXPECT_EQ(vostrel::fresh_board(&status), nullptr);
		EXPECT_EQ(status, vostrel::fresh_no_board);
		const std::string why = vostrel::fresh_why();
		EXPECT_NE(why.find(primary() + ": No such file or directory; " + fallback() + ": " +
				   c.reason),
			  std::string::npos)
			<< why;
	}
}

TEST_F(Fresh, ModemLookupsOnTheFreshRecord)
{
	replace(primary(), named("First", R"("modems": [{"id": "1-1", "num": "1", "builtin": true,
		"primary": true}])"));
	vostrel_modem m;
	EXPECT_EQ(vostrel::fresh_modem_by_id("1-1", &m), 0);
	EXPECT_EQ(vostrel::fresh_modem_by_num(1, &m), 0);
	EXPECT_EQ(vostrel::fresh_default_modem(&m), 0);

	replace(primary(), board_json());
	EXPECT_EQ(vostrel::fresh_modem_by_id("1-1", &m), 1);
	EXPECT_EQ(vostrel::fresh_modem_by_num(1, &m), 1);
	EXPECT_EQ(vostrel::fresh_default_modem(&m), 1);
}

TEST_F(Fresh, SectionsOfTheDocument)
{
	int status = -1;
	EXPECT_EQ(vostrel::fresh_section("model", &status), nullptr);
	EXPECT_EQ(status, vostrel::fresh_no_board);

	write_primary(named("First"));
	const blob_attr *model_attr = vostrel::fresh_section("model", &status);
	ASSERT_NE(model_attr, nullptr);
	EXPECT_EQ(status, vostrel::fresh_found);
	EXPECT_STREQ(blobmsg_name(model_attr), "model");
	EXPECT_EQ(vostrel::fresh_section("nope", &status), nullptr);
	EXPECT_EQ(status, vostrel::fresh_missing);
	EXPECT_EQ(vostrel::fresh_section(nullptr, &status), nullptr);
	EXPECT_EQ(status, vostrel::fresh_missing);
}

// Members come from the document the view shows, the one the record is
// built from: the primary when it is a whole board (the fallback is then
// not looked at), else the fallback when it is one, else the first that is
// an object with "model".
TEST_F(Fresh, SectionsComeFromTheDocumentShown)
{
	struct layout {
		const char *what;
		const char *primary; // NULL: no file
		const char *fallback;
		int document;        // status of the whole document
		const char *bridge;  // the bridge's name found, or NULL
		int bridge_status;
	};
	const layout cases[] = {
		{"whole primary", R"({"model": {}, "network": {}, "hwinfo": {}, "bridge": {"name": "p"}})",
		 R"({"model": {}, "network": {}, "hwinfo": {}, "bridge": {"name": "f"}})", 0, "p", 0},
		{"primary without the member", R"({"model": {}, "network": {}, "hwinfo": {}})",
		 R"({"model": {}, "network": {}, "hwinfo": {}, "bridge": {"name": "f"}})", 0, nullptr, 1},
		{"primary no board at all", R"({"bridge": {"name": "p"}})",
		 R"({"model": {}, "network": {}, "hwinfo": {}, "bridge": {"name": "f"}})", 0, "f", 0},
		{"primary without hwinfo, fallback whole",
		 R"({"model": {}, "network": {}, "bridge": {"name": "p"}})",
		 R"({"model": {}, "network": {}, "hwinfo": {}, "bridge": {"name": "f"}})", 0, "f", 0},
		{"only an object with a model", R"({"model": {}, "bridge": {"name": "p"}})", nullptr, 0,
		 "p", 0},
		{"no file with a model", R"({"bridge": {"name": "p"}})", nullptr, 3, nullptr, 3},
		{"whole, no member anywhere", R"({"model": {}, "network": {}, "hwinfo": {}})", nullptr, 0,
		 nullptr, 1},
	};
	for (const layout &c : cases) {
		SCOPED_TRACE(c.what);
		vostrel::fresh_release();
		lay_out(c.primary, c.fallback);
		int status = -1;
		vostrel::fresh_document(&status);
		EXPECT_EQ(status, c.document);
		const blob_attr *bridge = vostrel::fresh_section("bridge", &status);
		EXPECT_EQ(status, c.bridge_status);
		if (!c.bridge) {
			EXPECT_EQ(bridge, nullptr);
		} else {
			ASSERT_NE(bridge, nullptr);
			const blob_attr *name = test::member(bridge, "name");
			ASSERT_NE(name, nullptr);
			EXPECT_STREQ(blobmsg_get_string(const_cast<blob_attr *>(name)), c.bridge);
		}
	}
}

// Pointing the loader elsewhere counts as a change, even to files that look
// alike.
TEST_F(Fresh, OtherPathsAreOtherFiles)
{
	write_primary(named("Here"));
	EXPECT_EQ(model(), "Here");
	const std::string other = dir() + "/other.json";
	write_file(other, named("There"));
	const vostrel::board_paths saved = vostrel::paths;
	vostrel::paths = {other.c_str(), nullptr};
	EXPECT_EQ(model(), "There");
	vostrel::paths = saved;
	EXPECT_EQ(model(), "Here");
}

} // namespace

namespace {

// fresh_use: one file alone, as `vostrel --file` reads it (no fallback), or
// the board files again; a name too long to keep changes nothing.
TEST_F(Fresh, OneFileAloneOrTheBoardFiles)
{
	replace(primary(), named("Primary"));
	const std::string alone = dir() + "/alone.json";
	write_file(alone, named("Alone"));
	const vostrel::board_paths board_files = vostrel::paths; // as the test set them
	ASSERT_TRUE(vostrel::fresh_use(nullptr, board_files));
	EXPECT_EQ(model(), "Primary");

	ASSERT_TRUE(vostrel::fresh_use(alone.c_str(), board_files));
	EXPECT_EQ(model(), "Alone");
	ASSERT_EQ(unlink(alone.c_str()), 0);
	replace(fallback(), named("Fallback"));
	EXPECT_EQ(model(), "status 3"); // no fallback for a file alone
	EXPECT_EQ(std::string(vostrel::fresh_why()),
		  "no board description: " + alone + ": No such file or directory");

	const std::string too_long(vostrel::fresh_path_max + 1, 'x');
	EXPECT_FALSE(vostrel::fresh_use(too_long.c_str(), board_files));
	EXPECT_EQ(model(), "status 3"); // still the file alone

	ASSERT_TRUE(vostrel::fresh_use(nullptr, board_files));
	EXPECT_EQ(model(), "Primary");
}

// The choice of files and the quiet log are the layer's own: a program that
// calls the library itself in the same process (rpcd with a plugin of its
// own beside the ucode module) keeps its paths, its record and its log line.
TEST_F(Fresh, TheBindingsChoiceLeavesTheLibraryAlone)
{
	replace(primary(), named("Primary"));
	const std::string alone = dir() + "/alone.json";
	write_file(alone, named("Alone"));
	const vostrel::board_paths before = vostrel::paths;
	const vostrel::log_fn log_before = vostrel::log_sink;

	ASSERT_TRUE(vostrel::fresh_use(alone.c_str(), before, true));
	int status = -1;
	const blob_attr *name = vostrel::fresh_section("model", &status);
	ASSERT_NE(name, nullptr);
	EXPECT_NE(std::string(static_cast<const char *>(blobmsg_data(name)), blobmsg_data_len(name))
			  .find("Alone"),
		  std::string::npos);
	EXPECT_STREQ(vostrel::fresh_files().primary, alone.c_str());

	EXPECT_EQ(vostrel::paths.primary, before.primary);
	EXPECT_EQ(vostrel::paths.fallback, before.fallback);
	EXPECT_EQ(vostrel::log_sink, log_before);
	vostrel_board b{};
	ASSERT_EQ(vostrel_get_struct(&b), 0);
	EXPECT_STREQ(b.model_name, "Primary");
	vostrel_free();
}

} // namespace
