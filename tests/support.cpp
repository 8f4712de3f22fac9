// SPDX-License-Identifier: ISC
#include "support.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

extern "C" {
#include <libubox/blobmsg_json.h>
}

namespace test {

// Gives each test a fresh folder, points the library's two paths into it and redirects log output
// to a shared list. Tests write board files there and read the captured lines back from that list.
// Teardown frees the library's state, restores the default paths and deletes the folder.
std::vector<std::string> &log_lines()
{
	static std::vector<std::string> lines;
	return lines;
}

int log_count(const std::string &text)
{
	int n = 0;
	for (const auto &l : log_lines())
		n += l == text;
	return n;
}

namespace {
void capture(int priority, const char *text)
{
	// EXPECT does not return, so a line with another priority is still recorded.
	EXPECT_EQ(priority, 3) << text;
	log_lines().emplace_back(text);
}
} // namespace

blob_ptr blob_from_json(const std::string &json)
{
	blob_buf b{};
	EXPECT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	EXPECT_TRUE(blobmsg_add_json_from_string(&b, json.c_str())) << json;
	// Copied to the heap because blob_buf_free releases the memory b.head points to.
	blob_ptr out(blob_memdup(b.head));
	blob_buf_free(&b);
	return out;
}

blob_attr *member(const blob_attr *table, const std::string &name)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, table, rem)
	{
		if (name == blobmsg_name(cur))
			return cur;
	}
	return nullptr;
}

void BoardFiles::SetUp()
{
	char tmpl[] = "/tmp/vostrel-test-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir_ = tmpl;
	vostrel_free();
	// Static because the library's paths keep bare pointers into these strings after SetUp
	// returns.
	static std::string p, f;
	p = primary();
	f = fallback();
	vostrel::paths = {p.c_str(), f.c_str()};
	vostrel::log_sink = capture;
	log_lines().clear();
}

void BoardFiles::TearDown()
{
	vostrel_free();
	vostrel::paths = vostrel::default_paths;
	std::string cmd = "rm -rf '" + dir_ + "'";
	if (std::system(cmd.c_str()) != 0)
		ADD_FAILURE() << "cannot remove " << dir_;
}

void BoardFiles::write_file(const std::string &path, const std::string &content)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << content;
	ASSERT_TRUE(out.good()) << path;
}

void BoardFiles::write_primary(const std::string &content)
{
	write_file(primary(), content);
}

void BoardFiles::write_fallback(const std::string &content)
{
	write_file(fallback(), content);
	// Makes the mode independent of the umask: with 002 a new file would be 0664.
	ASSERT_EQ(chmod(fallback().c_str(), 0644), 0);
}

void BoardFiles::lay_out(const char *primary_text, const char *fallback_text)
{
	// Removes what an earlier case left, so a null argument means an absent file.
	unlink(primary().c_str());
	unlink(fallback().c_str());
	if (primary_text)
		write_primary(primary_text);
	if (fallback_text)
		write_fallback(fallback_text);
}

std::string board_json(const std::string &extra)
{
	std::string doc = R"({"model": {"id": "acme,r1", "name": "Acme R1"},
		"network": {}, "hwinfo": {})";
	// The separating comma is added here, so extra must not start with one.
	if (!extra.empty())
		doc += ", " + extra;
	return doc + "}";
}

} // namespace test
