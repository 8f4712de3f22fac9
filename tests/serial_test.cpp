// SPDX-License-Identifier: ISC
// The serial vocabulary, its defaults, and the serial section parser, fed
// with blobs made from JSON and with blobs a careless or hostile caller could
// hand in, built byte by byte.

#include "support.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using test::BoardFiles;

namespace {

// The capacity test counts this exact text in the log and also compares the total number of log
// lines, so a changed wording or an extra message fails it.
const char too_many[] = "Too many serial devices for vostrel! omitting...";

// The built-in vocabulary, as the record must hold it.
const std::vector<uint32_t> all_bauds = {
	300,	 600,	  1200,	   1800,    2400,    4800,    9600,    19200,
	38400,	 57600,	  115200,  230400,  460800,  500000,  576000,  921600,
	1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
// Held as int rather than a narrower type so that print_list writes digits; a character-sized
// value would print as a character.
const std::vector<int> all_data_bits = {5, 6, 7, 8};
const std::vector<int> all_stop_bits = {1, 2};
// The order of these lists matters, because expect_vocabulary compares them with the record index
// by index. Each name must be shorter than VOSTREL_SERIAL_MODE_NAME_LEN, since it is copied into a
// buffer of that size without a check.
const std::vector<std::string> all_parity_types = {"even", "odd", "mark",
						   "space", "none"};
const std::vector<std::string> all_flow_control = {"rts/cts", "xon/xoff",
						   "none"};
const std::vector<std::string> all_duplex = {"half", "full", "none"};

// The entries of a record whose flag is set, kind by kind.
struct enabled {
	// The case tables below fill these members by position. Swapping data_bits and stop_bits would
	// still compile, as both are vectors of int, and would silently change what the cases expect.
	std::vector<uint32_t> bauds;
	std::vector<int> data_bits;
	std::vector<int> stop_bits;
	std::vector<std::string> parity_types;
	std::vector<std::string> flow_control;
	std::vector<std::string> duplex;

	// The tuple holds references, so comparing copies no vector, but the result must not outlive
	// the object. Vectors compare element by element, so order counts as well as content.
	auto tied() const
	{
		return std::tie(bauds, data_bits, stop_bits, parity_types,
				flow_control, duplex);
	}
	bool operator==(const enabled &o) const { return tied() == o.tied(); }
};

template <typename T>
void print_list(std::ostream &os, const char *kind, const std::vector<T> &v)
{
	os << kind << " {";
	for (const auto &x : v)
		os << " " << x;
	os << " } ";
}

// EXPECT_EQ finds this operator when a comparison fails and prints the lists by kind instead of
// raw bytes.
std::ostream &operator<<(std::ostream &os, const enabled &e)
{
	print_list(os, "bauds", e.bauds);
	print_list(os, "data_bits", e.data_bits);
	print_list(os, "stop_bits", e.stop_bits);
	print_list(os, "parity_types", e.parity_types);
	print_list(os, "flow_control", e.flow_control);
	// print_list returns void, so the comma operator is what makes the expression yield the
	// stream.
	return print_list(os, "duplex", e.duplex), os;
}

const enabled nothing{};
// This copies the lists above, so it has to stay below them: within one source file such objects
// are initialised from top to bottom.
const enabled everything{all_bauds,	   all_data_bits,    all_stop_bits,
			 all_parity_types, all_flow_control, all_duplex};

// Taking the array by reference lets the compiler deduce N, so the record's whole table is walked,
// and an enabled entry beyond the expected vocabulary would show up too.
template <typename Entry, size_t N, typename Out, typename Get>
void collect(const Entry (&entries)[N], std::vector<Out> &out, Get get)
{
	for (const auto &e : entries) {
		// The check is not fatal: a flag of, say, 0x5a left over from the fill pattern is reported
		// and then still counts as enabled.
		EXPECT_LE(e.enabled, 1) << "a flag holds 0 or 1";
		if (e.enabled)
			out.push_back(get(e));
	}
}

// The result follows the record's table order, not the order of the input list: data_bits given as
// "8", "5" comes back as {5, 8}, and the expected values have to be written that way.
enabled enabled_in(const vostrel_serial &r)
{
	enabled e;
	collect(r.bauds, e.bauds, [](const auto &x) { return x.rate; });
	collect(r.data_bits, e.data_bits, [](const auto &x) { return int(x.value); });
	collect(r.stop_bits, e.stop_bits, [](const auto &x) { return int(x.value); });
	const auto name = [](const auto &x) { return std::string(x.name); };
	collect(r.parity_types, e.parity_types, name);
	collect(r.flow_control, e.flow_control, name);
	collect(r.duplex, e.duplex, name);
	return e;
}

// The rates, values and names are the built-in ones, in order, each name
// followed by zero bytes; every flag is `flag`.
void expect_vocabulary(const vostrel_serial &r, uint8_t flag)
{
	// The expected list sets the number of rounds, so the record's table must have at least as
	// many entries as the list.
	for (size_t i = 0; i < all_bauds.size(); i++) {
		EXPECT_EQ(r.bauds[i].rate, all_bauds[i]) << i;
		EXPECT_EQ(r.bauds[i].enabled, flag);
	}
	// The table arrives as a pointer and its length is lost; that lets one lambda serve tables of
	// different sizes, with values giving the bound.
	const auto bits = [&](const vostrel_serial_bits *b,
			      const std::vector<int> &values) {
		for (size_t i = 0; i < values.size(); i++) {
			EXPECT_EQ(b[i].value, values[i]) << i;
			EXPECT_EQ(b[i].enabled, flag);
		}
	};
	bits(r.data_bits, all_data_bits);
	bits(r.stop_bits, all_stop_bits);
	const auto names = [&](const vostrel_serial_mode *m,
			       const std::vector<std::string> &values) {
		for (size_t i = 0; i < values.size(); i++) {
			// The name is compared over its full width against a zeroed buffer. As the callers
			// fill the record with a pattern first, bytes left behind the name's end make the
			// comparison fail.
			char padded[VOSTREL_SERIAL_MODE_NAME_LEN] = {};
			std::memcpy(padded, values[i].c_str(), values[i].size());
			EXPECT_EQ(std::memcmp(m[i].name, padded, sizeof padded), 0)
				<< values[i];
			EXPECT_EQ(m[i].enabled, flag);
		}
	};
	names(r.parity_types, all_parity_types);
	names(r.flow_control, all_flow_control);
	names(r.duplex, all_duplex);
}

// A 64-byte text field holds exactly `text` and zero bytes after it.
void expect_text(const char (&field)[VOSTREL_SERIAL_TEXT_LEN],
		 const std::string &text)
{
	char padded[VOSTREL_SERIAL_TEXT_LEN] = {};
	// The text must leave room for at least one zero byte, so 63 characters is the limit. A failed
	// ASSERT leaves only this helper; the calling test goes on.
	ASSERT_LT(text.size(), sizeof padded);
	std::memcpy(padded, text.c_str(), text.size());
	// The comparison covers the whole field, so remains of a longer earlier text are caught as
	// well. strnlen keeps the message within the field even when it has no NUL.
	EXPECT_EQ(std::memcmp(field, padded, sizeof padded), 0)
		<< "expected \"" << text << "\", got \""
		<< std::string(field, strnlen(field, sizeof padded)) << "\"";
}

// ---------------------------------------------------------------------------
// Defaults

TEST(SerialDefaults, DisabledOverwritesEverything)
{
	vostrel_serial r;
	// The pattern is neither 0 nor 1 nor a text terminator, so a flag or text byte that the
	// function fails to write cannot pass for a correct default.
	std::memset(&r, 0xa5, sizeof r);
	vostrel::serial_set_defaults(&r, false);
	expect_vocabulary(r, 0);
	expect_text(r.device, "");
	expect_text(r.path, "");
}

TEST(SerialDefaults, UsbDefaultEnablesEverything)
{
	vostrel_serial r;
	std::memset(&r, 0xa5, sizeof r);
	vostrel::serial_set_defaults(&r, true);
	expect_vocabulary(r, 1);
	expect_text(r.device, "/dev/usb_serial_");
	expect_text(r.path, "");
}

// ---------------------------------------------------------------------------
// vostrel_parse_serial over blobs made from JSON

constexpr unsigned char fill = 0x5a;

// One record more than VOSTREL_MAX_SERIAL: even when the parser fills its full capacity, a guard
// record remains in which a write past the end shows.
struct serial_run {
	std::array<vostrel_serial, VOSTREL_MAX_SERIAL + 1> records;
	// Starts at -1 so that a run that never reached the parser cannot be taken for one that
	// returned 0.
	int count = -1;

	// Records from index i on hold the caller's bytes still.
	bool untouched_from(size_t i) const
	{
		// Raw bytes are compared rather than fields, so a write into padding is noticed too. i
		// must be a valid index; the tests pass the count they expect, not the one returned, so a
		// wrong result cannot lead out of the array.
		const auto *b = reinterpret_cast<const unsigned char *>(&records[i]);
		const size_t n = (records.size() - i) * sizeof(vostrel_serial);
		for (size_t k = 0; k < n; k++)
			if (b[k] != fill)
				return false;
		return true;
	}
};

vostrel_hwinfo flags(bool usb)
{
	vostrel_hwinfo h;
	std::memset(&h, 0, sizeof h);
	h.usb = usb;
	return h;
}

serial_run run_on(blob_attr *serial, bool usb,
		  int capacity = VOSTREL_MAX_SERIAL)
{
	// The array starts uninitialised and gets its pattern here, before each call. A capacity above
	// VOSTREL_MAX_SERIAL would use up the guard record.
	serial_run run;
	std::memset(run.records.data(), fill, sizeof run.records);
	const vostrel_hwinfo h = flags(usb);
	run.count = vostrel_parse_serial(run.records.data(), capacity, serial, &h);
	return run;
}

// `serial` is the JSON value of "serial"; empty for no attribute at all.
serial_run run_json(const std::string &serial, bool usb,
		    int capacity = VOSTREL_MAX_SERIAL)
{
	// A null attribute and an empty JSON array are separate cases: "" stands for the first, "[]"
	// for the second.
	if (serial.empty())
		return run_on(nullptr, usb, capacity);
	// The value is pasted in unquoted, so it must be valid JSON by itself. doc owns the blob and
	// stays alive until run_on has returned its records by value.
	auto doc = test::blob_from_json(R"({"serial": )" + serial + "}");
	return run_on(test::member(doc.get(), "serial"), usb, capacity);
}

// The record made from one element given as JSON.
vostrel_serial one(const std::string &element)
{
	// usb is false, so record 0 belongs to the element and not to the USB device. If the parser
	// takes no record, the one returned still holds the fill bytes and the caller's checks fail as
	// well.
	serial_run run = run_json("[" + element + "]", false);
	EXPECT_EQ(run.count, 1) << element;
	EXPECT_TRUE(run.untouched_from(1)) << element;
	return run.records[0];
}

// n elements, element i with the path "p<i>".
std::string elements(int n)
{
	// elements(2) gives [{"path": "p0"}, {"path": "p1"}] and elements(0) gives []. The number in
	// the path lets a test tell which element landed in which record.
	std::string json = "[";
	for (int i = 0; i < n; i++)
		json += (i ? ", " : "") + std::string(R"({"path": "p)") +
			std::to_string(i) + "\"}";
	return json + "]";
}

// Tests that look at the log use this fixture. The others go under SerialElements, because
// GoogleTest does not allow TEST and TEST_F in one suite.
class Serial : public BoardFiles {};

TEST_F(Serial, CountFollowsUsbElementsAndCapacity)
{
	// The expected count is the smaller of capacity and usb plus elements, and one line is logged
	// when the sum is larger. With usb, 3 elements and capacity 3 the sum is 4, so p0 and p1 are
	// kept, p2 is dropped and one line appears. Six elements for three records also log just once.
	const struct {
		bool usb;
		int elements; // -1: no "serial" attribute
		int capacity;
		int count;
		int logged;
	} cases[] = {
		{false, -1, 3, 0, 0}, {true, -1, 3, 1, 0}, {false, 0, 3, 0, 0},
		{true, 0, 3, 1, 0},   {true, 2, 3, 3, 0},  {true, 3, 3, 3, 1},
		{false, 3, 3, 3, 0},  {false, 4, 3, 3, 1}, {false, 6, 3, 3, 1},
		{true, 1, 1, 1, 1},   {false, 1, 1, 1, 0}, {false, 2, 2, 2, 0},
	};
	for (const auto &c : cases) {
		// Captured lines pile up across the cases of one test, so each case starts from an empty
		// log.
		test::log_lines().clear();
		const serial_run run = run_json(
			c.elements < 0 ? "" : elements(c.elements), c.usb,
			c.capacity);
		const std::string what = "usb " + std::to_string(c.usb) +
					 ", elements " +
					 std::to_string(c.elements) +
					 ", capacity " +
					 std::to_string(c.capacity);
		EXPECT_EQ(run.count, c.count) << what;
		EXPECT_EQ(test::log_count(too_many), c.logged) << what;
		EXPECT_EQ(test::log_lines().size(), size_t(c.logged)) << what;
		EXPECT_TRUE(run.untouched_from(size_t(c.count))) << what;

		if (c.usb && c.count > 0) {
			EXPECT_EQ(enabled_in(run.records[0]), everything) << what;
			expect_text(run.records[0].device, "/dev/usb_serial_");
			expect_text(run.records[0].path, "");
		}
		// The elements follow the USB device, in array order.
		for (int i = c.usb; i < run.count; i++) {
			EXPECT_EQ(enabled_in(run.records[i]), nothing) << what;
			expect_text(run.records[i].path,
				    "p" + std::to_string(i - c.usb));
		}
	}
}

TEST_F(Serial, NoUsableArgumentsWriteNothing)
{
	// The element is sound and usb is set, so a count of 0 can come only from the argument being
	// tested.
	auto doc = test::blob_from_json(R"({"serial": [{"path": "/a"}]})");
	blob_attr *serial = test::member(doc.get(), "serial");
	const vostrel_hwinfo usb = flags(true);

	EXPECT_EQ(vostrel_parse_serial(nullptr, 3, serial, &usb), 0);

	for (int capacity : {0, -1}) {
		serial_run run = run_on(serial, true, capacity);
		EXPECT_EQ(run.count, 0) << capacity;
		EXPECT_TRUE(run.untouched_from(0)) << capacity;
	}

	serial_run run;
	std::memset(run.records.data(), fill, sizeof run.records);
	EXPECT_EQ(vostrel_parse_serial(run.records.data(), 3, serial, nullptr), 0);
	EXPECT_TRUE(run.untouched_from(0));
	// A capacity of 0 or below is therefore refused silently, without the message about omitted
	// devices, although there were devices to store.
	EXPECT_TRUE(test::log_lines().empty());
}

TEST(SerialElements, ElementsWithoutKeysTakeAnAllDisabledRecord)
{
	// Either the element is no table at all, or its keys do not match exactly; "Bauds" shows that
	// the case of a key counts.
	const char *cases[] = {
		"{}", R"("ttyS0")", "5", "true", "null", R"(["bauds", "9600"])",
		R"({"speed": ["9600"], "Bauds": ["9600"]})",
	};
	for (const char *element : cases) {
		const vostrel_serial r = one(element);
		EXPECT_EQ(enabled_in(r), nothing) << element;
		expect_vocabulary(r, 0);
		expect_text(r.device, "");
		expect_text(r.path, "");
	}
}

TEST(SerialElements, ListsEnableExactlyTheirEntries)
{
	// An entry outside the vocabulary is dropped without affecting its neighbours: of 9600, 115200
	// and 12345 the first two stay. The odd numbers are aimed at wrong conversions: 0x2580 is 9600
	// in base 16, and 4294976896 becomes 9600 if cut to 32 bits, so either mistake would enable a
	// rate.
	const struct {
		const char *element;
		enabled expected;
	} cases[] = {
		{R"({"bauds": ["9600", "115200", "12345"]})",
		 {{9600, 115200}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["300", "4000000", "299", "4000001"]})",
		 {{300, 4000000}, {}, {}, {}, {}, {}}},
		// read as atoi reads it, base 10
		{R"({"bauds": [" 9600"]})", {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["\t\n\r 9600"]})", {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["9600 baud"]})", {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["09600"]})", {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["+9600"]})", {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["0x2580"]})", nothing},
		{R"({"bauds": [""]})", nothing},
		{R"({"bauds": ["baud"]})", nothing},
		{R"({"bauds": ["-9600"]})", nothing},
		{R"({"bauds": ["+-9600"]})", nothing},
		{R"({"bauds": ["4294976896"]})", nothing}, // 2^32 + 9600
		{R"({"bauds": ["-4294957696"]})", nothing}, // 9600 - 2^32
		{R"({"bauds": ["99999999999999999999"]})", nothing},
		// elements that are not strings
		{R"({"bauds": [9600, true, null, {"r": "9600"}, ["9600"]]})",
		 nothing},
		{R"({"data_bits": ["8", "5", "9", "0"]})",
		 {{}, {5, 8}, {}, {}, {}, {}}},
		{R"({"data_bits": ["261"]})", nothing}, // 256 + 5
		{R"({"stop_bits": ["1.5"]})", {{}, {}, {1}, {}, {}, {}}},
		{R"({"stop_bits": ["2", "3"]})", {{}, {}, {2}, {}, {}, {}}},
		// names are whole and case-sensitive
		{R"({"parity_types": ["even", "Even", "odd ", "none"]})",
		 {{}, {}, {}, {"even", "none"}, {}, {}}},
		{R"({"flow_control": ["rts/cts", "RTS/CTS", "xon"]})",
		 {{}, {}, {}, {}, {"rts/cts"}, {}}},
		{R"({"duplex": ["full", "none", "FULL", "half-duplex"]})",
		 {{}, {}, {}, {}, {}, {"full", "none"}}},
		{R"({"duplex": [1, true]})", nothing},
		// a key of another type counts as absent
		{R"({"bauds": "9600"})", nothing},
		{R"({"duplex": {"full": true}})", nothing},
		// members that only begin with a key add nothing to the exact
		// key's value, whatever their order
		{R"({"bauds_extra": ["9600"]})", nothing},
		{R"({"baudsx": ["115200"], "bauds": ["9600"]})",
		 {{9600}, {}, {}, {}, {}, {}}},
		{R"({"bauds": ["9600"], "bauds2": ["115200"]})",
		 {{9600}, {}, {}, {}, {}, {}}},
		// lists of all kinds at once
		{R"({"duplex": ["half"], "bauds": ["57600"], "data_bits": ["7"],
		     "stop_bits": ["2"], "parity_types": ["mark"],
		     "flow_control": ["xon/xoff"]})",
		 {{57600}, {7}, {2}, {"mark"}, {"xon/xoff"}, {"half"}}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(enabled_in(one(c.element)), c.expected) << c.element;
}

TEST(SerialElements, DeviceAndPath)
{
	// With the five characters of "/dev/" this makes 63, the longest text that fits before the
	// NUL. With "xyz" added it is 66 and has to be cut back to the same result.
	const std::string name58(58, 'd');
	const std::string long_path = "/" + std::string(70, 'p');
	// The last usable name wins. After ttyUSB10 the shorter ttyS1 must leave no trace of the
	// longer name, which expect_text sees because it compares the whole field.
	const struct {
		std::string element;
		std::string device;
		std::string path;
	} cases[] = {
		{R"({"devices": ["ttyS0"]})", "/dev/ttyS0", ""},
		{R"({"devices": ["ttyUSB10", "ttyS1"]})", "/dev/ttyS1", ""},
		{R"({"devices": []})", "", ""},
		{R"({"devices": [""]})", "/dev/", ""},
		// elements that carry no name leave device as it was
		{R"({"devices": ["ttyS0", 5, null, ["ttyS1"]]})", "/dev/ttyS0", ""},
		{R"({"devices": [5]})", "", ""},
		{R"({"devices": "ttyS0"})", "", ""},
		// 63 characters at most
		{R"({"devices": [")" + name58 + R"("]})", "/dev/" + name58, ""},
		{R"({"devices": [")" + name58 + R"(xyz"]})", "/dev/" + name58, ""},
		{R"({"path": "/dev/ttyS0"})", "", "/dev/ttyS0"},
		{R"({"path": ")" + long_path + R"("})", "", long_path.substr(0, 63)},
		{R"({"path": ")" + long_path.substr(0, 63) + R"("})", "",
		 long_path.substr(0, 63)},
		{R"({"path": 5})", "", ""},
		{R"({"path": ["/a"]})", "", ""},
		{R"({"pathology": "/a"})", "", ""},
		{R"({"pathx": "/b", "path": "/a", "devicesx": ["x"]})", "", "/a"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.element);
		const vostrel_serial r = one(c.element);
		expect_text(r.device, c.device);
		expect_text(r.path, c.path);
		EXPECT_EQ(enabled_in(r), nothing);
	}
}

// ---------------------------------------------------------------------------
// Blobs built by hand, as a caller could hand them in.

using bytes = std::vector<unsigned char>;

// Writes the low width bytes of v, highest first: 0x0102 with width 2 gives 01 02. Higher bits are
// dropped, and width must not exceed 4.
void put_be(bytes &b, uint32_t v, int width)
{
	for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
		b.push_back(static_cast<unsigned char>(v >> shift));
}

// An attribute header with the extended flag and this type, the payload as
// given (name header included), and zero padding.
bytes raw_attr(int type, const bytes &payload)
{
	bytes b;
	// The top bit is the extended flag, the type sits in the bits from 24 up, and the low 24 bits
	// hold the length including these 4 header bytes. A 4-byte payload thus gives length 8.
	put_be(b, 0x80000000u | uint32_t(type) << 24 |
			  uint32_t(4 + payload.size()),
	       4);
	b.insert(b.end(), payload.begin(), payload.end());
	// Padding is not counted in the length, yet it puts zero bytes behind the text: "ttyS0"
	// without its NUL has length 13 and is padded to 16. Texts of 4 or 8 characters such as "9600"
	// or "ttyUSB00" get no padding, so no stray zero can stand in for the missing NUL.
	while (b.size() % 4)
		b.push_back(0);
	return b;
}

// A well-formed blobmsg attribute: name header, then the value bytes.
bytes attr(int type, const std::string &name, const bytes &value)
{
	bytes payload;
	// The stored name length leaves out the NUL, but the NUL is written. Length, name and NUL are
	// then padded so that the value starts on a 4-byte boundary: an empty name takes 3 bytes and
	// one of padding.
	put_be(payload, uint32_t(name.size()), 2);
	payload.insert(payload.end(), name.begin(), name.end());
	payload.push_back(0);
	while (payload.size() % 4)
		payload.push_back(0);
	payload.insert(payload.end(), value.begin(), value.end());
	return raw_attr(type, payload);
}

// The parts come from raw_attr and are multiples of 4 bytes long, so joining them keeps each
// following header aligned.
bytes cat(std::initializer_list<bytes> parts)
{
	bytes b;
	for (const auto &p : parts)
		b.insert(b.end(), p.begin(), p.end());
	return b;
}

// Text bytes, with the NUL only when asked for.
bytes chars(const std::string &s, bool nul = true)
{
	bytes b(s.begin(), s.end());
	if (nul)
		b.push_back(0);
	return b;
}

bytes string_element(const std::string &s, bool nul = true)
{
	return attr(BLOBMSG_TYPE_STRING, "", chars(s, nul));
}

bytes list(const std::string &key, std::initializer_list<bytes> items)
{
	return attr(BLOBMSG_TYPE_ARRAY, key, cat(items));
}

bytes element(std::initializer_list<bytes> members)
{
	return attr(BLOBMSG_TYPE_TABLE, "", cat(members));
}

// An attribute whose name header claims 0x100 bytes of name in a 4-byte
// payload.
bytes overrun(int type)
{
	// The first two bytes are a big-endian name length of 256, while the whole attribute is 8
	// bytes long. Its own length is still correct, so a parser can step over it to the next
	// attribute.
	return raw_attr(type, {0x01, 0x00, 'x', 0});
}

// The pointer leads into the vector's storage, so b must outlive its use and must not grow
// meanwhile.
blob_attr *as_attr(bytes &b)
{
	return reinterpret_cast<blob_attr *>(b.data());
}

TEST_F(Serial, HandMadeBlobsAreCheckedBeforeTheyAreRead)
{
	const struct {
		const char *what;
		bytes serial;
		int count;
		enabled first;
		std::string device;
		std::string path;
	} cases[] = {
		{"baud text without its NUL",
		 list("serial", {element({list("bauds",
					       {string_element("9600", false),
						string_element("115200")})})}),
		 1,
		 {{115200}, {}, {}, {}, {}, {}},
		 "",
		 ""},
		{"device text without its NUL, filling its value exactly",
		 list("serial", {element({list("devices",
					       {string_element("ttyUSB00",
							       false)})})}),
		 1,
		 nothing,
		 "",
		 ""},
		{"device text without its NUL before a sound one",
		 list("serial",
		      {element({list("devices", {string_element("ttyS1"),
						 string_element("ttyS0", false)})})}),
		 1,
		 nothing,
		 "/dev/ttyS1",
		 ""},
		{"parity name without its NUL",
		 list("serial", {element({list("parity_types",
					       {string_element("even", false)})})}),
		 1,
		 nothing,
		 "",
		 ""},
		{"path without its NUL",
		 list("serial", {element({attr(BLOBMSG_TYPE_STRING, "path",
					       chars("/dev/ttyS0", false))})}),
		 1,
		 nothing,
		 "",
		 ""},
		{"list element whose name header overruns it",
		 list("serial", {element({list("bauds",
					       {overrun(BLOBMSG_TYPE_STRING),
						string_element("115200")})})}),
		 1,
		 {{115200}, {}, {}, {}, {}, {}},
		 "",
		 ""},
		{"member whose name header overruns it, after a sound one",
		 list("serial",
		      {element({list("bauds", {string_element("9600")}),
				overrun(BLOBMSG_TYPE_ARRAY)})}),
		 1,
		 {{9600}, {}, {}, {}, {}, {}},
		 "",
		 ""},
		{"string element without its NUL",
		 list("serial", {string_element("ttyS0", false)}),
		 1,
		 nothing,
		 "",
		 ""},
		{"serial attribute whose name header overruns it",
		 overrun(BLOBMSG_TYPE_ARRAY), 0, nothing, "", ""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		// The cases are const and as_attr needs a modifiable vector, so each run works on its own
		// copy.
		bytes serial = c.serial;
		const serial_run run = run_on(as_attr(serial), false);
		// Fatal on purpose: with a wrong count, record 0 might never have been written, and the
		// checks below would only add noise.
		ASSERT_EQ(run.count, c.count);
		EXPECT_TRUE(run.untouched_from(size_t(c.count)));
		if (c.count == 0)
			continue;
		EXPECT_EQ(enabled_in(run.records[0]), c.first);
		expect_text(run.records[0].device, c.device);
		expect_text(run.records[0].path, c.path);
	}
	EXPECT_TRUE(test::log_lines().empty());
}

// A damaged element still takes a record, all disabled, and counts.
TEST_F(Serial, DamagedElementTakesADisabledRecord)
{
	// The sound element comes second to show that damage in one element neither ends the walk nor
	// shifts the records: "/p" must land in record 1.
	bytes serial = list(
		"serial",
		{overrun(BLOBMSG_TYPE_TABLE),
		 element({attr(BLOBMSG_TYPE_STRING, "path", chars("/p"))})});
	const serial_run run = run_on(as_attr(serial), false);
	ASSERT_EQ(run.count, 2);
	EXPECT_EQ(enabled_in(run.records[0]), nothing);
	expect_text(run.records[0].path, "");
	expect_text(run.records[1].path, "/p");
	EXPECT_TRUE(run.untouched_from(2));
}

// A damaged member ahead of the sound ones: the record is still taken and
// counted, and nothing is read out of bounds (the sanitizer run sees to it).
TEST_F(Serial, DamagedMemberFirstStillCounts)
{
	// With usb set, record 0 is the USB device and the damaged element takes record 1, hence a
	// count of 2. Which rates record 1 ends up with is left open here.
	bytes serial = list(
		"serial", {element({overrun(BLOBMSG_TYPE_ARRAY),
				    list("bauds", {string_element("9600")})})});
	const serial_run run = run_on(as_attr(serial), true);
	EXPECT_EQ(run.count, 2);
	EXPECT_EQ(enabled_in(run.records[0]), everything);
}

} // namespace
