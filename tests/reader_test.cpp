// SPDX-License-Identifier: ISC
// The board file's own reader against json-c and libubox's conversion.
//
// Every case is a rule of how json-c 0.16 with the conversion reads a text,
// a text that shows it, and what they give: the blob, written out here with
// blobmsg calls, or "unreadable". Each text goes both ways, the loader's
// (the reader, then json-c for what it leaves) and json-c's alone, and both
// must give the expected bytes exactly. The case also says whether the
// reader takes the text itself or leaves it to json-c, so that a rule the
// reader stops taking shows up here and not only in the benchmarks. The
// reader with its portable string scan (reader_portable.h), on words of 8
// bytes and of 4, must give the same result and bytes as the library's, on
// every text.

#include "support.h"

#include "reader_portable.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>


extern "C" {
#include <libubox/blobmsg_json.h>
}

using namespace std::string_literals;
using vostrel::read_result;

namespace {

// The reader takes the text itself, leaves it to json-c, or refuses it
// itself: a blob past the limit, for a text json-c reads alike.
enum class way { reader, json_c, refused };

// What the expected document holds, added to an empty table.
using expect_fn = void (*)(blob_buf *b);

struct loaded {
	bool ok = false;
	bool by_reader = false;
	way taken = way::json_c;
	std::string blob; // the head attribute with its padding
};

std::string bytes_of(const blob_buf &b)
{
	return std::string(reinterpret_cast<const char *>(b.head), blob_pad_len(b.head));
}

std::string with_slack(const std::string &text)
{
	return text + std::string(vostrel::text_slack, '\0');
}

// Loads `before` (json-c's way), then text into the same table: the
// loader's way when use_reader, else json-c's alone.
loaded load(const std::string &text, bool use_reader, const std::string &before = "")
{
	const std::string t = with_slack(text);
	const auto table = [&](blob_buf *b) {
		EXPECT_EQ(blob_buf_init(b, BLOBMSG_TYPE_TABLE), 0);
		if (!before.empty()) {
			const std::string bt = with_slack(before);
			EXPECT_TRUE(vostrel::add_json_text(b, bt.data(), before.size()));
		}
	};
	blob_buf b{};
	table(&b);
	loaded r;
	if (use_reader) {
		const std::string held = bytes_of(b);
		const read_result got = vostrel::read_json_text(&b, t.data(), text.size());
		const struct {
			read_result (*read)(blob_buf *, const char *, std::size_t);
			const char *name;
		} others[] = {{vostrel::read_json_text_portable, "portable scan"},
			      {vostrel::read_json_text_word32, "portable scan on 4-byte words"}};
		for (const auto &other : others) {
			blob_buf portable{};
			table(&portable);
			EXPECT_EQ(other.read(&portable, t.data(), text.size()), got) << other.name;
			EXPECT_TRUE(bytes_of(portable) == bytes_of(b)) << other.name;
			blob_buf_free(&portable);
		}
		r.by_reader = got == read_result::read;
		r.taken = r.by_reader ? way::reader
			  : got == read_result::too_large ? way::refused
							  : way::json_c;
		// OpenWrt's libubox pads an attribute it adds up to the next
		// multiple of 4 without checking that the storage holds it.
		EXPECT_EQ(b.buflen % 4, 0) << "storage of " << b.buflen << " bytes";
		if (!r.by_reader) { // what it leaves, it leaves untouched
			EXPECT_EQ(bytes_of(b), held);
		}
		r.ok = r.by_reader || (got == read_result::json_c &&
				       vostrel::add_json_text(&b, t.data(), text.size()));
	} else {
		r.ok = vostrel::add_json_text(&b, t.data(), text.size());
	}
	if (r.ok)
		r.blob = bytes_of(b);
	blob_buf_free(&b);
	return r;
}

std::string expected_blob(expect_fn fill)
{
	blob_buf b{};
	EXPECT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	fill(&b);
	std::string out = bytes_of(b);
	blob_buf_free(&b);
	return out;
}

// A readable dump of a blob's bytes for failure messages.
std::string hex(const std::string &bytes)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (std::size_t i = 0; i < bytes.size() && i < 256; i++) {
		const auto c = static_cast<unsigned char>(bytes[i]);
		out += digits[c >> 4];
		out += digits[c & 15];
		out += (i % 4 == 3) ? " " : "";
	}
	return bytes.size() > 256 ? out + "..." : out;
}

struct rule_case {
	const char *rule;
	std::string text;
	way taken;
	expect_fn expect; // NULL: unreadable
};

void check(const rule_case &c, const std::string &before = "")
{
	SCOPED_TRACE(std::string(c.rule) + ": " + c.text.substr(0, 120));
	const loaded fast = load(c.text, true, before);
	const loaded slow = load(c.text, false, before);
	EXPECT_EQ(fast.ok, slow.ok);
	EXPECT_EQ(fast.ok, c.expect != nullptr);
	EXPECT_EQ(fast.taken, c.taken);
	EXPECT_TRUE(fast.blob == slow.blob) << "reader " << hex(fast.blob) << "\njson-c " << hex(slow.blob);
	if (c.expect && slow.ok) {
		const std::string want = expected_blob(c.expect);
		EXPECT_TRUE(slow.blob == want) << "json-c " << hex(slow.blob) << "\nwanted " << hex(want);
	}
}

void add_i32(blob_buf *b, const char *name, std::int32_t v)
{
	blobmsg_add_u32(b, name, static_cast<std::uint32_t>(v));
}

void add_i64(blob_buf *b, const char *name, std::int64_t v)
{
	blobmsg_add_u64(b, name, static_cast<std::uint64_t>(v));
}

void add_null(blob_buf *b, const char *name)
{
	blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, name, nullptr, 0);
}

constexpr double inf = std::numeric_limits<double>::infinity();

// Nested arrays n deep around inner ("" for an empty innermost array).
std::string nested(int n, const std::string &inner)
{
	return std::string(n, '[') + inner + std::string(n, ']');
}

const rule_case number_cases[] = {
	{"an integer within 32 bits is INT32", R"({"a": 2147483647, "b": -2147483648, "c": 0})",
	 way::reader,
	 [](blob_buf *b) {
		 add_i32(b, "a", INT32_MAX);
		 add_i32(b, "b", INT32_MIN);
		 add_i32(b, "c", 0);
	 }},
	{"an integer past 32 bits is INT64", R"({"a": 2147483648, "b": -2147483649})", way::reader,
	 [](blob_buf *b) {
		 add_i64(b, "a", 2147483648);
		 add_i64(b, "b", -2147483649);
	 }},
	{"18 digits are read here", R"({"a": 999999999999999999, "b": -999999999999999999})",
	 way::reader,
	 [](blob_buf *b) {
		 add_i64(b, "a", 999999999999999999);
		 add_i64(b, "b", -999999999999999999);
	 }},
	{"the ends of 64 bits", R"({"a": 9223372036854775807, "b": -9223372036854775808})",
	 way::reader,
	 [](blob_buf *b) {
		 add_i64(b, "a", INT64_MAX);
		 add_i64(b, "b", INT64_MIN);
	 }},
	{"an integer past 64 bits saturates",
	 R"({"a": 9223372036854775808, "b": 123456789012345678901234567890, "c": -9223372036854775809, "d": 18446744073709551616})",
	 way::reader,
	 [](blob_buf *b) {
		 add_i64(b, "a", INT64_MAX);
		 add_i64(b, "b", INT64_MAX);
		 add_i64(b, "c", INT64_MIN);
		 add_i64(b, "d", INT64_MAX);
	 }},
	{"the last digits below 2^64 saturate an integer and go to strtod in a double",
	 R"({"a": 18446744073709551615, "b": -18446744073709551615, "c": 18446744073709551609, "d": 18446744073709551615.0, "e": 1844674407370955161.5, "f": 0.18446744073709551615})",
	 way::reader,
	 [](blob_buf *b) {
		 add_i64(b, "a", INT64_MAX);
		 add_i64(b, "b", INT64_MIN);
		 add_i64(b, "c", INT64_MAX);
		 blobmsg_add_double(b, "d", 18446744073709551615.0);
		 blobmsg_add_double(b, "e", 1844674407370955161.5);
		 blobmsg_add_double(b, "f", 0.18446744073709551615);
	 }},
	{"-0 is INT32 0", R"({"a": -0})", way::reader, [](blob_buf *b) { add_i32(b, "a", 0); }},
	{"a fraction or exponent makes a DOUBLE",
	 R"({"a": 1.5, "b": 1e2, "c": 1E2, "d": 2.5e-3, "e": -12.75, "f": 0.1, "g": 1e+2, "h": 10.0})",
	 way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", 1.5);
		 blobmsg_add_double(b, "b", 100.0);
		 blobmsg_add_double(b, "c", 100.0);
		 blobmsg_add_double(b, "d", 2.5e-3);
		 blobmsg_add_double(b, "e", -12.75);
		 blobmsg_add_double(b, "f", 0.1);
		 blobmsg_add_double(b, "g", 100.0);
		 blobmsg_add_double(b, "h", 10.0);
	 }},
	{"-0.0 keeps its sign", R"({"a": -0.0, "b": 0.0, "c": -0e5})", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", -0.0);
		 blobmsg_add_double(b, "b", 0.0);
		 blobmsg_add_double(b, "c", -0.0);
	 }},
	{"up to 19 digits and powers of ten to 22",
	 R"({"a": 0.000123456789012345, "b": 9007199254740992.0, "c": 123456789012345e-22, "d": 4.35})",
	 way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", 0.000123456789012345);
		 blobmsg_add_double(b, "b", 9007199254740992.0);
		 blobmsg_add_double(b, "c", 123456789012345e-22);
		 blobmsg_add_double(b, "d", 4.35);
	 }},
	{"strtod rounds the others",
	 R"({"a": 1e400, "b": -1e400, "c": 1.7976931348623157e308, "d": 5e-324, "e": 9007199254740993.0, "f": 0.30000000000000000001})",
	 way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", inf);
		 blobmsg_add_double(b, "b", -inf);
		 blobmsg_add_double(b, "c", 1.7976931348623157e308);
		 blobmsg_add_double(b, "d", 5e-324);
		 blobmsg_add_double(b, "e", 9007199254740992.0);
		 blobmsg_add_double(b, "f", 0.3);
	 }},
	{"an exponent past six digits leaves the exact path, whatever the fraction's zeros",
	 "{\"a\": 0." + std::string(99999, '0') + "5e1000000, \"b\": -0." +
		 std::string(99999, '0') + "5e1000000, \"c\": 0." + std::string(99999, '0') +
		 "5e-1000000, \"d\": 0.0e1000000}",
	 way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", inf);
		 blobmsg_add_double(b, "b", -inf);
		 blobmsg_add_double(b, "c", 0.0);
		 blobmsg_add_double(b, "d", 0.0);
	 }},
	{"json-c takes 01 and 00.5", R"({"a": 01, "b": 00.5})", way::json_c,
	 [](blob_buf *b) {
		 add_i32(b, "a", 1);
		 blobmsg_add_double(b, "b", 0.5);
	 }},
	{"json-c takes -.5, 1. and 1.e5", R"({"a": -.5, "b": 1., "c": 1.e5})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", -0.5);
		 blobmsg_add_double(b, "b", 1.0);
		 blobmsg_add_double(b, "c", 1e5);
	 }},
	{"json-c takes 1e and 1e+", R"({"a": 1e, "b": 1e+})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", 1.0);
		 blobmsg_add_double(b, "b", 1.0);
	 }},
	{"json-c refuses -", R"({"a": -})", way::json_c, nullptr},
	{"json-c refuses .5", R"({"a": .5})", way::json_c, nullptr},
	{"json-c refuses +1", R"({"a": +1})", way::json_c, nullptr},
	{"a number runs into a letter", R"({"a": 12x})", way::json_c, nullptr},
	{"NaN, Infinity and -Infinity",
	 R"({"a": NaN, "b": Infinity, "c": -Infinity, "d": nan, "e": -infinity})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_double(b, "a", std::nan(""));
		 blobmsg_add_double(b, "b", inf);
		 blobmsg_add_double(b, "c", -inf);
		 blobmsg_add_double(b, "d", std::nan(""));
		 blobmsg_add_double(b, "e", -inf);
	 }},
};

const rule_case literal_cases[] = {
	{"a boolean is one byte and padding; null is UNSPEC with its name",
	 R"({"t": true, "f": false, "n": null})", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_u8(b, "t", 1);
		 blobmsg_add_u8(b, "f", 0);
		 add_null(b, "n");
	 }},
	{"null in an array is unnamed", R"({"a": [null, true, null]})", way::reader,
	 [](blob_buf *b) {
		 void *c = blobmsg_open_array(b, "a");
		 add_null(b, nullptr);
		 blobmsg_add_u8(b, nullptr, 1);
		 add_null(b, nullptr);
		 blobmsg_close_array(b, c);
	 }},
	{"literals in any case", R"({"a": TRUE, "b": False, "c": NULL, "d": nUlL})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_u8(b, "a", 1);
		 blobmsg_add_u8(b, "b", 0);
		 add_null(b, "c");
		 add_null(b, "d");
	 }},
	{"a literal runs into a letter", R"({"a": truex})", way::json_c, nullptr},
	{"a cut literal", R"({"a": tru})", way::json_c, nullptr},
};

const rule_case structure_cases[] = {
	{"members keep their order, containers nest",
	 R"({"z": {"y": [1, "two", {"x": []}], "w": {}}, "a": []})", way::reader,
	 [](blob_buf *b) {
		 void *z = blobmsg_open_table(b, "z");
		 void *y = blobmsg_open_array(b, "y");
		 add_i32(b, nullptr, 1);
		 blobmsg_add_string(b, nullptr, "two");
		 void *t = blobmsg_open_table(b, nullptr);
		 blobmsg_close_array(b, blobmsg_open_array(b, "x"));
		 blobmsg_close_table(b, t);
		 blobmsg_close_array(b, y);
		 blobmsg_close_table(b, blobmsg_open_table(b, "w"));
		 blobmsg_close_table(b, z);
		 blobmsg_close_array(b, blobmsg_open_array(b, "a"));
	 }},
	{"an empty document", "{}", way::reader, [](blob_buf *) {}},
	{"the four white space bytes anywhere", " \t\r\n{ \n\"a\"\t:\r[ 1 ,\n2 ] , \"b\" : { } }\n",
	 way::reader,
	 [](blob_buf *b) {
		 void *a = blobmsg_open_array(b, "a");
		 add_i32(b, nullptr, 1);
		 add_i32(b, nullptr, 2);
		 blobmsg_close_array(b, a);
		 blobmsg_close_table(b, blobmsg_open_table(b, "b"));
	 }},
	{"a duplicate key: the last value at the first place",
	 R"({"a": 1, "b": 2, "a": {"c": 3}})", way::json_c,
	 [](blob_buf *b) {
		 void *a = blobmsg_open_table(b, "a");
		 add_i32(b, "c", 3);
		 blobmsg_close_table(b, a);
		 add_i32(b, "b", 2);
	 }},
	{"a duplicate key in a nested object",
	 R"({"o": {"k": "x", "k": "y"}, "k": 1})", way::json_c,
	 [](blob_buf *b) {
		 void *o = blobmsg_open_table(b, "o");
		 blobmsg_add_string(b, "k", "y");
		 blobmsg_close_table(b, o);
		 add_i32(b, "k", 1);
	 }},
	{"the same key in sibling objects is no duplicate",
	 R"({"a": {"k": 1}, "b": {"k": 2}, "k": [{"k": 3}, {"k": 4}]})", way::reader,
	 [](blob_buf *b) {
		 void *a = blobmsg_open_table(b, "a");
		 add_i32(b, "k", 1);
		 blobmsg_close_table(b, a);
		 void *c = blobmsg_open_table(b, "b");
		 add_i32(b, "k", 2);
		 blobmsg_close_table(b, c);
		 void *k = blobmsg_open_array(b, "k");
		 void *e = blobmsg_open_table(b, nullptr);
		 add_i32(b, "k", 3);
		 blobmsg_close_table(b, e);
		 e = blobmsg_open_table(b, nullptr);
		 add_i32(b, "k", 4);
		 blobmsg_close_table(b, e);
		 blobmsg_close_array(b, k);
	 }},
	{"comments", "/* c */ {\"a\": // line\n 1 /* x */}", way::json_c,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"single-quoted strings and keys", R"({'a': 'x', "b": 'y'})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "x");
		 blobmsg_add_string(b, "b", "y");
	 }},
	{"a trailing comma in an object", R"({"a": 1,})", way::json_c,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"a trailing comma in an array", R"({"a": [1, ]})", way::json_c,
	 [](blob_buf *b) {
		 void *a = blobmsg_open_array(b, "a");
		 add_i32(b, nullptr, 1);
		 blobmsg_close_array(b, a);
	 }},
	{"bytes after the top-level object", R"({"a": 1} xyz)", way::reader,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"a second object after the first", R"({"a": 1}{"b": 2})", way::reader,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"a NUL after the top-level object ends the input", "{\"a\": 1}\0{"s, way::reader,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"a comment after the top-level object", "{\"a\": 1} /* x */ // y\n", way::json_c,
	 [](blob_buf *b) { add_i32(b, "a", 1); }},
	{"a cut comment after the top-level object", "{\"a\": 1} /", way::json_c, nullptr},
	{"a NUL before the end", "{\"a\": 1\0}"s, way::json_c, nullptr},
	{"a missing colon", R"({"a" 1})", way::json_c, nullptr},
	{"a missing comma", R"({"a": 1 "b": 2})", way::json_c, nullptr},
	{"an unquoted key", R"({a: 1})", way::json_c, nullptr},
	{"a cut document", R"({"a": [1, 2)", way::json_c, nullptr},
	{"an unclosed string", R"({"a": "x)", way::json_c, nullptr},
	{"a byte-order mark", "\xef\xbb\xbf{}", way::json_c, nullptr},
	{"an empty file", "", way::json_c, nullptr},
	{"only white space", " \n\t", way::json_c, nullptr},
	{"a top level that is an array", "[{}]", way::json_c, nullptr},
	{"a top level that is a string", R"("board")", way::json_c, nullptr},
	{"a top level that is a number", "1", way::json_c, nullptr},
	{"form feed is no white space", "{\f}", way::json_c, nullptr},
	{"vertical tab is no white space", "{\"a\":\v1}", way::json_c, nullptr},
	{"31 containers below the top object, the innermost empty",
	 "{\"a\": " + nested(31, "") + "}", way::reader,
	 [](blob_buf *b) {
		 void *c[31];
		 c[0] = blobmsg_open_array(b, "a");
		 for (int i = 1; i < 31; i++)
			 c[i] = blobmsg_open_array(b, nullptr);
		 for (int i = 30; i >= 0; i--)
			 blobmsg_close_array(b, c[i]);
	 }},
	{"31 containers below the top object, the innermost with a value",
	 "{\"a\": " + nested(31, "1") + "}", way::json_c, nullptr},
	{"31 containers below the top object, the innermost an empty object",
	 "{\"a\": " + nested(30, "{}") + "}", way::reader,
	 [](blob_buf *b) {
		 void *c[31];
		 c[0] = blobmsg_open_array(b, "a");
		 for (int i = 1; i < 30; i++)
			 c[i] = blobmsg_open_array(b, nullptr);
		 c[30] = blobmsg_open_table(b, nullptr);
		 for (int i = 30; i >= 0; i--)
			 blobmsg_close_array(b, c[i]);
	 }},
	{"31 containers below the top object, the innermost an object with a member",
	 "{\"a\": " + nested(30, "{\"k\": 1}") + "}", way::json_c, nullptr},
	{"30 containers below the top object, the innermost with a value",
	 "{\"a\": " + nested(30, "1") + "}", way::reader,
	 [](blob_buf *b) {
		 void *c[30];
		 c[0] = blobmsg_open_array(b, "a");
		 for (int i = 1; i < 30; i++)
			 c[i] = blobmsg_open_array(b, nullptr);
		 add_i32(b, nullptr, 1);
		 for (int i = 29; i >= 0; i--)
			 blobmsg_close_array(b, c[i]);
	 }},
};

const rule_case string_cases[] = {
	{"the simple escapes", R"({"a": "\"\\\/\b\f\n\r\t", "\n\"k\\": "x"})", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "\"\\/\b\f\n\r\t");
		 blobmsg_add_string(b, "\n\"k\\", "x");
	 }},
	{"an unknown escape", R"({"a": "\x41"})", way::json_c, nullptr},
	{"\\u escapes of one to three bytes, either case of hex digit",
	 R"({"a": "\u0041\u00e9\u00E9\u20ac\uffff", "\u00e9": 1})", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "A\xc3\xa9\xc3\xa9\xe2\x82\xac\xef\xbf\xbf");
		 add_i32(b, "\xc3\xa9", 1);
	 }},
	{"a surrogate pair becomes 4-byte UTF-8", R"({"a": "\ud83d\ude00", "\uD83D\uDE00": 1})",
	 way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "\xf0\x9f\x98\x80");
		 add_i32(b, "\xf0\x9f\x98\x80", 1);
	 }},
	{"a lone surrogate becomes U+FFFD",
	 R"({"a": "\ud83dx", "b": "\ude00", "c": "\ud83d\u0041", "d": "\ud83d\n"})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "\xef\xbf\xbdx");
		 blobmsg_add_string(b, "b", "\xef\xbf\xbd");
		 blobmsg_add_string(b, "c", "\xef\xbf\xbd" "A");
		 blobmsg_add_string(b, "d", "\xef\xbf\xbd\n");
	 }},
	{"a short \\u escape", R"({"a": "\u12"})", way::json_c, nullptr},
	{"\\u0000 cuts a value", R"({"a": "ab\u0000cd", "b": "\u0000"})", way::json_c,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "ab");
		 blobmsg_add_string(b, "b", "");
	 }},
	{"\\u0000 cuts a key, which can make a duplicate",
	 R"({"k\u0000x": 1, "j": 2, "k": 3})", way::json_c,
	 [](blob_buf *b) {
		 add_i32(b, "k", 3);
		 add_i32(b, "j", 2);
	 }},
	{"invalid UTF-8 and raw control bytes are copied as they are",
	 "{\"a\": \"\xff\xc3(\x01\x1f\t\n\x7f\", \"\xfe\x02\": 1}", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "a", "\xff\xc3(\x01\x1f\t\n\x7f");
		 add_i32(b, "\xfe\x02", 1);
	 }},
	{"a raw NUL inside a string", "{\"a\": \"x\0y\"}"s, way::json_c, nullptr},
	{"a raw NUL inside a key", "{\"a\0\": 1}"s, way::json_c, nullptr},
	{"the empty string and the empty key", R"({"": "", "e": ""})", way::reader,
	 [](blob_buf *b) {
		 blobmsg_add_string(b, "", "");
		 blobmsg_add_string(b, "e", "");
	 }},
};

std::string letters(std::size_t n)
{
	std::string s;
	for (std::size_t i = 0; i < n; i++)
		s += static_cast<char>('a' + i % 26);
	return s;
}

TEST(ReaderIdentity, Numbers)
{
	for (const auto &c : number_cases)
		check(c);
}

TEST(ReaderIdentity, Literals)
{
	for (const auto &c : literal_cases)
		check(c);
}

TEST(ReaderIdentity, Structure)
{
	for (const auto &c : structure_cases)
		check(c);
}

TEST(ReaderIdentity, Strings)
{
	for (const auto &c : string_cases)
		check(c);
}

// Names and values of every length up to past two chunks of either string
// scan (8 and 16 bytes), each with an escape and a stop byte at every place:
// every padding class of a name and a value, and every place where the
// reader's chunk-wise copy meets a stop.
TEST(ReaderIdentity, EveryLengthAndStopPlace)
{
	for (std::size_t n = 0; n <= 40; n++) {
		const std::string plain = letters(n);
		for (std::size_t at = 0; at <= n; at++) {
			const std::string escaped = plain.substr(0, at) + "\\n" + plain.substr(at);
			const std::string text = "{\"" + plain + "\": \"" + escaped + "\", \"" +
						 escaped + "\": [\"" + plain + "\", \"" +
						 escaped + "\"]}";
			SCOPED_TRACE(text);
			const loaded fast = load(text, true);
			const loaded slow = load(text, false);
			ASSERT_TRUE(slow.ok);
			EXPECT_TRUE(fast.by_reader);
			EXPECT_TRUE(fast.blob == slow.blob) << hex(fast.blob) << "\n" << hex(slow.blob);
		}
	}
}

// The white space between members and elements as pretty-printers write it
// and as they do not: the same gap line after line (which the reader
// matches against the previous one), gaps that change their length, their
// bytes or the byte after them, runs longer than a word, line breaks of
// both kinds, and what must still go to json-c after a gap the reader
// knows (a trailing comma, a NUL, a form feed).
TEST(ReaderIdentity, WhiteSpaceBetweenMembers)
{
	// An object of three members and an array of four elements, each
	// separated by the gap of its index (gaps[i % 4]).
	const auto document = [](const char *const (&gaps)[4], const char *end) {
		std::string text = "{";
		const char *names[] = {"\"model\"", "\"id\"", "\"ports\""};
		for (int i = 0; i < 3; i++)
			text += std::string(i ? "," : "") + gaps[i % 4] + names[i] + ": " +
				(i < 2 ? "\"x\"" : "[");
		for (int i = 0; i < 4; i++)
			text += std::string(i ? "," : "") + gaps[i % 4] + (i % 2 ? "{\"a\": 1}" : "\"e\"");
		return text + "]" + end + "}";
	};
	struct gap_case {
		const char *rule;
		const char *gaps[4];
		const char *end;
		way taken;
	} cases[] = {
		{"one tab-indented line after another", {"\n\t", "\n\t", "\n\t", "\n\t"}, "\n", way::reader},
		{"none at all", {"", "", "", ""}, "", way::reader},
		{"one space", {" ", " ", " ", " "}, " ", way::reader},
		{"the gap grows and shrinks", {"\n\t", "\n\t\t", "\n", "\n\t\t\t\t\t\t"}, "", way::reader},
		{"the same length, other bytes", {"\n\t\t", "\n  ", "\n\t ", "\r\n\t"}, "", way::reader},
		{"seven bytes, then eight, then more", {"\n      ", "\n       ", "\n                 ", "\n      "},
		 "\n", way::reader},
		{"line breaks of DOS", {"\r\n\t", "\r\n\t", "\r\n\t", "\r\n\t"}, "\r\n", way::reader},
		{"all four white space bytes in a run", {"\n \t\r\n\t\t", "\n \t\r\n\t\t", " \t\r\n", "\t"},
		 "", way::reader},
		{"a form feed after a known gap", {"\n\t", "\n\t", "\n\t\f", "\n\t"}, "", way::json_c},
		{"a comment after a known gap", {"\n\t", "\n\t", "\n\t/**/", "\n\t"}, "", way::json_c},
		{"a trailing comma after a known gap", {"\n\t", "\n\t", "\n\t", "\n\t"}, ",\n\t", way::json_c},
	};
	for (const auto &c : cases) {
		const std::string text = document(c.gaps, c.end);
		SCOPED_TRACE(std::string(c.rule) + ": " + text);
		const loaded fast = load(text, true);
		const loaded slow = load(text, false);
		EXPECT_EQ(fast.ok, slow.ok);
		EXPECT_EQ(fast.taken, c.taken);
		EXPECT_TRUE(fast.blob == slow.blob) << hex(fast.blob) << "\n" << hex(slow.blob);
	}
	// A NUL where the known gap would end.
	const std::string cut = "{\"a\": 1,\n\t\"b\": 2,\n\t\0\"c\": 3}"s;
	const loaded fast = load(cut, true);
	EXPECT_EQ(fast.taken, way::json_c);
	EXPECT_EQ(fast.ok, load(cut, false).ok);
}

// Many members with names that fill the reader's name filter: only real
// duplicates are found, however the names collide.
TEST(ReaderIdentity, ManyMembers)
{
	std::string text = "{";
	for (int i = 0; i < 300; i++)
		text += (i ? ", \"" : "\"") + std::to_string(i) + "\": " + std::to_string(i);
	const rule_case distinct = {"300 distinct names", text + "}", way::reader,
				    [](blob_buf *b) {
					    for (int i = 0; i < 300; i++)
						    add_i32(b, std::to_string(i).c_str(), i);
				    }};
	check(distinct);
	const rule_case repeated = {"the 300th name repeats the first", text + ", \"0\": true}",
				    way::json_c, [](blob_buf *b) {
					    blobmsg_add_u8(b, "0", 1);
					    for (int i = 1; i < 300; i++)
						    add_i32(b, std::to_string(i).c_str(), i);
				    }};
	check(repeated);
}

// Objects far wider than the reader's name filter, where it keeps a table
// of its members' names: every real duplicate is found, wherever it lies
// and however the names are written, and nothing else counts as one.
TEST(ReaderIdentity, WideObjects)
{
	// The members of an object whose names are name(0) ... name(n - 1),
	// each with its index as value.
	const auto object = [](int n, std::string (*name)(int)) {
		std::string text = "{";
		for (int i = 0; i < n; i++)
			text += (i ? ", \"" : "\"") + name(i) + "\": " + std::to_string(i);
		return text + "}";
	};
	const auto plain = [](int i) { return "m" + std::to_string(i); };
	// 200 bytes alike but for 4 in the middle: the filter's hash of the
	// first and last 8 bytes is the same for all of them.
	const auto middle = [](int i) {
		char tail[8];
		std::snprintf(tail, sizeof(tail), "%04d", i);
		return std::string(98, 'p') + tail + std::string(98, 'q');
	};
	// "m<i>" with its m written as an escape every other member.
	const auto escaped = [](int i) {
		return (i % 2 ? "\\u006d" : "m") + std::to_string(i);
	};
	const std::string wide = object(5000, plain);
	const auto with = [](const std::string &obj, const std::string &member) {
		return obj.substr(0, obj.size() - 1) + ", " + member + "}";
	};
	struct wide_case {
		const char *rule;
		std::string text;
		way taken;
	} cases[] = {
		{"5000 distinct names", wide, way::reader},
		{"names alike but in the middle", object(3000, middle), way::reader},
		{"names written with and without escapes", object(3000, escaped), way::reader},
		{"the 5001st name repeats the first", with(wide, "\"m0\": true"), way::json_c},
		{"the 5001st name repeats the 4000th", with(wide, "\"m3999\": true"), way::json_c},
		{"the 65th name, the table's first, repeats the 64th",
		 with(object(64, plain), "\"m63\": 1"), way::json_c},
		{"a repeated name written as an escape", with(wide, "\"\\u006d2500\": 0"),
		 way::json_c},
		{"a repeat of names alike but in the middle",
		 with(object(3000, middle), "\"" + middle(1234) + "\": 0"), way::json_c},
		{"a wide object in a wide object, with the same names", with(wide, "\"o\": " + wide),
		 way::reader},
		{"a repeat in the inner of two wide objects",
		 with(wide, "\"o\": " + with(wide, "\"m17\": 1")), way::json_c},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rule);
		const loaded fast = load(c.text, true);
		const loaded slow = load(c.text, false);
		ASSERT_TRUE(slow.ok);
		EXPECT_TRUE(fast.ok);
		EXPECT_EQ(fast.taken, c.taken);
		EXPECT_TRUE(fast.blob == slow.blob);
	}
}

// A document's members go behind what the buffer holds (the reader appends
// to the table it is given): names already there are no duplicates.
TEST(ReaderIdentity, AppendsToWhatTheBufferHolds)
{
	const std::string before = R"({"a": 1, "b": "x"})";
	const rule_case c = {"a second document", R"({"a": 2, "c": [true]})", way::reader,
			     [](blob_buf *b) {
				     add_i32(b, "a", 1);
				     blobmsg_add_string(b, "b", "x");
				     add_i32(b, "a", 2);
				     void *a = blobmsg_open_array(b, "c");
				     blobmsg_add_u8(b, nullptr, 1);
				     blobmsg_close_array(b, a);
			     }};
	check(c, before);
	const rule_case bad = {"a second document that json-c refuses", R"({"a": 2,)",
			       way::json_c, nullptr};
	check(bad, before);
}

// The blob's limits: a document whose blob would pass 2^24 - 1 bytes, or
// with a name past 65535 bytes, is unreadable; one at the limits loads. A
// blob past the length limit the reader refuses itself when the whole text
// is one it reads (json-c would read it alike, and its limit check refuse
// it); anything else after the limit, where a later duplicate key could take
// the oversized part out again, goes to json-c, whose limit check decides.
// So does a name past its limit.
TEST(ReaderIdentity, BlobLimits)
{
	// {"s": "<n bytes>"}: the head's 4 bytes and the member's padded
	// 4 + 4 + n + 1, within 2^24 - 1 and so within 2^24 - 4.
	const std::size_t fits = vostrel::blob_max_len - 16;
	const std::string at_limit = "{\"s\": \"" + std::string(fits, 'x') + "\"}";
	const std::string past_limit = "{\"s\": \"" + std::string(fits + 1, 'x') + "\"}";
	const std::string replaced = "{\"s\": \"" + std::string(fits + 1, 'x') + "\", \"s\": 1}";
	const std::string long_name = "{\"" + std::string(65535, 'k') + "\": 1}";
	const std::string past_name = "{\"" + std::string(65536, 'k') + "\": 1}";
	const std::string nested_past_name =
		"{\"o\": {\"" + std::string(65536, 'k') + "\": 1}, \"o\": 2}";
	const std::string big = "\"" + std::string(fits + 1, 'x') + "\"";
	const std::string then_comment = "{\"s\": " + big + ", /* c */ \"t\": 1}";
	const std::string ancestor_replaced = "{\"o\": {\"a\": [" + big + "]}, \"o\": 1}";
	const std::string then_escaped_key = "{\"s\": " + big + ", \"\\u0073\": 1}";
	const std::string then_nested_repeat = "{\"s\": " + big + ", \"t\": {\"k\": 1, \"k\": 2}}";
	const std::string then_more = "{\"s\": " + big + ", \"t\": [1, 2.5, true, null, {\"k\": \"v\"}]}";
	const std::string then_as_big = "{\"s\": " + big + ", \"t\": [" + big + "]}";
	// After the limit, an object of more members than the name filter
	// takes, with and without a repeat of an early name at its end.
	std::string wide = "{\"s\": " + big + ", \"t\": {";
	for (int i = 0; i < 100; i++)
		wide += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
	const std::string then_wide = wide + "\"last\": 0}}";
	const std::string then_wide_repeat = wide + "\"key7\": 0}}";
	// 1.4 million zeros of an array, 12 bytes of blob each.
	std::string zeros = "{\"z\": [0";
	for (std::size_t n = 12; n <= vostrel::blob_max_len; n += 12)
		zeros += ",0";
	zeros += "]}";

	struct limit_case {
		const char *rule;
		const std::string &text;
		bool readable;
		way taken;
	} cases[] = {
		{"a blob at the limit", at_limit, true, way::reader},
		{"a blob past the limit", past_limit, false, way::refused},
		{"a blob past the limit of many small elements", zeros, false, way::refused},
		{"a blob past the limit, then more members", then_more, false, way::refused},
		{"a blob past the limit, then a value as large", then_as_big, false, way::refused},
		{"a blob past the limit, then a wide object", then_wide, false, way::refused},
		{"a blob past the limit, then a wide object with a repeated key", then_wide_repeat,
		 false, way::json_c},
		{"a blob past the limit, then a comment", then_comment, false, way::json_c},
		{"a blob past the limit until a repeat written as an escape replaces it",
		 then_escaped_key, true, way::json_c},
		{"a blob past the limit, then a repeated key in a later object",
		 then_nested_repeat, false, way::json_c},
		{"a blob past the limit until a duplicate replaces an outer value",
		 ancestor_replaced, true, way::json_c},
		{"a blob past the limit until a duplicate replaces the value", replaced, true,
		 way::json_c},
		{"a name at the limit", long_name, true, way::reader},
		{"a name past the limit", past_name, false, way::json_c},
		{"a name past the limit in a value a duplicate replaces", nested_past_name, true,
		 way::json_c},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.rule);
		const loaded fast = load(c.text, true);
		const loaded slow = load(c.text, false);
		EXPECT_EQ(slow.ok, c.readable);
		EXPECT_EQ(fast.ok, slow.ok);
		EXPECT_EQ(fast.taken, c.taken);
		EXPECT_TRUE(fast.blob == slow.blob);
	}
}

// Every board description among the project's fixtures that is plain JSON
// is read by the reader itself, byte for byte as json-c and the conversion
// read it; those that show json-c's extras (for the command's check) are
// read alike both ways. (Listed, not found by reading the folders: a 32-bit
// program under qemu-user cannot list a folder of a 64-bit host.)
TEST(ReaderIdentity, ProjectBoardsTakeTheReader)
{
	const char *data = std::getenv("VOSTREL_TEST_DATA");
	ASSERT_NE(data, nullptr);
	const struct {
		const char *path; // under tests/data
		bool plain;
	} fixtures[] = {
		{"../../examples/board.json", true},
		{"../packaging/board.json", true},
		{"realistic.json", true},
		{"tool-show.json", true},
		{"tool-broken.json", true},
		{"tool-several.json", false}, // comments and repeated keys
		{"boards/bananapi_bpi-r3.json", true},
		{"boards/bananapi_bpi-r3.raw.json", true},
		{"boards/netgear_wndr3800.json", true},
		{"boards/netgear_wndr3800.raw.json", true},
		{"boards/tplink_archer-c7-v2.json", true},
		{"boards/tplink_archer-c7-v2.raw.json", true},
	};
	for (const auto &f : fixtures) {
		const std::string path = std::string(data) + "/" + f.path;
		SCOPED_TRACE(path);
		std::ifstream in(path, std::ios::binary);
		ASSERT_TRUE(in.good());
		const std::string text(std::istreambuf_iterator<char>(in), {});
		const loaded fast = load(text, true);
		const loaded slow = load(text, false);
		EXPECT_TRUE(slow.ok);
		EXPECT_EQ(fast.ok, slow.ok);
		EXPECT_TRUE(fast.blob == slow.blob);
		EXPECT_EQ(fast.by_reader, f.plain);
	}
}

} // namespace
