// SPDX-License-Identifier: ISC
// The document view's read: which file it shows, the verdict on each file,
// and the status programs using the record get on the same files.

#include "support.h"

#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

using test::BoardFiles;
using test::blob_ptr;
using test::board_json;
using test::member;

namespace {

using state = vostrel::file_verdict::state_kind;
using vostrel::refusal_kind;

// load_view's result with its document owned.
struct view {
	int status;
	vostrel::board_view v;
	blob_ptr doc;
};

view load()
{
	view out;
	out.status = vostrel::load_view(&out.v);
	out.doc.reset(out.v.doc);
	return out;
}

std::string model_name(const blob_attr *doc)
{
	const blob_attr *model = doc ? member(doc, "model") : nullptr;
	const blob_attr *name = model ? member(model, "name") : nullptr;
	return name && blobmsg_type(name) == BLOBMSG_TYPE_STRING
		       ? blobmsg_get_string(const_cast<blob_attr *>(name))
		       : "<none>";
}

constexpr const char *absent = nullptr; // no file written

const std::string complete_doc = board_json();
const std::string stock_doc = R"({"model": {"id": "acme,r1", "name": "Stock"}, "network": {}})";

class DocumentView : public BoardFiles {};

// Which file is shown and what the record gets, over the shapes of the two
// files that decide it.
TEST_F(DocumentView, ChoosesTheFileAndTheRecordStatus)
{
	const struct {
		const char *name;
		const char *primary, *fallback;
		int status, chosen, record_status;
		state primary_state, fallback_state;
		const char *shown; // model name of the document shown
	} cases[] = {
		{"complete primary: the fallback is not read", complete_doc.c_str(), stock_doc.c_str(), 0, 0, 0,
		 state::accepted, state::unread, "Acme R1"},
		{"stock primary, complete fallback", stock_doc.c_str(), complete_doc.c_str(), 0, 1, 0,
		 state::partial, state::accepted, "Acme R1"},
		{"stock primary alone", stock_doc.c_str(), absent, 0, 0, 3, state::partial, state::absent,
		 "Stock"},
		{"stock fallback alone", absent, stock_doc.c_str(), 0, 1, 3, state::absent, state::partial,
		 "Stock"},
		{"two stock files: the first", stock_doc.c_str(),
		 R"({"model": {"name": "Other"}})", 0, 0, 3, state::partial, state::partial, "Stock"},
		{"broken primary, stock fallback", "{\"model\": ", stock_doc.c_str(), 0, 1, 3, state::refused,
		 state::partial, "Stock"},
		{"model not a table is no board", R"({"model": "x", "network": {}, "hwinfo": {}})", absent, 3,
		 -1, 3, state::refused, state::absent, "<none>"},
		{"neither file", absent, absent, 3, -1, 3, state::absent, state::absent, "<none>"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		lay_out(c.primary, c.fallback);
		const view got = load();
		EXPECT_EQ(got.status, c.status);
		EXPECT_EQ(got.v.chosen, c.chosen);
		EXPECT_EQ(got.v.record_status, c.record_status);
		EXPECT_EQ(got.v.files[0].state, c.primary_state);
		EXPECT_EQ(got.v.files[1].state, c.fallback_state);
		EXPECT_EQ(model_name(got.doc.get()), c.shown);
		EXPECT_EQ(got.doc != nullptr, c.chosen >= 0);
		if (got.doc) {
			EXPECT_EQ(blob_id(got.doc.get()), BLOBMSG_TYPE_TABLE);
			EXPECT_FALSE(blob_is_extended(got.doc.get()));
		}

		// The library itself agrees on the record.
		vostrel_free();
		vostrel_board record;
		EXPECT_EQ(vostrel_get_struct(&record), c.record_status);
		vostrel_free();
	}
	EXPECT_STREQ(load().v.files[0].path, primary().c_str());
}

// The reasons are said of the file that was read, in the words the command
// prints; the kind tells them apart for the linter.
TEST_F(DocumentView, SaysWhyAFileIsRefused)
{
	const std::string big_key(70000, 'k');
	const std::string long_key_doc = "{\"model\": {\"" + big_key + "\": 1}}";
	const std::string too_large_doc = "{\"model\": {\"name\": \"" + std::string(17u << 20, 'x') + "\"}}";
	const struct {
		const char *name;
		std::string text;
		refusal_kind kind;
		const char *reason;
		unsigned long line, column;
	} cases[] = {
		{"syntax error", "{\n  \"model\": {\"name\" \"x\"}\n}", refusal_kind::syntax,
		 "is not valid JSON: line 2, column 20: ", 2, 20},
		{"cut short", "{\"model\": {\n", refusal_kind::syntax,
		 "is not valid JSON: it ends at line 2 before the document does", 2, 0},
		{"empty", " \n", refusal_kind::empty, "is empty", 0, 0},
		{"array", "[1, 2]", refusal_kind::not_object, "has an array at the top level, not an object", 1,
		 1},
		{"bare number", "17", refusal_kind::not_object, "has no JSON object at the top level", 1, 1},
		{"empty object", "{}", refusal_kind::incomplete, "it is an empty object", 0, 0},
		{"no model", R"({"network": {}, "hwinfo": {}})", refusal_kind::incomplete,
		 "\"model\" is missing", 0, 0},
		{"long key", long_key_doc, refusal_kind::long_key,
		 "has a key of 70000 bytes, longer than the 65535 bytes a blob name can hold", 0, 0},
		{"blob too large", too_large_doc, refusal_kind::too_large,
		 "would take more than the 16777215 bytes a blob can hold", 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_primary(c.text);
		const view got = load();
		const vostrel::file_verdict &f = got.v.files[0];
		EXPECT_EQ(f.state, state::refused);
		EXPECT_EQ(f.kind, c.kind);
		EXPECT_EQ(std::string(f.reason).rfind(c.reason, 0), 0u) << f.reason;
		if (c.line) {
			EXPECT_EQ(f.line, c.line);
		}
		if (c.column) {
			EXPECT_EQ(f.column, c.column);
		}
		EXPECT_TRUE(f.stated);
	}
}

// What the library lacks of a document with "model", each section named.
TEST_F(DocumentView, NamesTheMissingSections)
{
	const struct {
		const char *doc, *reason;
	} cases[] = {
		{R"({"model": {}})", "\"network\" is missing and \"hwinfo\" is missing"},
		{R"({"model": {}, "network": {}})", "\"hwinfo\" is missing"},
		{R"({"model": {}, "network": [], "hwinfo": 1})", "\"network\" is an array and \"hwinfo\" is an integer"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.doc);
		write_primary(c.doc);
		const view got = load();
		EXPECT_EQ(got.v.files[0].state, state::partial);
		EXPECT_EQ(got.v.files[0].kind, refusal_kind::incomplete);
		EXPECT_STREQ(got.v.files[0].reason, c.reason);
	}
}

// The files' own checks: not opened, not regular, not trusted.
TEST_F(DocumentView, SaysWhyAFileIsNotRead)
{
	ASSERT_EQ(mkdir(primary().c_str(), 0755), 0);
	write_fallback(stock_doc);
	ASSERT_EQ(chmod(fallback().c_str(), 0666), 0);
	view got = load();
	EXPECT_EQ(got.status, 3);
	EXPECT_EQ(got.v.files[0].state, state::refused);
	EXPECT_STREQ(got.v.files[0].reason, "is a directory");
	EXPECT_EQ(got.v.files[1].state, state::refused);
	EXPECT_EQ(got.v.files[1].kind, refusal_kind::file);
	EXPECT_STREQ(got.v.files[1].reason, "is writable by group or others, so the library does not trust it");
	EXPECT_FALSE(got.v.files[1].stated);

	ASSERT_EQ(rmdir(primary().c_str()), 0);
	got = load();
	EXPECT_EQ(got.v.files[0].state, state::absent);
	EXPECT_STREQ(got.v.files[0].reason, std::strerror(ENOENT));

	if (geteuid() != 0)
		GTEST_SKIP() << "changing a file's owner needs root";
	ASSERT_EQ(chmod(fallback().c_str(), 0644), 0);
	ASSERT_EQ(chown(fallback().c_str(), 65534, 65534), 0);
	got = load();
	EXPECT_EQ(got.v.files[1].state, state::refused);
	EXPECT_STREQ(got.v.files[1].reason,
		     "is owned by another user (uid 65534), so the library does not trust it");

	ASSERT_EQ(unlink(fallback().c_str()), 0);
	write_file(dir() + "/target.json", stock_doc);
	ASSERT_EQ(symlink((dir() + "/target.json").c_str(), fallback().c_str()), 0);
	ASSERT_EQ(lchown(fallback().c_str(), 65534, 65534), 0);
	got = load();
	EXPECT_EQ(got.v.files[1].state, state::refused);
	EXPECT_STREQ(got.v.files[1].reason,
		     "is a symbolic link owned by another user (uid 65534), so the library does not follow it");
}

// The file's status is taken on the descriptor read, before and after.
TEST_F(DocumentView, StatesTheFileReadBeforeAndAfter)
{
	write_primary(stock_doc);
	write_fallback(complete_doc);
	struct stat primary_st, fallback_st;
	ASSERT_EQ(stat(primary().c_str(), &primary_st), 0);
	ASSERT_EQ(stat(fallback().c_str(), &fallback_st), 0);
	const view got = load();
	const struct {
		const vostrel::file_verdict &f;
		const struct stat &st;
	} files[] = {{got.v.files[0], primary_st}, {got.v.files[1], fallback_st}};
	for (const auto &file : files) {
		SCOPED_TRACE(file.f.path);
		ASSERT_TRUE(file.f.stated);
		for (const struct stat *taken : {&file.f.before, &file.f.after}) {
			EXPECT_EQ(taken->st_dev, file.st.st_dev);
			EXPECT_EQ(taken->st_ino, file.st.st_ino);
			EXPECT_EQ(taken->st_size, file.st.st_size);
			EXPECT_EQ(taken->st_mtim.tv_nsec, file.st.st_mtim.tv_nsec);
			EXPECT_EQ(taken->st_ctim.tv_sec, file.st.st_ctim.tv_sec);
		}
	}
}

// With no files set (a command given one file sets no fallback), nothing is
// read and nothing is stated.
TEST_F(DocumentView, NoPathIsAbsent)
{
	vostrel::paths = {nullptr, nullptr};
	const view got = load();
	EXPECT_EQ(got.status, 3);
	for (const auto &f : got.v.files) {
		EXPECT_EQ(f.state, state::absent);
		EXPECT_EQ(f.path, nullptr);
		EXPECT_FALSE(f.stated);
	}
}

// A refused text is explained alike whole and read from its file in 4 KiB
// pieces (as for a file past the size the read holds in memory): lines and
// columns go on across the pieces, a character split between two counts
// once, and the first byte that is not white space may lie pieces ahead.
TEST_F(DocumentView, ExplainsATextReadInPiecesAsWhole)
{
	std::string lines;
	for (int i = 0; i < 3000; i++)
		lines += "1,\n";
	const std::string spaces(5000, ' ');
	const struct {
		const char *name;
		std::string text;
		refusal_kind kind;
		const char *reason; // how the reason starts
		unsigned long line, column;
	} cases[] = {
		{"error in the second piece", "{\"model\": {\"name\": \"" + std::string(5000, 'x') + "\"},\n ,}",
		 refusal_kind::syntax, "is not valid JSON: line 2, column 2: ", 2, 2},
		{"a character split between pieces", "{\"a\": \"" + std::string(4088, 'x') + "\xc3\xa9\" ,,}",
		 refusal_kind::syntax, "is not valid JSON: line 1, column 4100: ", 1, 4100},
		{"error in the third piece", "{\"a\": [" + lines + "@]}", refusal_kind::syntax,
		 "is not valid JSON: line 3001, column 1: ", 3001, 1},
		{"cut short after two pieces", "{\n\"a\": \"" + std::string(9000, 'x'), refusal_kind::syntax,
		 "is not valid JSON: it ends at line 2 before the document does", 2, 9007},
		{"white space only", std::string(10000, '\n'), refusal_kind::empty, "is empty", 0, 0},
		{"a number after blank pieces", spaces + "17", refusal_kind::not_object,
		 "has no JSON object at the top level", 1, 1},
		{"an array after blank pieces", spaces + "[1, 2]", refusal_kind::not_object,
		 "has an array at the top level, not an object", 1, 1},
		{"a key too long", "{\"model\": {\"" + std::string(70000, 'k') + "\": 1}}", refusal_kind::long_key,
		 "has a key of 70000 bytes, longer than the 65535 bytes a blob name can hold", 0, 0},
		{"an object that fits", "{\"model\": {\"name\": \"" + std::string(5000, 'x') + "\"}}",
		 refusal_kind::none, "", 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		write_primary(c.text);
		vostrel::file_verdict whole{}, pieces{};
		json_object *whole_root = nullptr, *pieces_root = nullptr;
		vostrel::explain_json(c.text.c_str(), c.text.size(), -1, whole, &whole_root);
		const int fd = open(primary().c_str(), O_RDONLY);
		ASSERT_GE(fd, 0);
		vostrel::explain_json(nullptr, 0, fd, pieces, &pieces_root);
		close(fd);
		for (const vostrel::file_verdict *f : {&whole, &pieces}) {
			EXPECT_EQ(f->kind, c.kind);
			EXPECT_EQ(std::string(f->reason).rfind(c.reason, 0), 0u) << f->reason;
			EXPECT_EQ(f->line, c.line);
			EXPECT_EQ(f->column, c.column);
		}
		EXPECT_STREQ(pieces.reason, whole.reason);
		EXPECT_STREQ(pieces.detail, whole.detail);
		// The document of a key too long goes to the caller, to find the
		// key in; no other.
		for (json_object *root : {whole_root, pieces_root}) {
			EXPECT_EQ(root != nullptr, c.kind == refusal_kind::long_key);
			EXPECT_TRUE(!root || json_object_is_type(root, json_type_object));
			json_object_put(root);
		}
	}
}


// vostrel_get's read with the verdicts judged from it: the same status and
// blob as vostrel_get, and for each file it read the verdict load_view gives
// that file; the fallback is read when the primary lacks the member.
TEST_F(DocumentView, JudgesTheFilesOfVostrelGetsRead)
{
	const struct {
		const char *name;
		const char *primary, *fallback;
		const char *key;
		int status;
		state primary_state, fallback_state;
	} cases[] = {
		{"complete primary", complete_doc.c_str(), stock_doc.c_str(), nullptr, 0, state::accepted,
		 state::unread},
		{"member of the primary", complete_doc.c_str(), stock_doc.c_str(), "model", 0,
		 state::accepted, state::unread},
		{"member only in the fallback", stock_doc.c_str(), complete_doc.c_str(), "hwinfo", 0,
		 state::partial, state::accepted},
		{"member in neither", complete_doc.c_str(), stock_doc.c_str(), "nosuch", 3, state::accepted,
		 state::partial},
		{"stock primary, complete fallback", stock_doc.c_str(), complete_doc.c_str(), nullptr, 0,
		 state::partial, state::accepted},
		{"stock files only", stock_doc.c_str(), "{\"model\": ", nullptr, 3, state::partial,
		 state::refused},
		{"broken primary, member of the fallback", "[1]", stock_doc.c_str(), "model", 0,
		 state::refused, state::partial},
		{"neither file", absent, absent, "model", 3, state::absent, state::absent},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		lay_out(c.primary, c.fallback);
		vostrel::board_view judged;
		blob_attr *raw = nullptr;
		const int status = vostrel::get_judged(c.key, &raw, &judged);
		const blob_ptr got(raw);
		blob_attr *plain = nullptr;
		EXPECT_EQ(vostrel_get(c.key, &plain), status);
		const blob_ptr want(plain);
		EXPECT_EQ(status, c.status);
		EXPECT_EQ(judged.doc, nullptr);
		ASSERT_EQ(got != nullptr, want != nullptr);
		if (got) {
			ASSERT_EQ(blob_pad_len(got.get()), blob_pad_len(want.get()));
			EXPECT_EQ(std::memcmp(got.get(), want.get(), blob_pad_len(got.get())), 0);
		}
		EXPECT_EQ(judged.files[0].state, c.primary_state);
		EXPECT_EQ(judged.files[1].state, c.fallback_state);

		const view seen = load();
		for (int i = 0; i < 2; i++) {
			const vostrel::file_verdict &a = judged.files[i], &b = seen.v.files[i];
			if (a.state == state::unread || b.state == state::unread)
				continue;
			EXPECT_EQ(a.state, b.state) << i;
			EXPECT_EQ(a.kind, b.kind) << i;
			EXPECT_STREQ(a.reason, b.reason) << i;
			EXPECT_STREQ(a.path, b.path) << i;
		}
	}
}

} // namespace

// The words for a value's type that the reasons for a refused file and the
// linter's messages use: every blobmsg type, every json-c type, and what
// lies outside them.
TEST(TypeWords, EveryTypeHasItsPhrase)
{
	const struct {
		int type;
		const char *phrase;
	} blob_types[] = {
		{BLOBMSG_TYPE_UNSPEC, "null"},
		{BLOBMSG_TYPE_ARRAY, "an array"},
		{BLOBMSG_TYPE_TABLE, "an object"},
		{BLOBMSG_TYPE_STRING, "a string"},
		{BLOBMSG_TYPE_INT64, "an integer beyond 32 bits"},
		{BLOBMSG_TYPE_INT32, "an integer"},
		{BLOBMSG_TYPE_INT16, "an integer"},
		{BLOBMSG_TYPE_BOOL, "a boolean"},
		{BLOBMSG_TYPE_DOUBLE, "a number with a fraction"},
		{BLOBMSG_TYPE_DOUBLE + 1, "of an unknown type"},
		{127, "of an unknown type"},
		{-1, "of an unknown type"},
	};
	for (const auto &c : blob_types)
		EXPECT_STREQ(vostrel::type_phrase(c.type), c.phrase) << "blobmsg type " << c.type;

	const struct {
		const char *json;
		const char *kind;
	} json_types[] = {
		{"null", "null"},       {"true", "a boolean"},     {"1.5", "a number"}, {"7", "an integer"},
		{"{}", "not an object"}, {"[1]", "an array"}, {"\"x\"", "a string"},
	};
	for (const auto &c : json_types) {
		json_object *obj = json_tokener_parse(c.json);
		EXPECT_STREQ(vostrel::json_kind(obj), c.kind) << c.json;
		json_object_put(obj);
	}
}
