// SPDX-License-Identifier: ISC
// The modem entries with their converted numbers and roles, the modem
// lookups and the role names.

#include "support.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using test::BoardFiles;

namespace {

// Absent texts are checked by address: EXPECT_EQ on two char pointers compares the pointers, so a
// heap copy of "" fails against this one where EXPECT_STREQ would pass.
char *const shared = vostrel::empty_string();

// Runs the modem step alone over a "modems" array given as JSON. Only for
// entries that own no heap data (no strings, no "service_modes"): nothing
// releases them.
std::unique_ptr<vostrel_board> parse_alone(const std::string &modems)
{
	// The array is wrapped in a one-member document so that test::member can pick its attribute
	// out by name. The document is gone when this returns, so callers may look only at what the
	// step stored in the board.
	auto doc = test::blob_from_json(R"({"modems": )" + modems + "}");
	// make_unique value-initialises the board, so slots the step does not fill read as zero.
	auto board = std::make_unique<vostrel_board>();
	vostrel::parse_modems(board.get(), test::member(doc.get(), "modems"));
	return board;
}

// Every field at its absent value.
void expect_absent(const vostrel_modem &m)
{
	const char *strings[] = {m.id, m.vendor, m.product, m.type, m.desc};
	for (const char *s : strings)
		EXPECT_EQ(s, shared);
	// These five are given as JSON texts and converted; simcount and the flags below are read from
	// JSON integers and booleans.
	const int32_t numbers[] = {m.num, m.gps, m.stop_bits, m.baudrate,
				   m.control};
	for (int32_t n : numbers)
		EXPECT_EQ(n, 0);
	EXPECT_EQ(m.simcount, 0u);
	EXPECT_EQ(m.builtin, 0);
	EXPECT_EQ(m.primary, 0);
	EXPECT_EQ(m.gps_out, 0);
	// An absent attribute is NULL, unlike an absent text, which points to the shared empty string.
	EXPECT_EQ(m.service_modes, nullptr);
	// The role is derived rather than read: an entry without a true "builtin" is external whatever
	// the other keys and the count are.
	EXPECT_EQ(m.modem_type, VOSTREL_MODEM_EXTERNAL);
}

// Fixture for tests that go through the whole build: it writes a document to the primary file and
// reads the record back into board_. The reference from build() is to that one member, so the next
// build changes what it shows, and the heap strings behind it belong to the cache and last until
// vostrel_free.
class Modems : public BoardFiles {
protected:
	// A fresh build of a document whose "modems" member is given (no member
	// when empty); the build before is released first.
	const vostrel_board &build(const std::string &modems)
	{
		// The closing brace is left off here and added when the file is written, so that "modems"
		// can still be appended. "model", "network" and "hwinfo" are there because the record must
		// build; the NoBoardRecord test shows that leaving out "network" is enough to make it
		// fail.
		std::string doc = R"({"model": {"name": "M"}, "network": {},
			"hwinfo": {})";
		// An empty argument leaves the member out altogether, which is a different case from "[]".
		if (!modems.empty())
			doc += R"(, "modems": )" + modems;
		// A filled cache goes on answering even when the file has changed or gone, so without this
		// release the new document would not be seen.
		vostrel_free();
		test::log_lines().clear();
		// The copy still holds pointers to the strings just released; clearing it keeps an old
		// entry from passing for a new one.
		std::memset(board_.get(), 0, sizeof(vostrel_board));
		write_primary(doc + "}");
		// EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot stand
		// in a function that returns one. After a failed build the caller therefore still gets
		// board_, and its own checks report the rest.
		EXPECT_EQ(vostrel_get_struct(board_.get()), 0) << doc;
		return *board_;
	}

private:
	// Owned by the fixture object, which gtest makes anew for each test, so references from
	// build() stay valid to the end of the test body.
	std::unique_ptr<vostrel_board> board_ = std::make_unique<vostrel_board>();
};

// ---------------------------------------------------------------------------
// The modem section

TEST_F(Modems, EveryKeyFillsItsOwnField)
{
	// The five converted numbers all differ (1, 2, 8, 115200, 3), as do the five texts, so two
	// swapped fields would show. "other" has no field and must be passed over without a log line.
	const vostrel_board &b = build(R"([{
		"id": "2-1", "vendor": "Quectel", "product": "EG06",
		"type": "usb", "desc": "LTE Cat 6", "num": "1", "gps": "2",
		"stop_bits": "8", "boudrate": "115200", "control": "3",
		"simcount": 2, "builtin": true, "primary": true,
		"gps_out": true, "service_modes": {"4G": ["lte"], "3G": []},
		"other": "ignored"}])");
	ASSERT_EQ(b.modem_count, 1);
	const vostrel_modem &m = b.modems[0];
	EXPECT_STREQ(m.id, "2-1");
	EXPECT_STREQ(m.vendor, "Quectel");
	EXPECT_STREQ(m.product, "EG06");
	EXPECT_STREQ(m.type, "usb");
	EXPECT_STREQ(m.desc, "LTE Cat 6");
	EXPECT_EQ(m.num, 1);
	EXPECT_EQ(m.gps, 2);
	EXPECT_EQ(m.stop_bits, 8);
	// The field is filled from the key "boudrate"; the spelling "baudrate" fills nothing, as a row
	// of the next test shows.
	EXPECT_EQ(m.baudrate, 115200);
	EXPECT_EQ(m.control, 3);
	EXPECT_EQ(m.simcount, 2u);
	EXPECT_EQ(m.builtin, 1);
	EXPECT_EQ(m.primary, 1);
	EXPECT_EQ(m.gps_out, 1);
	// Internal in spite of "primary": true, because the entry is the only one, and the primary
	// flag counts only among several.
	EXPECT_EQ(m.modem_type, VOSTREL_MODEM_INTERNAL);

	// The whole attribute, header and name included.
	ASSERT_NE(m.service_modes, nullptr);
	// The extended bit marks an attribute that carries a blobmsg header with a name; blobmsg_name
	// below relies on that header.
	EXPECT_TRUE(blob_is_extended(m.service_modes));
	EXPECT_EQ(blobmsg_type(m.service_modes), BLOBMSG_TYPE_TABLE);
	EXPECT_STREQ(blobmsg_name(m.service_modes), "service_modes");
	const blob_attr *lte = test::member(m.service_modes, "4G");
	ASSERT_NE(lte, nullptr);
	EXPECT_EQ(blobmsg_type(lte), BLOBMSG_TYPE_ARRAY);
	// "3G" is an empty array, so presence is all there is to check.
	EXPECT_NE(test::member(m.service_modes, "3G"), nullptr);

	EXPECT_TRUE(test::log_lines().empty());
}

// A key of another JSON type, a misspelt key and an element that is not an
// object all leave the absent values; the element still takes a slot.
TEST_F(Modems, MistypedKeysAndElementsAreAbsent)
{
	// Types are crossed in both directions: the text-fed numbers come as JSON numbers, simcount
	// comes as a text, the flags as numbers or texts, and "service_modes" as an array instead of
	// an object. Nothing is converted between types, so "builtin": 1 is not true and "simcount":
	// "2" is not 2.
	const char *elements[] = {
		R"({})",
		R"({"num": 2, "gps": 1, "stop_bits": 1, "boudrate": 115200,
		    "control": true})",
		R"({"simcount": "2", "builtin": 1, "primary": "true",
		    "gps_out": 1})",
		R"({"service_modes": [], "id": 1, "vendor": [], "product": {},
		    "type": null, "desc": 1.5})",
		R"({"baudrate": "115200", "Boudrate": "9600", "boudrate ": "1",
		    "ID": "x", "Num": "3"})",
		// Present empty texts are the shared empty string, not copies
		// that free_string could never release.
		R"({"id": "", "vendor": "", "product": "", "type": "",
		    "desc": ""})",
		R"("modem")",
		R"(7)",
		R"(null)",
		R"([{"id": "x", "builtin": true}])",
	};
	for (const char *element : elements) {
		SCOPED_TRACE(element);
		const vostrel_board &b = build(std::string("[") + element + "]");
		ASSERT_EQ(b.modem_count, 1);
		// The one-element array also fixes the role: even the last row, whose inner object has
		// "builtin": true, stays external because that object sits inside a nested array and is
		// not itself an entry.
		expect_absent(b.modems[0]);
	}
}

TEST_F(Modems, SimcountAndServiceModes)
{
	// Three readings of simcount: an integer is stored, -1 included, while 2.0 is a JSON double
	// and so counts as absent.
	const vostrel_board &b = build(R"([
		{"simcount": 2, "service_modes": {}},
		{"simcount": -1},
		{"simcount": 2.0}])");
	ASSERT_EQ(b.modem_count, 3);
	EXPECT_EQ(b.modems[0].simcount, 2u);
	ASSERT_NE(b.modems[0].service_modes, nullptr);
	// The data length leaves out the header and the name, so an empty object gives 0 here although
	// the attribute itself is stored and not NULL.
	EXPECT_EQ(blobmsg_data_len(b.modems[0].service_modes), 0u);
	EXPECT_STREQ(blobmsg_name(b.modems[0].service_modes), "service_modes");
	// The field is unsigned 32-bit and the integer is stored bit for bit, so -1 reads back as
	// 4294967295.
	EXPECT_EQ(b.modems[1].simcount, 0xffffffffu);
	EXPECT_EQ(b.modems[1].service_modes, nullptr);
	EXPECT_EQ(b.modems[2].simcount, 0u);
}

// The five numbers given as texts read like atoi, but saturate where atoi
// would be undefined.
TEST(ModemNumbers, TextsReadLikeAtoiAndSaturate)
{
	const struct {
		const char *json;
		int32_t value;
	} cases[] = {
		{R"("2")", 2},
		{R"(" 7x")", 7},
		{R"("x7")", 0},
		{R"("")", 0},
		{R"(" \t\n\r\f\u000b42")", 42},
		{R"("-12")", -12},
		{R"("+5")", 5},
		{R"("+-5")", 0},
		{R"("- 5")", 0},
		{R"("-")", 0},
		{R"("007")", 7},
		{R"("1.9")", 1},
		{R"("2147483647")", INT32_MAX},
		{R"("2147483648")", INT32_MAX},
		{R"("-2147483648")", INT32_MIN},
		{R"("-2147483649")", INT32_MIN},
		{R"("99999999999999999999999999")", INT32_MAX},
		{R"("-99999999999999999999999999")", INT32_MIN},
		{R"("00000000000000000000000000012")", 12},
		{R"(" 4294967298")", INT32_MAX},
	};
	const struct {
		const char *key;
		// A pointer to member lets one loop check the same texts against each of the five fields.
		int32_t vostrel_modem::*field;
	} keys[] = {
		{"num", &vostrel_modem::num},
		{"gps", &vostrel_modem::gps},
		{"stop_bits", &vostrel_modem::stop_bits},
		{"boudrate", &vostrel_modem::baudrate},
		{"control", &vostrel_modem::control},
	};
	for (const auto &k : keys) {
		for (const auto &c : cases) {
			SCOPED_TRACE(std::string(k.key) + ": " + c.json);
			// The json text brings its own quotes, so key "num" with the first case gives [{"num":
			// "2"}]. An entry with just a number key owns no heap data, as parse_alone requires.
			auto b = parse_alone(std::string(R"([{")") + k.key +
					     "\": " + c.json + "}]");
			ASSERT_EQ(b->modem_count, 1);
			// Member access binds tighter than .*, so this reads the field that k.field names in
			// the first entry.
			EXPECT_EQ(b->modems[0].*k.field, c.value);
		}
	}
}

// A false or missing "builtin" makes an entry external. A builtin entry is internal when it is the
// only one stored; among several it is primary or secondary by its "primary" flag.
TEST(ModemRoles, DependOnTheFlagsAndTheCount)
{
	const auto E = VOSTREL_MODEM_EXTERNAL, I = VOSTREL_MODEM_INTERNAL,
		   S = VOSTREL_MODEM_SECONDARY, P = VOSTREL_MODEM_PRIMARY;
	// Elements that are not objects count too: in ["modem", {"builtin": true}] the second entry is
	// one of two and so secondary, not internal. Two flagged entries are both primary. In the last
	// row the array has five elements and four slots, so the flagged fifth gets no role and the
	// first is still secondary.
	const struct {
		const char *modems;
		std::vector<vostrel_modem_type> roles;
	} cases[] = {
		{R"([{"builtin": true}])", {I}},
		{R"([{"builtin": true, "primary": true}])", {I}},
		{R"([{"builtin": true, "primary": false}])", {I}},
		{R"([{}])", {E}},
		{R"([{"builtin": false, "primary": true}])", {E}},
		{R"([{"builtin": true, "primary": false},
		     {"builtin": true, "primary": true}])", {S, P}},
		{R"([{"builtin": true}, {"builtin": false}])", {S, E}},
		{R"([{"builtin": false}, {"builtin": true}])", {E, S}},
		{R"(["modem", {"builtin": true}])", {E, S}},
		{R"([{"builtin": true, "primary": true},
		     {"builtin": true, "primary": true}])", {P, P}},
		{R"([{"builtin": true}, {}, {}, {},
		     {"builtin": true, "primary": true}])", {S, E, E, E}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.modems);
		auto b = parse_alone(c.modems);
		// The length of the role list doubles as the expected count, so it must list stored
		// entries and not elements given.
		ASSERT_EQ(b->modem_count, static_cast<int32_t>(c.roles.size()));
		for (size_t i = 0; i < c.roles.size(); i++)
			EXPECT_EQ(b->modems[i].modem_type, c.roles[i]) << i;
	}
}

TEST_F(Modems, NoModemsArray)
{
	// The cases are no member at all, an object, an empty array and a text. The object is not
	// walked although its member looks like an entry. "modems" is optional, so build() expects
	// success for each of them.
	const char *modems[] = {"", R"({"m": {"id": "x"}})", "[]", R"("m")"};
	for (const char *m : modems) {
		SCOPED_TRACE(m);
		EXPECT_EQ(build(m).modem_count, 0);
		EXPECT_TRUE(test::log_lines().empty());
	}
}

TEST_F(Modems, CapacityOfModems)
{
	// There are four slots. Eight elements log one line just as five do, so the message comes once
	// for a build and not once for each dropped element.
	const struct {
		int elements;
		int32_t stored;
		int lines;
	} cases[] = {{4, 4, 0}, {5, 4, 1}, {8, 4, 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.elements);
		std::string modems = "[";
		// Element 0 becomes {"id": "m0", "service_modes": {"a": 1}}; the ids carry the position,
		// which shows below that the first four are kept, in order.
		for (int i = 0; i < c.elements; i++)
			modems += (i ? ", " : "") +
				  std::string(R"({"id": "m)") +
				  std::to_string(i) +
				  R"(", "service_modes": {"a": 1}})";
		const vostrel_board &b = build(modems + "]");
		ASSERT_EQ(b.modem_count, c.stored);
		for (int32_t i = 0; i < c.stored; i++) {
			// With a std::string on one side EXPECT_EQ compares the text, unlike the pointer
			// comparisons with shared.
			EXPECT_EQ(b.modems[i].id, "m" + std::to_string(i));
			EXPECT_NE(b.modems[i].service_modes, nullptr);
		}
		EXPECT_EQ(test::log_count("Too many modems for vostrel!, omitting..."),
			  c.lines);
		// The total equals the count of the expected message, so nothing else was logged.
		EXPECT_EQ(test::log_lines().size(), static_cast<size_t>(c.lines));
	}
}

TEST_F(Modems, ReleaseEmptiesEveryModem)
{
	build(R"([{"id": "a", "vendor": "v", "service_modes": {"x": 1}},
		  {"id": "b"}])");
	// Only the cache is emptied; board_ keeps its old pointers, which must not be followed from
	// here on.
	vostrel_free();
	const vostrel_board &c = g_board_cache;
	EXPECT_EQ(c.modem_count, 0);
	EXPECT_EQ(c.modems[0].id, nullptr);
	EXPECT_EQ(c.modems[0].vendor, nullptr);
	// Never given, so it holds the shared string, which is not heap memory: release leaves the
	// pointer as it is, while owned texts are freed and set to NULL.
	EXPECT_EQ(c.modems[0].product, shared);
	EXPECT_EQ(c.modems[0].service_modes, nullptr);
	EXPECT_EQ(c.modems[1].id, nullptr);
	EXPECT_EQ(c.modems[1].service_modes, nullptr);
}

// ---------------------------------------------------------------------------
// Lookups

class Lookups : public Modems {
protected:
	// The index in the cache of a modem entry copied out by a lookup, -1
	// when it is no byte copy of any.
	static int cache_index(const vostrel_modem &m)
	{
		// The comparison covers pointers and padding as well as values, so an entry rebuilt field
		// by field with fresh strings would not match. Among byte-identical entries the lowest
		// index is returned.
		for (int i = 0; i < g_board_cache.modem_count; i++)
			if (std::memcmp(&m, &g_board_cache.modems[i], sizeof m) == 0)
				return i;
		return -1;
	}

	// A modem entry filled with one byte pattern, to see that it is left
	// alone.
	struct patterned {
		vostrel_modem m;
		// The pointers in the filled entry are meaningless, so it may be compared but its texts
		// must not be read.
		patterned() { std::memset(&m, 0xa5, sizeof m); }
		bool untouched() const
		{
			// Filled with the same memset rather than initialised, so that padding bytes match
			// too.
			vostrel_modem fill;
			std::memset(&fill, 0xa5, sizeof fill);
			return std::memcmp(&m, &fill, sizeof m) == 0;
		}
	};
};

TEST_F(Lookups, DefaultModem)
{
	// A single entry is the default whatever its role, external included. Among several it is the
	// first with the primary role: in the fifth row that is index 2, after an external and a
	// secondary one. Two external entries flagged "primary" do not have that role, so the answer
	// is 1.
	const struct {
		const char *modems;
		int status;
		int index;
	} cases[] = {
		{R"([{"builtin": false}])", 0, 0},
		{R"([{"builtin": true}])", 0, 0},
		{R"([{"builtin": true}, {"builtin": true}])", 1, -1},
		{R"([{"builtin": true, "primary": true},
		     {"builtin": true, "primary": true}])", 0, 0},
		{R"([{}, {"builtin": true},
		     {"builtin": true, "primary": true}])", 0, 2},
		{R"([{"primary": true}, {"primary": true}])", 1, -1},
		{"[]", 1, -1},
		{"", 1, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.modems);
		// The returned copy is not needed: the lookups and cache_index work on the cache, which
		// the build has just filled.
		build(c.modems);
		patterned out;
		// ASSERT, because which check follows depends on the status being the expected one.
		ASSERT_EQ(vostrel_get_default_modem(&out.m), c.status);
		if (c.status == 0)
			EXPECT_EQ(cache_index(out.m), c.index);
		else
			EXPECT_TRUE(out.untouched());
	}
}

TEST_F(Lookups, ModemById)
{
	// Entries 3 and 4 both end up with the shared empty id, the last because 5 is not a text. A
	// search for "" stops at 3, the first of them, and a search for "5" finds nothing.
	build(R"([{"id": "mdm0", "vendor": "first"}, {"id": "Mdm1"},
		  {"id": "mdm0", "vendor": "second"}, {"vendor": "no id"},
		  {"id": 5}])");
	// The whole id must match byte for byte: another case, a prefix ("mdm") and a longer text
	// ("mdm00") all miss.
	const struct {
		const char *id;
		int status;
		int index;
	} cases[] = {
		{"mdm0", 0, 0}, // the first of two equal ids
		{"Mdm1", 0, 1},
		{"MDM0", 1, -1},
		{"mdm1", 1, -1},
		{"mdm", 1, -1},
		{"mdm00", 1, -1},
		{"", 0, 3}, // the first entry without a usable id
		{"5", 1, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.id);
		patterned out;
		ASSERT_EQ(vostrel_get_modem_by_id(c.id, &out.m), c.status);
		if (c.status == 0)
			EXPECT_EQ(cache_index(out.m), c.index);
		else
			EXPECT_TRUE(out.untouched());
	}
}

TEST_F(Lookups, ModemByNum)
{
	// Entry 1 gives 3 as a JSON number, which reads as 0, so looking up 3 passes over it and finds
	// entry 2. The last text is below the 32-bit range and is stored as INT32_MIN, under which it
	// can then be found.
	build(R"([{"id": "a", "num": "2"}, {"id": "b", "num": 3},
		  {"id": "c", "num": "3"}, {"id": "d", "num": " -9999999999"}])");
	const struct {
		int num;
		int status;
		int index;
	} cases[] = {
		{2, 0, 0},
		{3, 0, 2},
		{0, 0, 1}, // "num" as a JSON number reads as 0
		{INT32_MIN, 0, 3},
		{INT32_MAX, 1, -1},
		{4, 1, -1},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.num);
		patterned out;
		ASSERT_EQ(vostrel_get_modem_by_num(c.num, &out.m), c.status);
		if (c.status == 0)
			EXPECT_EQ(cache_index(out.m), c.index);
		else
			EXPECT_TRUE(out.untouched());
	}
}

// The entry handed out is a byte copy of the cached one, pointers and all;
// the first lookup builds the cache, and later ones use it.
TEST_F(Lookups, ReturnedEntrySharesTheCachePointers)
{
	// The file is written without a build, so that the lookup below is what fills the cache.
	write_primary(R"({"model": {"name": "M"}, "network": {}, "hwinfo": {},
		"modems": [{"id": "a", "vendor": "v", "num": "4",
			    "service_modes": {"4G": 1}}]})");
	vostrel_modem m;
	ASSERT_EQ(vostrel_get_modem_by_id("a", &m), 0);
	// A set model_name is the sign that the cache holds a record; the failing cases below expect
	// it to be NULL.
	EXPECT_TRUE(is_string_defined(g_board_cache.model_name));
	const vostrel_modem &cached = g_board_cache.modems[0];
	// Same addresses, so the caller does not own these strings: they must not be freed through m,
	// and they last only until the cache is released.
	EXPECT_EQ(m.id, cached.id);
	EXPECT_EQ(m.vendor, cached.vendor);
	EXPECT_EQ(m.product, shared);
	EXPECT_EQ(m.service_modes, cached.service_modes);
	EXPECT_EQ(std::memcmp(&m, &cached, sizeof m), 0);

	// With the file gone, a lookup that read it again would answer 3, so success below proves that
	// the cache was used.
	ASSERT_EQ(unlink(primary().c_str()), 0);
	vostrel_modem again;
	// Found without any flag set, since the entry is the only one.
	ASSERT_EQ(vostrel_get_default_modem(&again), 0);
	EXPECT_EQ(again.id, cached.id);
	ASSERT_EQ(vostrel_get_modem_by_num(4, &again), 0);
	EXPECT_EQ(again.service_modes, cached.service_modes);
	EXPECT_TRUE(test::log_lines().empty());
}

TEST_F(Lookups, NoBoardRecord)
{
	// The second document has a usable modem but no "network", and that alone keeps the record
	// from being built.
	const char *docs[] = {
		nullptr, // no file at all
		R"({"model": {"name": "M"}, "hwinfo": {},
		    "modems": [{"id": "a", "num": "1"}]})",
	};
	for (const char *doc : docs) {
		SCOPED_TRACE(doc ? doc : "no file");
		if (doc)
			write_primary(doc);
		test::log_lines().clear();
		patterned out;
		// 3 says that there is no record to search, as opposed to 1, which says that the search
		// found nothing.
		EXPECT_EQ(vostrel_get_default_modem(&out.m), 3);
		EXPECT_EQ(vostrel_get_modem_by_id("a", &out.m), 3);
		EXPECT_EQ(vostrel_get_modem_by_num(1, &out.m), 3);
		EXPECT_TRUE(out.untouched());
		// One line for each of the three calls: a failed build is not remembered, and the next
		// lookup tries again.
		EXPECT_EQ(test::log_count("vostrel_get error"), 3);
		EXPECT_EQ(g_board_cache.model_name, nullptr);
	}
}

// NULL arguments answer 1 before anything is read or written.
TEST_F(Lookups, NullArguments)
{
	// Without a file, a call that went on to build the record would answer 3 and log; with a file,
	// it would fill the cache. The checks at the end of the loop catch both. The order matters,
	// because a file once written stays for later passes.
	for (bool with_file : {false, true}) {
		SCOPED_TRACE(with_file);
		if (with_file)
			write_primary(R"({"model": {"name": "M"}, "network": {},
				"hwinfo": {}, "modems": [{"id": "a"}]})");
		patterned out;
		EXPECT_EQ(vostrel_get_modem_by_id(nullptr, &out.m), 1);
		EXPECT_TRUE(out.untouched());
		EXPECT_EQ(vostrel_get_default_modem(nullptr), 1);
		EXPECT_EQ(vostrel_get_modem_by_id("a", nullptr), 1);
		EXPECT_EQ(vostrel_get_modem_by_num(0, nullptr), 1);
		EXPECT_EQ(g_board_cache.model_name, nullptr);
		EXPECT_TRUE(test::log_lines().empty());
	}
}

// An id that could not be copied (NULL) matches no id, not even "".
TEST_F(Lookups, NullIdMatchesNothing)
{
	build(R"([{"id": "a"}, {"vendor": "b"}])");
	// Kept so that it can be put back: the cache owns this string and frees it through this field.
	char *const id = g_board_cache.modems[0].id;
	g_board_cache.modems[0].id = nullptr;
	vostrel_modem m;
	EXPECT_EQ(vostrel_get_modem_by_id("a", &m), 1);
	// Entry 0 now has a NULL id and is skipped; entry 1 has the shared empty id and matches.
	EXPECT_EQ(vostrel_get_modem_by_id("", &m), 0);
	EXPECT_STREQ(m.vendor, "b");
	// Without this the release would see NULL and the copy of "a" would leak.
	g_board_cache.modems[0].id = id;
}

TEST(ModemTypeNames, EveryValue)
{
	// The function takes an int, so values outside the enum can reach it; those next to the range
	// and at the ends of int must give a text and not index past a table.
	const struct {
		int type;
		const char *text;
	} cases[] = {
		{VOSTREL_MODEM_PRIMARY, "primary modem"},
		{VOSTREL_MODEM_SECONDARY, "secondary modem"},
		{VOSTREL_MODEM_INTERNAL, "internal modem"},
		{VOSTREL_MODEM_EXTERNAL, "external modem"},
		{4, "unknown"},
		{-1, "unknown"},
		{INT_MAX, "unknown"},
		{INT_MIN, "unknown"},
	};
	for (const auto &c : cases)
		EXPECT_STREQ(vostrel_modem_type_itoa(c.type), c.text) << c.type;
	// No record is needed for the names.
	EXPECT_EQ(g_board_cache.model_name, nullptr);
}

} // namespace
