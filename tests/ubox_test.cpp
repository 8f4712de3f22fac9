// SPDX-License-Identifier: ISC
// The libubox layer: the bytes it writes (checked against vectors written by
// hand from the wire format), the walks, blobmsg_parse's checks and matching,
// buffers and their limits, allocation failures and the JSON conversion.
//
// The binary is linked with --wrap=malloc,realloc so that a test can make
// allocations fail.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include <json-c/json.h>

#include <libubox/blobmsg.h>
#include <libubox/blobmsg_json.h>

// ---------------------------------------------------------------------------
// Allocation failures: after `allocs_left` more successful calls, malloc and
// realloc return NULL; -1 means never. The calls made by the objects linked
// into this binary go through the wrappers; json-c and the C++ runtime, as
// shared libraries, keep their own.

extern "C" {
void *__real_malloc(size_t size);
void *__wrap_malloc(size_t size);
void *__wrap_realloc(void *p, size_t size);
}

namespace {
int allocs_left = -1;
int realloc_calls = 0;

bool allocation_fails()
{
	if (allocs_left < 0)
		return false;
	if (allocs_left == 0)
		return true;
	--allocs_left;
	return false;
}
} // namespace

void *__wrap_malloc(size_t size)
{
	return allocation_fails() ? nullptr : __real_malloc(size);
}

// Growth always moves the storage here, so that nothing that still points
// into the old one goes unnoticed.
void *__wrap_realloc(void *p, size_t size)
{
	++realloc_calls;
	if (allocation_fails())
		return nullptr;
	if (!p)
		return __real_malloc(size);
	void *moved = __real_malloc(size);
	if (moved) {
		const size_t old = malloc_usable_size(p);
		std::memcpy(moved, p, old < size ? old : size);
		std::free(p);
	}
	return moved;
}

namespace {

// Lets `n` allocations succeed, then fails every one until it goes.
struct AllocLimit {
	explicit AllocLimit(int n) { allocs_left = n; }
	~AllocLimit() { allocs_left = -1; }
	AllocLimit(const AllocLimit &) = delete;
	AllocLimit &operator=(const AllocLimit &) = delete;
};

// ---------------------------------------------------------------------------
// Bytes as hex text, four bytes to a group: "02000010 8300000b".

using bytes = std::vector<uint8_t>;

std::string hex(const void *p, size_t n)
{
	static const char digits[] = "0123456789abcdef";
	const auto *b = static_cast<const uint8_t *>(p);
	std::string out;
	for (size_t i = 0; i < n; i++) {
		if (i && i % 4 == 0)
			out += ' ';
		out += digits[b[i] >> 4];
		out += digits[b[i] & 15];
	}
	return out;
}

// An attribute with its padding.
std::string hex(const blob_attr *attr)
{
	return attr ? hex(attr, blob_pad_len(attr)) : "(null)";
}

bytes from_hex(const std::string &text)
{
	bytes out;
	for (size_t i = 0; i < text.size();) {
		if (text[i] == ' ') {
			i++;
			continue;
		}
		out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
		i += 2;
	}
	return out;
}

// Hand-written bytes in word-aligned storage, as blobs are found in memory.
struct Raw {
	std::vector<uint32_t> words;
	size_t size;
	explicit Raw(const bytes &b) : words(b.size() / 4 + 1), size(b.size())
	{
		if (size)
			std::memcpy(words.data(), b.data(), size);
	}
	explicit Raw(const std::string &text) : Raw(from_hex(text)) {}
	void *data() { return words.data(); }
	blob_attr *attr() { return static_cast<blob_attr *>(data()); }
};

// A buffer initialised as a table, released at the end of the scope.
struct Buffer {
	blob_buf b{};
	explicit Buffer(int id = BLOBMSG_TYPE_TABLE) { EXPECT_EQ(blob_buf_init(&b, id), 0); }
	~Buffer() { blob_buf_free(&b); }
	Buffer(const Buffer &) = delete;
	Buffer &operator=(const Buffer &) = delete;

	std::string all() const { return hex(b.head); }
	// The first member of the head, with its padding.
	std::string first() const
	{
		return blob_len(b.head) ? hex(static_cast<blob_attr *>(blob_data(b.head)))
					: "(none)";
	}
	// The bytes the head covers, to compare before and after a failure.
	bytes used() const
	{
		const auto *p = reinterpret_cast<const uint8_t *>(b.head);
		return bytes(p, p + blob_pad_len(b.head));
	}
};

// ---------------------------------------------------------------------------
// Writing: each case builds one table and lists its bytes.

struct EncodeCase {
	const char *what;
	void (*build)(blob_buf *b);
	const char *expected;
};

const EncodeCase encode_cases[] = {
	{"empty head", [](blob_buf *) {}, "02000004"},
	{"string, name of 1: header without padding, value padded by 1",
	 [](blob_buf *b) { blobmsg_add_string(b, "a", "hi"); },
	 "02000010 8300000b 00016100 68690000"},
	{"string value of 4 bytes: no padding",
	 [](blob_buf *b) { blobmsg_add_string(b, "s", "abc"); },
	 "02000010 8300000c 00017300 61626300"},
	{"null, empty name: header padded by 1",
	 [](blob_buf *b) { blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, "", nullptr, 0); },
	 "0200000c 80000008 00000000"},
	{"a NULL name is the empty name",
	 [](blob_buf *b) { blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, nullptr, nullptr, 0); },
	 "0200000c 80000008 00000000"},
	{"bool, name of 2: header padded by 3, value padded by 3",
	 [](blob_buf *b) { blobmsg_add_u8(b, "ab", 1); },
	 "02000014 8700000d 00026162 00000000 01000000"},
	{"INT16, name of 3: header padded by 2, value padded by 2",
	 [](blob_buf *b) { blobmsg_add_u16(b, "abc", 0x1234); },
	 "02000014 8600000e 00036162 63000000 12340000"},
	{"INT32, name of 4: header padded by 1",
	 [](blob_buf *b) { blobmsg_add_u32(b, "abcd", 0x89abcdef); },
	 "02000014 85000010 00046162 63640000 89abcdef"},
	{"INT64",
	 [](blob_buf *b) { blobmsg_add_u64(b, "x", 0x0102030405060708ull); },
	 "02000014 84000010 00017800 01020304 05060708"},
	{"DOUBLE: the IEEE bits, big-endian",
	 [](blob_buf *b) { blobmsg_add_double(b, "d", -1.5); },
	 "02000014 88000010 00016400 bff80000 00000000"},
	{"members follow each other",
	 [](blob_buf *b) {
		 blobmsg_add_u8(b, "a", 1);
		 blobmsg_add_string(b, "b", "");
	 },
	 "0200001c 87000009 00016100 01000000 83000009 00016200 00000000"},
	{"nested table",
	 [](blob_buf *b) {
		 void *t = blobmsg_open_table(b, "t");
		 blobmsg_add_string(b, "k", "v");
		 blobmsg_close_table(b, t);
	 },
	 "02000018 82000014 00017400 8300000a 00016b00 76000000"},
	{"array with unnamed members",
	 [](blob_buf *b) {
		 void *a = blobmsg_open_array(b, "a");
		 blobmsg_add_u32(b, nullptr, 7);
		 blobmsg_add_u32(b, "", 8);
		 blobmsg_close_array(b, a);
	 },
	 "02000024 81000020 00016100 8500000c 00000000 00000007 8500000c 00000000 "
	 "00000008"},
	{"array in a table, a member after it",
	 [](blob_buf *b) {
		 void *o = blobmsg_open_table(b, "o");
		 void *l = blobmsg_open_array(b, "l");
		 blobmsg_add_u8(b, nullptr, 1);
		 blobmsg_close_array(b, l);
		 blobmsg_add_u8(b, "z", 0);
		 blobmsg_close_table(b, o);
	 },
	 "0200002c 82000028 00016f00 81000014 00016c00 87000009 00000000 01000000 "
	 "87000009 00017a00 00000000"},
	{"empty table and array",
	 [](blob_buf *b) {
		 blobmsg_close_table(b, blobmsg_open_table(b, "t"));
		 blobmsg_close_array(b, blobmsg_open_array(b, nullptr));
	 },
	 "02000014 82000008 00017400 81000008 00000000"},
};

TEST(Encode, Bytes)
{
	for (const EncodeCase &c : encode_cases) {
		SCOPED_TRACE(c.what);
		Buffer buf;
		c.build(&buf.b);
		EXPECT_EQ(buf.all(), c.expected);
	}
}

TEST(Encode, HeadIdAndFieldErrors)
{
	Buffer plain(0);
	EXPECT_EQ(plain.all(), "00000004");
	EXPECT_FALSE(blob_is_extended(plain.b.head));

	Buffer buf;
	EXPECT_LT(blobmsg_add_field(&buf.b, 128, "x", nullptr, 0), 0);
	EXPECT_LT(blobmsg_add_field(&buf.b, -1, "x", nullptr, 0), 0);
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_STRING, "x", nullptr, 4), 0);
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_STRING, "x", "a", 0xffffffffu), 0);
	const std::string long_name(0x10000, 'n');
	EXPECT_LT(blobmsg_add_u8(&buf.b, long_name.c_str(), 1), 0);
	EXPECT_EQ(buf.all(), "02000004");

	blob_buf none{};
	EXPECT_LT(blobmsg_add_u8(&none, "x", 1), 0);
	EXPECT_EQ(blobmsg_open_table(&none, "t"), nullptr);
}

// ---------------------------------------------------------------------------
// Reading hand-written bytes.

TEST(Accessors, ReadHandWrittenBytes)
{
	Raw i64("84000010 00017800 01020304 05060708");
	EXPECT_TRUE(blob_is_extended(i64.attr()));
	EXPECT_EQ(blobmsg_type(i64.attr()), BLOBMSG_TYPE_INT64);
	EXPECT_EQ(blob_raw_len(i64.attr()), 16u);
	EXPECT_EQ(blob_len(i64.attr()), 12u);
	EXPECT_STREQ(blobmsg_name(i64.attr()), "x");
	EXPECT_EQ(blobmsg_data_len(i64.attr()), 8u);
	EXPECT_EQ(blobmsg_get_u64(i64.attr()), 0x0102030405060708ull);

	Raw dbl("88000010 00016400 bff80000 00000000");
	EXPECT_EQ(blobmsg_get_double(dbl.attr()), -1.5);

	Raw i32("85000010 00046162 63640000 89abcdef");
	EXPECT_STREQ(blobmsg_name(i32.attr()), "abcd");
	EXPECT_EQ(blobmsg_get_u32(i32.attr()), 0x89abcdefu);

	Raw i16("8600000e 00036162 63000000 12340000");
	EXPECT_EQ(blob_pad_len(i16.attr()), 16u);
	EXPECT_EQ(blobmsg_get_u16(i16.attr()), 0x1234);

	Raw b("8700000d 00026162 00000000 02000000");
	EXPECT_EQ(blobmsg_get_u8(b.attr()), 2);
	EXPECT_TRUE(blobmsg_get_bool(b.attr()));

	Raw s("8300000b 00016100 68690000");
	EXPECT_STREQ(blobmsg_get_string(s.attr()), "hi");
	EXPECT_EQ(blobmsg_get_string(nullptr), nullptr);

	// A plain attribute has no name header: its value is the whole payload.
	Raw plain("07000006 0a0b0000");
	EXPECT_FALSE(blob_is_extended(plain.attr()));
	EXPECT_EQ(blob_id(plain.attr()), 7u);
	EXPECT_EQ(blobmsg_data(plain.attr()), blob_data(plain.attr()));
	EXPECT_EQ(blobmsg_data_len(plain.attr()), 2u);
	EXPECT_EQ(blob_next(plain.attr()), reinterpret_cast<blob_attr *>(
						   static_cast<char *>(plain.data()) + 8));
}

// ---------------------------------------------------------------------------
// Walks: both macros stop where fewer than 4 bytes are left, or where the
// current member's padded length is below 4 or past what is left.

struct WalkCase {
	const char *what;
	const char *members;
	std::vector<size_t> visited; // offsets in the container's value
};

const WalkCase walk_cases[] = {
	{"nothing", "", {}},
	{"two members", "00000008 aaaaaaaa 0000000c bbbbbbbb cccccccc", {0, 8}},
	{"raw length 0 ends the walk", "00000000 00000008 00000000", {}},
	{"raw length 2 is padded to 4 and walked", "00000002 00000004", {0, 4}},
	{"fewer than 4 bytes left", "00000004 0000", {0}},
	{"member longer than what is left", "00000004 00000010 00000000", {0}},
	{"padding past the end", "00000005 00", {}},
	{"padding fills the end exactly", "00000005 00000000", {0}},
};

// The member bytes in a plain container, and in an extended one named "t".
bytes container(const bytes &members, bool extended)
{
	bytes out = from_hex(extended ? "80000000 00017400" : "00000000");
	out.insert(out.end(), members.begin(), members.end());
	const uint32_t raw = static_cast<uint32_t>(out.size());
	out[1] = static_cast<uint8_t>(raw >> 16);
	out[2] = static_cast<uint8_t>(raw >> 8);
	out[3] = static_cast<uint8_t>(raw);
	return out;
}

TEST(Walk, EndConditions)
{
	for (const WalkCase &c : walk_cases) {
		SCOPED_TRACE(c.what);
		const bytes members = from_hex(c.members);

		Raw plain(container(members, false));
		std::vector<size_t> seen;
		const blob_attr *pos;
		size_t rem;
		blob_for_each_attr(pos, plain.attr(), rem)
			seen.push_back(static_cast<size_t>(reinterpret_cast<const char *>(pos) -
							   static_cast<char *>(blob_data(plain.attr()))));
		EXPECT_EQ(seen, c.visited) << "blob_for_each_attr";

		Raw named(container(members, true));
		seen.clear();
		unsigned int urem; // any unsigned type will do
		blobmsg_for_each_attr(pos, named.attr(), urem)
			seen.push_back(static_cast<size_t>(reinterpret_cast<const char *>(pos) -
							   static_cast<char *>(blobmsg_data(named.attr()))));
		EXPECT_EQ(seen, c.visited) << "blobmsg_for_each_attr";
	}
}

TEST(Walk, NullAttributeVisitsNothing)
{
	const blob_attr *none = nullptr;
	blob_attr *pos;
	size_t rem;
	int n = 0;
	blob_for_each_attr(pos, none, rem) n++;
	blobmsg_for_each_attr(pos, none, rem) n++;
	EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------------------
// blobmsg_parse

TEST(Parse, NoDataFindsNothing)
{
	const blobmsg_policy policy[] = {{"x", BLOBMSG_TYPE_UNSPEC}, {"y", BLOBMSG_TYPE_UNSPEC}};
	Raw data("87000009 00017800 01000000");
	blob_attr *junk = data.attr();
	blob_attr *tb[2] = {junk, junk};
	EXPECT_EQ(blobmsg_parse(policy, 2, tb, nullptr, 12), -EINVAL);
	EXPECT_EQ(tb[0], nullptr);
	EXPECT_EQ(tb[1], nullptr);

	tb[0] = tb[1] = junk;
	EXPECT_EQ(blobmsg_parse(policy, 2, tb, data.data(), 0), -EINVAL);
	EXPECT_EQ(tb[0], nullptr);
	EXPECT_EQ(tb[1], nullptr);
}

// Each case follows a good INT8 "x" with one attribute (mostly named "y").
// -1 leaves "x" found: what was found before the damaged attribute stays.
struct CheckCase {
	const char *what;
	const char *after_x;
	int result;
	bool y_found;
};

const CheckCase check_cases[] = {
	{"raw length below 4", "80000002", -1, false},
	{"raw length 0 ends the walk", "00000000 80000008 00017900", 0, false},
	{"raw length past the data ends the walk", "83000010 00017900 61000000", 0, false},
	{"payload too short for a name header", "80000005 00000000", -1, false},
	{"name longer than the payload", "80000008 00057900", -1, false},
	{"name not NUL-terminated", "80000008 0001797a", -1, false},
	{"id 9", "89000008 00017900", -1, false},
	{"id 127", "ff000008 00017900", -1, false},
	{"STRING, empty", "83000008 00017900", -1, false},
	{"STRING without its NUL", "8300000a 00017900 61620000", -1, false},
	{"STRING", "8300000a 00017900 61000000", 0, true},
	{"INT8 of 0 bytes", "87000008 00017900", -1, false},
	{"INT8 of 2 bytes", "8700000a 00017900 01020000", -1, false},
	{"INT16 of 1 byte", "86000009 00017900 01000000", -1, false},
	{"INT16 of 4 bytes", "8600000c 00017900 01020304", -1, false},
	{"INT16", "8600000a 00017900 01020000", 0, true},
	{"INT32 of 2 bytes", "8500000a 00017900 01020000", -1, false},
	{"INT32 of 8 bytes", "85000010 00017900 00000000 00000001", -1, false},
	{"INT32", "8500000c 00017900 00000001", 0, true},
	{"INT64 of 4 bytes", "8400000c 00017900 00000001", -1, false},
	{"INT64 of 12 bytes", "84000014 00017900 00000000 00000000 00000001", -1, false},
	{"INT64", "84000010 00017900 00000000 00000001", 0, true},
	{"DOUBLE of 4 bytes", "8800000c 00017900 3ff00000", -1, false},
	{"DOUBLE", "88000010 00017900 3ff00000 00000000", 0, true},
	{"DOUBLE of 12 bytes", "88000014 00017900 3ff00000 00000000 00000000", 0, true},
	{"UNSPEC with value bytes", "8000000c 00017900 01020304", 0, true},
	{"plain attribute is passed over", "00000009 00017900 01000000", 0, false},
	{"plain attribute is checked too", "07000009 00017900 01000000", -1, false},
	{"members of a table are not checked", "82000010 00017900 83000008 00000000", 0, true},
};

TEST(Parse, ChecksEachAttribute)
{
	const blobmsg_policy policy[] = {{"x", BLOBMSG_TYPE_UNSPEC}, {"y", BLOBMSG_TYPE_UNSPEC}};
	for (const CheckCase &c : check_cases) {
		SCOPED_TRACE(c.what);
		Raw data(std::string("87000009 00017800 01000000 ") + c.after_x);
		blob_attr *tb[2];
		EXPECT_EQ(blobmsg_parse(policy, 2, tb, data.data(),
					static_cast<unsigned int>(data.size)),
			  c.result);
		EXPECT_EQ(tb[0], data.attr());
		EXPECT_EQ(tb[1] != nullptr, c.y_found);
	}
}

TEST(Parse, Matching)
{
	Buffer buf;
	blob_buf *b = &buf.b;
	blobmsg_add_u32(b, "a", 1);		 // 0
	blobmsg_add_string(b, "a", "first");	 // 1
	blobmsg_add_string(b, "a", "second"); // 2
	blobmsg_add_u16(b, "n", 5);		 // 3
	blobmsg_add_u8(b, "b", 1);		 // 4
	blobmsg_add_u32(b, "b", 2);		 // 5
	blobmsg_add_string(b, "ab", "x");	 // 6
	blobmsg_add_string(b, "abc", "y");	 // 7

	std::vector<blob_attr *> members;
	blob_attr *pos;
	size_t rem;
	blob_for_each_attr(pos, b->head, rem) members.push_back(pos);
	ASSERT_EQ(members.size(), 8u);

	const blobmsg_policy policy[] = {
		{"a", BLOBMSG_TYPE_STRING},   // the first STRING "a"; the INT32 is passed over
		{"a", BLOBMSG_TYPE_UNSPEC},   // the first "a" of any type
		{"n", BLOBMSG_CAST_INT64},    // an INT16
		{"b", BLOBMSG_TYPE_INT32},    // the INT8 "b" is passed over
		{nullptr, BLOBMSG_TYPE_UNSPEC}, // no name: never matches
		{"ab", BLOBMSG_TYPE_STRING},  // neither "a" nor "abc"
		{"missing", BLOBMSG_TYPE_UNSPEC},
		{"b", BLOBMSG_CAST_INT64},    // the INT8 comes first
		{"", BLOBMSG_TYPE_UNSPEC},    // nothing here has the empty name
	};
	const int expected[] = {1, 0, 3, 5, -1, 6, -1, 4, -1};
	constexpr int n = sizeof(policy) / sizeof(policy[0]);
	blob_attr *tb[n];
	ASSERT_EQ(blobmsg_parse(policy, n, tb, blob_data(b->head),
				static_cast<unsigned int>(blob_len(b->head))),
		  0);
	for (int i = 0; i < n; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(tb[i], expected[i] < 0 ? nullptr : members[expected[i]]);
	}
}

TEST(Parse, CastInt64MatchesTheFourIntegerTypes)
{
	const struct {
		const char *what;
		int (*add)(blob_buf *b);
		bool matches;
	} cases[] = {
		{"INT8", [](blob_buf *b) { return blobmsg_add_u8(b, "v", 1); }, true},
		{"INT16", [](blob_buf *b) { return blobmsg_add_u16(b, "v", 1); }, true},
		{"INT32", [](blob_buf *b) { return blobmsg_add_u32(b, "v", 1); }, true},
		{"INT64", [](blob_buf *b) { return blobmsg_add_u64(b, "v", 1); }, true},
		{"STRING", [](blob_buf *b) { return blobmsg_add_string(b, "v", "1"); }, false},
		{"DOUBLE", [](blob_buf *b) { return blobmsg_add_double(b, "v", 1); }, false},
		{"UNSPEC",
		 [](blob_buf *b) {
			 return blobmsg_add_field(b, BLOBMSG_TYPE_UNSPEC, "v", nullptr, 0);
		 },
		 false},
	};
	const blobmsg_policy policy[] = {{"v", BLOBMSG_CAST_INT64}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Buffer buf;
		ASSERT_EQ(c.add(&buf.b), 0);
		blob_attr *tb[1];
		ASSERT_EQ(blobmsg_parse(policy, 1, tb, blob_data(buf.b.head),
					static_cast<unsigned int>(blob_len(buf.b.head))),
			  0);
		EXPECT_EQ(tb[0] != nullptr, c.matches);
	}
}

// ---------------------------------------------------------------------------
// Buffers

TEST(Buffer, FreeInitReinit)
{
	blob_buf b{};
	blob_buf_free(&b); // zero-filled: nothing to release
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.head, nullptr);
	EXPECT_EQ(b.buflen, 0);

	ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	EXPECT_NE(b.grow, nullptr);
	EXPECT_EQ(static_cast<void *>(b.head), b.buf);
	EXPECT_GE(b.buflen, 4);
	blobmsg_add_string(&b, "k", "some value");

	// Re-initialising keeps the storage and starts an empty head.
	void *const storage = b.buf;
	const int size = b.buflen;
	ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_ARRAY), 0);
	EXPECT_EQ(b.buf, storage);
	EXPECT_EQ(b.buflen, size);
	EXPECT_EQ(hex(b.head), "01000004");

	blob_buf_free(&b);
	EXPECT_EQ(b.buf, nullptr);
	EXPECT_EQ(b.head, nullptr);
	EXPECT_EQ(b.buflen, 0);
	blob_buf_free(&b); // twice is fine

	ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	EXPECT_EQ(hex(b.head), "02000004");
	blob_buf_free(&b);
}

// The raw view hands a document over by exchanging two whole descriptors,
// open containers included: nothing may point into a buffer from outside.
TEST(Buffer, ExchangeDescriptors)
{
	blob_buf a{}, b{};
	ASSERT_EQ(blob_buf_init(&a, BLOBMSG_TYPE_TABLE), 0);
	ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	blobmsg_add_u8(&a, "a", 1);
	void *table = blobmsg_open_table(&a, "t");
	blobmsg_add_u8(&b, "b", 2);

	const blob_buf held = a;
	a = b;
	b = held;

	// Enough to move both storages.
	const std::string big(600, 'x');
	ASSERT_EQ(blobmsg_add_string(&b, "s", big.c_str()), 0);
	blobmsg_close_table(&b, table);
	ASSERT_EQ(blobmsg_add_string(&a, "s", big.c_str()), 0);

	Buffer expect_b, expect_a;
	blobmsg_add_u8(&expect_b.b, "a", 1);
	void *t = blobmsg_open_table(&expect_b.b, "t");
	blobmsg_add_string(&expect_b.b, "s", big.c_str());
	blobmsg_close_table(&expect_b.b, t);
	blobmsg_add_u8(&expect_a.b, "b", 2);
	blobmsg_add_string(&expect_a.b, "s", big.c_str());

	EXPECT_EQ(hex(b.head), expect_b.all());
	EXPECT_EQ(hex(a.head), expect_a.all());
	EXPECT_EQ(blob_raw_len(b.head), 4u + 12 + 8 + 612);
	blob_buf_free(&a);
	blob_buf_free(&b);
}

TEST(Buffer, GrowsGeometrically)
{
	Buffer buf;
	realloc_calls = 0;
	for (int i = 0; i < 100000; i++)
		ASSERT_EQ(blobmsg_add_u32(&buf.b, nullptr, static_cast<uint32_t>(i)), 0);
	EXPECT_EQ(blob_raw_len(buf.b.head), 4u + 100000 * 12);
	EXPECT_LE(realloc_calls, 20); // 1.2 MB from 256 bytes by doubling

	size_t rem;
	blob_attr *pos;
	uint32_t i = 0;
	bool in_order = true;
	blobmsg_for_each_attr(pos, buf.b.head, rem) in_order &= blobmsg_get_u32(pos) == i++;
	EXPECT_TRUE(in_order);
	EXPECT_EQ(i, 100000u);
}

TEST(Buffer, Memdup)
{
	Buffer buf;
	blobmsg_add_string(&buf.b, "a", "hi");
	blob_attr *copy = blob_memdup(buf.b.head);
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, buf.b.head);
	EXPECT_EQ(hex(copy), "02000010 8300000b 00016100 68690000");
	free(copy);

	// A member: its padding comes along.
	blob_attr *member = static_cast<blob_attr *>(blob_data(buf.b.head));
	copy = blob_memdup(member);
	EXPECT_EQ(hex(copy), "8300000b 00016100 68690000");
	free(copy);

	EXPECT_EQ(blob_memdup(static_cast<blob_attr *>(nullptr)), nullptr);
}

// ---------------------------------------------------------------------------
// The storage never passes 2^24 - 1 bytes. The head takes 4 of them and a
// field with the empty name 8 more, so a value of 0xfffff0 bytes ends the
// storage at 0xfffffc, the last multiple of 4 within the limit.

constexpr unsigned int largest_value = 0xfffff0;

TEST(Limit, AdditionThatFitsExactly)
{
	const std::vector<char> value(largest_value, 'v');
	Buffer buf;
	ASSERT_EQ(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", value.data(), largest_value), 0);
	EXPECT_EQ(blob_pad_len(buf.b.head), 0xfffffcu);
	EXPECT_LE(buf.b.buflen, 0xffffff);

	// Not one more member, not even an empty one.
	const bytes before = buf.used();
	void *const storage = buf.b.buf;
	const int size = buf.b.buflen;
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", nullptr, 0), 0);
	EXPECT_EQ(blobmsg_open_array(&buf.b, nullptr), nullptr);
	EXPECT_EQ(buf.b.buf, storage);
	EXPECT_EQ(buf.b.buflen, size);
	EXPECT_TRUE(buf.used() == before);
}

TEST(Limit, AdditionPastTheLimitLeavesTheBuffer)
{
	const std::vector<char> value(largest_value + 1, 'v');
	Buffer buf;
	blobmsg_add_u8(&buf.b, "a", 1);
	const int size = buf.b.buflen;
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", value.data(),
				    largest_value - 12 + 1),
		  0);
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", value.data(),
				    largest_value + 1),
		  0);
	EXPECT_EQ(buf.all(), "02000010 87000009 00016100 01000000");
	EXPECT_EQ(buf.b.buflen, size);

	// Inside a container the whole storage counts as well.
	void *t = blobmsg_open_table(&buf.b, "t");
	ASSERT_NE(t, nullptr);
	EXPECT_LT(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", value.data(),
				    largest_value - 20 + 1),
		  0);
	EXPECT_EQ(blobmsg_add_field(&buf.b, BLOBMSG_TYPE_UNSPEC, "", value.data(),
				    largest_value - 20),
		  0);
	blobmsg_close_table(&buf.b, t);
	EXPECT_EQ(blob_pad_len(buf.b.head), 0xfffffcu);
}

// ---------------------------------------------------------------------------
// Allocation failures leave a descriptor that blob_buf_free releases.

TEST(AllocFailure, Init)
{
	blob_buf b{};
	int status;
	{
		AllocLimit none(0);
		status = blob_buf_init(&b, BLOBMSG_TYPE_TABLE);
	}
	EXPECT_EQ(status, -ENOMEM);
	EXPECT_EQ(b.head, nullptr);
	EXPECT_LT(blobmsg_add_u8(&b, "a", 1), 0);
	blob_buf_free(&b);
	EXPECT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	blob_buf_free(&b);
}

TEST(AllocFailure, GrowthLeavesTheBuffer)
{
	Buffer buf;
	blobmsg_add_u8(&buf.b, "a", 1);
	const std::string big(300, 'x');
	const bytes before = buf.used();
	int added;
	void *table;
	{
		AllocLimit none(0);
		added = blobmsg_add_string(&buf.b, "s", big.c_str());
		table = blobmsg_open_table(&buf.b, big.c_str());
	}
	EXPECT_LT(added, 0);
	EXPECT_EQ(table, nullptr);
	EXPECT_TRUE(buf.used() == before);
	EXPECT_EQ(blobmsg_add_string(&buf.b, "s", big.c_str()), 0);
}

// Room made ahead: additions within it allocate nothing, and the head
// follows the storage. Past the limit, or without memory, nothing changes.
TEST(Buffer, GrowMakesRoomAhead)
{
	Buffer buf;
	blobmsg_add_u8(&buf.b, "a", 1);
	const int size = buf.b.buflen;
	ASSERT_TRUE(blob_buf_grow(&buf.b, 1000));
	EXPECT_GE(buf.b.buflen, size + 1000);
	EXPECT_EQ(buf.all(), "02000010 87000009 00016100 01000000");
	const std::string text(900, 'x');
	const int calls = realloc_calls;
	EXPECT_EQ(blobmsg_add_string(&buf.b, "s", text.c_str()), 0);
	EXPECT_EQ(realloc_calls, calls);

	const bytes before = buf.used();
	void *const storage = buf.b.buf;
	const int grown = buf.b.buflen;
	EXPECT_FALSE(blob_buf_grow(&buf.b, 0xffffff - grown + 1));
	{
		AllocLimit none(0);
		EXPECT_FALSE(blob_buf_grow(&buf.b, 0xffffff - grown));
	}
	EXPECT_FALSE(blob_buf_grow(&buf.b, -1));
	EXPECT_EQ(buf.b.buf, storage);
	EXPECT_EQ(buf.b.buflen, grown);
	EXPECT_TRUE(buf.used() == before);
}

TEST(AllocFailure, Memdup)
{
	Buffer buf;
	blob_attr *copy;
	{
		AllocLimit none(0);
		copy = blob_memdup(buf.b.head);
	}
	EXPECT_EQ(copy, nullptr);
}

// ---------------------------------------------------------------------------
// JSON

// The first member of a table made from {"v": <json>}.
struct JsonCase {
	const char *json;
	const char *expected;
};

const JsonCase json_cases[] = {
	{R"("a\u0000b")", "8300000a 00017600 61000000"}, // up to the first NUL
	{R"("")", "83000009 00017600 00000000"},
	{"0", "8500000c 00017600 00000000"},
	{"2147483647", "8500000c 00017600 7fffffff"},
	{"-2147483648", "8500000c 00017600 80000000"},
	{"2147483648", "84000010 00017600 00000000 80000000"},
	{"-2147483649", "84000010 00017600 ffffffff 7fffffff"},
	{"9223372036854775807", "84000010 00017600 7fffffff ffffffff"},
	{"0.5", "88000010 00017600 3fe00000 00000000"},
	{"1e3", "88000010 00017600 408f4000 00000000"},
	{"true", "87000009 00017600 01000000"},
	{"false", "87000009 00017600 00000000"},
	{"null", "80000008 00017600"},
	{"{}", "82000008 00017600"},
	{"[]", "81000008 00017600"},
	{R"([1, "y"])",
	 "81000020 00017600 8500000c 00000000 00000001 8300000a 00000000 79000000"},
	{R"({"b": {"c": [[]]}})",
	 "82000020 00017600 82000018 00016200 81000010 00016300 81000008 00000000"},
};

TEST(Json, Values)
{
	for (const JsonCase &c : json_cases) {
		SCOPED_TRACE(c.json);
		Buffer buf;
		ASSERT_TRUE(blobmsg_add_json_from_string(&buf.b,
							 (std::string(R"({"v": )") + c.json + "}").c_str()));
		EXPECT_EQ(buf.first(), c.expected);
		EXPECT_EQ(blob_pad_len(buf.b.head), 4 + blob_pad_len(static_cast<blob_attr *>(
								 blob_data(buf.b.head))));
	}
}

TEST(Json, MemberOrderIsJsonC)
{
	Buffer buf;
	// A repeated key keeps its first place and takes the last value.
	ASSERT_TRUE(blobmsg_add_json_from_string(&buf.b, R"({"z": 1, "a": "s", "m": [], "a": 4})"));
	EXPECT_EQ(buf.all(), "02000024 8500000c 00017a00 00000001 8500000c 00016100 00000004 "
			     "81000008 00016d00");
}

TEST(Json, RejectedDocumentsAddNothing)
{
	const char *const texts[] = {"[1]", R"("x")", "12", "null", "{", "", R"({"a": 1,)"};
	for (const char *text : texts) {
		SCOPED_TRACE(text);
		Buffer buf;
		EXPECT_FALSE(blobmsg_add_json_from_string(&buf.b, text));
		EXPECT_EQ(buf.all(), "02000004");
	}
	Buffer buf;
	EXPECT_FALSE(blobmsg_add_json_from_string(&buf.b, nullptr));
	EXPECT_FALSE(blobmsg_add_object(&buf.b, nullptr));
	json_object *array = json_tokener_parse("[1]");
	EXPECT_FALSE(blobmsg_add_object(&buf.b, array));
	json_object_put(array);
	EXPECT_EQ(buf.all(), "02000004");
}

TEST(Json, FromFile)
{
	char dir[] = "/tmp/ubox-test-XXXXXX";
	ASSERT_NE(mkdtemp(dir), nullptr);
	const std::string object = std::string(dir) + "/object.json";
	const std::string array = std::string(dir) + "/array.json";
	std::ofstream(object) << R"({"a": "hi"})";
	std::ofstream(array) << "[1]";

	Buffer buf;
	EXPECT_TRUE(blobmsg_add_json_from_file(&buf.b, object.c_str()));
	EXPECT_EQ(buf.all(), "02000010 8300000b 00016100 68690000");

	Buffer other;
	EXPECT_FALSE(blobmsg_add_json_from_file(&other.b, array.c_str()));
	EXPECT_FALSE(blobmsg_add_json_from_file(&other.b, (std::string(dir) + "/none").c_str()));
	EXPECT_FALSE(blobmsg_add_json_from_file(&other.b, dir)); // a directory
	EXPECT_FALSE(blobmsg_add_json_from_file(&other.b, nullptr));
	EXPECT_EQ(other.all(), "02000004");

	unlink(object.c_str());
	unlink(array.c_str());
	rmdir(dir);
}

// A member that cannot be added whole is taken out again, with whatever of
// it was already there; the members before it stay.
class JsonRollback : public ::testing::Test {
protected:
	void SetUp() override
	{
		doc = json_object_new_object();
		json_object_object_add(doc, "keep", json_object_new_int(1));
		json_object *inner = json_object_new_object();
		json_object_object_add(inner, "first", json_object_new_string("x"));
		json_object *list = json_object_new_array();
		for (int i = 0; i < 17; i++)
			json_object_array_add(list, json_object_new_string(mib.c_str()));
		json_object_object_add(inner, "list", list);
		json_object_object_add(doc, "big", inner);
		json_object_object_add(doc, "after", json_object_new_int(2));

		blobmsg_add_u32(&kept.b, "keep", 1);
	}
	void TearDown() override { json_object_put(doc); }

	const std::string mib = std::string(1 << 20, 'm');
	json_object *doc = nullptr; // {"keep": 1, "big": {"first": "x", "list": [17 MiB]}, "after": 2}
	Buffer kept;		    // what the buffer holds after "keep"
};

TEST_F(JsonRollback, PastTheLimit)
{
	Buffer buf;
	EXPECT_FALSE(blobmsg_add_object(&buf.b, doc));
	EXPECT_EQ(buf.all(), kept.all());

	// The buffer goes on working from there.
	EXPECT_EQ(blobmsg_add_u8(&buf.b, "z", 1), 0);
	EXPECT_EQ(blob_raw_len(buf.b.head), 4u + 16 + 12);

	Buffer element;
	EXPECT_FALSE(blobmsg_add_json_element(&element.b, "big",
					       json_object_object_get(doc, "big")));
	EXPECT_EQ(element.all(), "02000004");
}

TEST_F(JsonRollback, AllocationFailure)
{
	// Some storage to start with, so that the failure comes in the middle of
	// the nested table.
	json_object *small = json_tokener_parse(R"({"t": {"a": "x", "b": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
		11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28]}})");
	ASSERT_NE(small, nullptr);
	Buffer buf;
	blobmsg_add_u32(&buf.b, "keep", 1);
	bool added;
	{
		AllocLimit none(0);
		added = blobmsg_add_object(&buf.b, small);
	}
	EXPECT_FALSE(added);
	EXPECT_EQ(buf.all(), kept.all());
	EXPECT_TRUE(blobmsg_add_object(&buf.b, small));
	EXPECT_GT(blob_raw_len(buf.b.head), 256u);
	json_object_put(small);
}

} // namespace
