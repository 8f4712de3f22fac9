// SPDX-License-Identifier: ISC
// The record walker: the stream it hands an emitter is well formed for any
// record, and what the record does not say (a double, a port's own text) is
// handled as documented. The JSON it gives is checked against the record
// field by field in tool_test (show --json).

#include "support.h"

#include <memory>
#include <string>
#include <vector>

#include "walk.h"

using test::BoardFiles;
using test::board_json;

namespace {

// Writes the stream as compact text ({key:value,...}) and checks its shape
// on the way: a key inside every object, none inside an array, every close
// matching its open.
struct trace {
	std::string text;
	std::vector<bool> arrays; // open containers, true for an array
	std::vector<std::string> faults;
	bool with_real = true;

	void value(const char *key)
	{
		if (!text.empty() && text.back() != '{' && text.back() != '[')
			text += ',';
		const bool in_array = arrays.empty() || arrays.back();
		if (in_array != (key == nullptr))
			faults.push_back(std::string("key ") + (key ? key : "(none)") + " after " + text);
		if (key)
			text += std::string(key) + ":";
	}

	static trace &of(void *ctx) { return *static_cast<trace *>(ctx); }

	vostrel::record_emitter emitter()
	{
		return vostrel::record_emitter{
			this,
			[](void *c, const char *key, bool array) {
				of(c).value(key);
				of(c).text += array ? '[' : '{';
				of(c).arrays.push_back(array);
			},
			[](void *c, bool array) {
				trace &t = of(c);
				if (t.arrays.empty() || t.arrays.back() != array)
					t.faults.push_back("unmatched close after " + t.text);
				else
					t.arrays.pop_back();
				t.text += array ? ']' : '}';
			},
			[](void *c, const char *key, const char *value, std::size_t len) {
				of(c).value(key);
				of(c).text += '"' + std::string(value, len) + '"';
			},
			[](void *c, const char *key, long long value) {
				of(c).value(key);
				of(c).text += std::to_string(value);
			},
			[](void *c, const char *key, bool value) {
				of(c).value(key);
				of(c).text += value ? "true" : "false";
			},
			[](void *c, const char *key) {
				of(c).value(key);
				of(c).text += "null";
			},
			with_real ? +[](void *c, const char *key, double value) {
				of(c).value(key);
				of(c).text += "real" + std::to_string(value);
			} : nullptr,
		};
	}

	void expect_well_formed() const
	{
		EXPECT_TRUE(faults.empty()) << faults.front();
		EXPECT_TRUE(arrays.empty()) << text;
	}
};

class Walk : public BoardFiles {
protected:
	std::unique_ptr<vostrel_board> record(const std::string &json)
	{
		write_primary(json);
		auto board = std::make_unique<vostrel_board>();
		EXPECT_EQ(vostrel_get_struct(board.get()), 0);
		return board;
	}
};

TEST_F(Walk, StreamIsWellFormed)
{
	const std::string cases[] = {
		board_json(),
		R"({"model": {"name": "M"}, "bridge": {"name": "br-lan"}, "release_version": "1",
			"network": {"lan": {"ports": [{"name": "lan1"}, "lan2", 7]}, "odd": []},
			"switch": {"sw0": {"ports": [{"num": 1}, 2], "roles": [{"role": "lan"}, []]}},
			"modems": [{"id": "m", "service_modes": {"a": [1, {"b": [[]]}], "c": {}}}, "x"],
			"hwinfo": {"usb": true, "urc_control": true},
			"serial": [{"devices": ["ttyS0"], "bauds": ["9600"], "duplex": ["full"]}, 1]})",
	};
	for (const std::string &json : cases) {
		auto board = record(json);
		trace t;
		vostrel::walk_board(*board, t.emitter());
		SCOPED_TRACE(t.text);
		t.expect_well_formed();
		EXPECT_EQ(t.text.rfind("{model:{", 0), 0u);
		vostrel_free();
	}
}

TEST_F(Walk, RecordTextsAndTheirAbsence)
{
	auto board = record(board_json(R"("modems": [{"id": "m1", "boudrate": "9600", "builtin": true}])"));
	board->model_name = nullptr; // a copy that failed
	trace t;
	vostrel::walk_board(*board, t.emitter());
	t.expect_well_formed();
	EXPECT_NE(t.text.find("model:{id:\"acme,r1\",name:null,platform:\"\"}"), std::string::npos) << t.text;
	EXPECT_NE(t.text.find("boudrate:9600"), std::string::npos) << t.text;

	trace m;
	vostrel::walk_modem(board->modems[0], m.emitter());
	m.expect_well_formed();
	EXPECT_NE(m.text.find("modem_type:2,role:\"internal modem\",service_modes:null}"),
		  std::string::npos) << m.text;
	vostrel_free();
}

// A port written as a plain string keeps no text in the record; with the
// document at hand the walker adds it as "string", and only then.
TEST_F(Walk, StringPortTextComesFromTheDocument)
{
	const std::string json = R"({"model": {"name": "M"}, "hwinfo": {},
		"network": {"wan": {}, "lan": {"ports": [{"name": "a"}, "lan1"]}}})";
	auto board = record(json);
	blob_attr *doc = nullptr;
	ASSERT_EQ(vostrel_get(nullptr, &doc), 0);
	test::blob_ptr owned(doc);

	trace with, without;
	vostrel::walk_board(*board, with.emitter(), doc);
	vostrel::walk_board(*board, without.emitter());
	EXPECT_NE(with.text.find("block:\"\",string:\"lan1\"}"), std::string::npos) << with.text;
	EXPECT_EQ(with.text.find("string:\"a\""), std::string::npos) << with.text;
	EXPECT_EQ(without.text.find("string:"), std::string::npos) << without.text;
	EXPECT_EQ(vostrel::string_port(doc, 1, 1), std::string("lan1"));
	EXPECT_EQ(vostrel::string_port(doc, 1, 0), nullptr);
	EXPECT_EQ(vostrel::string_port(doc, 0, 0), nullptr);
	EXPECT_EQ(vostrel::string_port(doc, 2, 0), nullptr);
	vostrel_free();
}

TEST(WalkBlob, ValuesAndAnEmitterWithoutDoubles)
{
	auto doc = test::blob_from_json(
		R"({"v": {"s": "t", "i": -5, "big": 9007199254740993, "b": false, "d": 2.5, "n": null, "a": [1, "x"]}})");
	const blob_attr *v = test::member(doc.get(), "v");
	const struct {
		bool with_real;
		const char *text;
	} cases[] = {
		{true, "v:{s:\"t\",i:-5,big:9007199254740993,b:false,d:real2.500000,n:null,a:[1,\"x\"]}"},
		{false, "v:{s:\"t\",i:-5,big:9007199254740993,b:false,d:null,n:null,a:[1,\"x\"]}"},
	};
	for (const auto &c : cases) {
		trace t;
		t.with_real = c.with_real;
		t.arrays.push_back(false); // as a member of an object
		vostrel::walk_blob(v, "v", t.emitter());
		EXPECT_TRUE(t.faults.empty());
		EXPECT_EQ(t.text, c.text);
	}
	trace none;
	vostrel::walk_blob(nullptr, nullptr, none.emitter());
	EXPECT_EQ(none.text, "null");
}

// Hand-made values of every integer width, each sign, and values whose
// length is not their type's (null): JSON text never gives an INT16, and
// json-c never a negative INT64 past 32 bits of this shape.
TEST(WalkBlob, IntegersOfEveryWidthAndWrongLengths)
{
	const struct {
		const char *name;
		int type;
		std::vector<unsigned char> bytes;
		const char *text;
	} cases[] = {
		{"INT16 -2", BLOBMSG_TYPE_INT16, {0xff, 0xfe}, "v:-2"},
		{"INT16 32767", BLOBMSG_TYPE_INT16, {0x7f, 0xff}, "v:32767"},
		{"INT16 -32768", BLOBMSG_TYPE_INT16, {0x80, 0x00}, "v:-32768"},
		{"INT32 -2147483648", BLOBMSG_TYPE_INT32, {0x80, 0, 0, 0}, "v:-2147483648"},
		{"INT32 65536", BLOBMSG_TYPE_INT32, {0, 1, 0, 0}, "v:65536"},
		{"INT64 -1", BLOBMSG_TYPE_INT64, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "v:-1"},
		{"INT64 the least", BLOBMSG_TYPE_INT64, {0x80, 0, 0, 0, 0, 0, 0, 0}, "v:-9223372036854775808"},
		{"INT64 past 32 bits", BLOBMSG_TYPE_INT64, {0, 0, 0, 1, 0, 0, 0, 0}, "v:4294967296"},
		{"INT8 is a boolean", BLOBMSG_TYPE_INT8, {2}, "v:true"},
		{"DOUBLE -2.5", BLOBMSG_TYPE_DOUBLE, {0xc0, 0x04, 0, 0, 0, 0, 0, 0}, "v:real-2.500000"},
		{"INT16 of 4 bytes", BLOBMSG_TYPE_INT16, {0, 0, 0, 1}, "v:null"},
		{"INT32 of 2 bytes", BLOBMSG_TYPE_INT32, {0, 1}, "v:null"},
		{"INT32 of 8 bytes", BLOBMSG_TYPE_INT32, {0, 0, 0, 0, 0, 0, 0, 1}, "v:null"},
		{"INT64 of 4 bytes", BLOBMSG_TYPE_INT64, {0, 0, 0, 1}, "v:null"},
		{"BOOL of 2 bytes", BLOBMSG_TYPE_BOOL, {1, 1}, "v:null"},
		{"DOUBLE of 4 bytes", BLOBMSG_TYPE_DOUBLE, {0x40, 0, 0, 0}, "v:null"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		blob_buf b{};
		ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
		ASSERT_EQ(blobmsg_add_field(&b, c.type, "v", c.bytes.data(),
					    static_cast<unsigned int>(c.bytes.size())),
			  0);
		trace t;
		t.arrays.push_back(false);
		vostrel::walk_blob(static_cast<const blob_attr *>(blob_data(b.head)), "v", t.emitter());
		EXPECT_TRUE(t.faults.empty());
		EXPECT_EQ(t.text, c.text);
		blob_buf_free(&b);
	}
}

} // namespace

// --- The document view's walker, on blobs made from JSON text.

namespace {

std::string view_trace(const char *json)
{
	test::blob_ptr doc = json ? test::blob_from_json(json) : nullptr;
	vostrel::board_view v{};
	v.doc = doc.get();
	v.chosen = json ? 0 : -1;
	v.record_status = 3;
	v.files[0].path = "board.json";
	std::snprintf(v.files[0].reason, sizeof(v.files[0].reason), "\"hwinfo\" is missing");
	trace t;
	vostrel::walk_view(v, t.emitter());
	t.expect_well_formed();
	return t.text;
}

} // namespace

// Shapes the walker must carry through whole: what no row takes is kept,
// what the file lacks is null, and the stream stays well formed.
TEST(WalkView, KeepsWhatNoRowTakes)
{
	const struct {
		const char *name, *json, *part;
	} cases[] = {
		{"an entry that is no object", R"({"model": {}, "network": {"guest": "x"}})",
		 "networks:[{name:\"guest\",device:null,ifname:null,macaddr:null,proto:null,protocol:null,"
		 "default_ip:null,ports:null,value:\"x\"}]"},
		{"a port neither text nor object", R"({"model": {}, "network": {"lan": {"ports": [7]}}})",
		 "ports:[{name:null,type:null,num:null,position:null,block:null,value:7}]"},
		{"a modem that is no object is external", R"({"model": {}, "modems": ["x", {"builtin": true}]})",
		 "modem_type:3,role:\"external modem\",service_modes:null,value:\"x\"}"},
		{"two built-in modems, neither primary", R"({"model": {}, "modems": [{"builtin": true}, {"builtin": true}]})",
		 "modem_type:1,role:\"secondary modem\""},
		{"the USB device without a serial section", R"({"model": {}, "hwinfo": {"usb": true}})",
		 "from:\"hwinfo.usb\"}]"},
		{"a serial section of another type", R"({"model": {}, "hwinfo": {"usb": true}, "serial": {"a": 1}})",
		 "other:{serial:{a:1}}"},
		{"a section of another type", R"({"model": {}, "led": [1]})", "led:null"},
		{"known key of another type", R"({"model": {"id": 7, "name": "n"}})",
		 "model:{id:null,name:\"n\",platform:null,other:{id:7}}"},
		{"digits that are no number", R"({"model": {}, "modems": [{"num": "12abc", "gps": "-3"}]})",
		 "num:null,"},
		{"negative digits", R"({"model": {}, "modems": [{"gps": "-3"}]})", "gps:-3,"},
		{"a boolean is no integer", R"({"model": {}, "switch": {"s": {"ports": [{"num": true}]}}})",
		 "ports:[{num:null,index:null,role:null,device:null,need_tag:null,want_untag:null,attr:null,"
		 "other:{num:true}}]"},
		{"a 64-bit integer", R"({"model": {}, "rssimon": {"w": {"refresh": 8589934592}}})",
		 "refresh:8589934592,"},
		{"digits past 32 bits", R"({"model": {}, "modems": [{"num": "4294967296"}]})", "num:null,"},
		{"a secret of another type", R"({"model": {}, "credentials": {"root_password_hash": 5}})",
		 "root_password_hash:\"(hidden)\""},
		{"an empty secret array", R"({"model": {}, "credentials": {"ssh_authorized_keys": []}})",
		 "ssh_authorized_keys:[]"},
		{"a radio beside the defaults", R"({"model": {}, "wlan": {"radio0": {"path": "p"}}})",
		 "wlan:{defaults:null,radios:{radio0:{path:\"p\"}}}"},
		{"a switch attribute", R"({"model": {}, "switch": {"s": {"blinkrate": 2}}})", "attributes:{blinkrate:2}}]"},
		{"the note", R"({"model": {}})",
		 "source:{file:\"board.json\",record_status:3,note:\"programs using the record get status 3 on this "
		 "board: \"hwinfo\" is missing\"}}"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		const std::string text = view_trace(c.json);
		EXPECT_NE(text.find(c.part), std::string::npos) << text;
	}
}

// A hand-made blob nested deeper than json-c ever nests is cut to null there,
// the stream whole.
TEST(WalkView, DeepValuesAreCut)
{
	blob_buf b{};
	ASSERT_EQ(blob_buf_init(&b, BLOBMSG_TYPE_TABLE), 0);
	void *model = blobmsg_open_table(&b, "model");
	blobmsg_close_table(&b, model);
	void *open[150];
	for (int i = 0; i < 150; i++)
		open[i] = blobmsg_open_array(&b, i == 0 ? "deep" : nullptr);
	for (int i = 149; i >= 0; i--)
		blobmsg_close_array(&b, open[i]);
	test::blob_ptr doc(blob_memdup(b.head));
	blob_buf_free(&b);
	vostrel::board_view v{};
	v.doc = doc.get();
	trace t;
	vostrel::walk_view(v, t.emitter());
	t.expect_well_formed();
	EXPECT_NE(t.text.find("other:{deep:[[[["), std::string::npos) << t.text;
	EXPECT_NE(t.text.find("[null]"), std::string::npos) << t.text;
}

// Without a document every section is null and the source says so.
TEST(WalkView, NoDocument)
{
	const std::string text = view_trace(nullptr);
	EXPECT_EQ(text.rfind("{model:null,bridge:null,", 0), 0u) << text;
	EXPECT_NE(text.find("source:{file:null,record_status:3,note:\"programs using the record get status 3 on "
			    "this board: no board description\"}}"),
		  std::string::npos)
		<< text;
}

namespace {

// The members blobmsg_for_each_attr gives, by their offsets in container.
std::vector<std::size_t> macro_steps(const blob_attr *container)
{
	std::vector<std::size_t> at;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, container, rem)
	{
		at.push_back(static_cast<std::size_t>(reinterpret_cast<const char *>(cur) -
						      reinterpret_cast<const char *>(container)));
	}
	return at;
}

// Sets attr's raw length (the low 24 bits of its big-endian header).
void set_raw_len(void *attr, std::uint32_t len)
{
	auto *p = static_cast<unsigned char *>(attr);
	p[1] = static_cast<unsigned char>(len >> 16);
	p[2] = static_cast<unsigned char>(len >> 8);
	p[3] = static_cast<unsigned char>(len);
}

std::vector<std::size_t> walk_steps(const blob_attr *container)
{
	std::vector<std::size_t> at;
	vostrel::member_walk walk(container);
	while (const blob_attr *cur = walk.next())
		at.push_back(static_cast<std::size_t>(reinterpret_cast<const char *>(cur) -
						      reinterpret_cast<const char *>(container)));
	return at;
}

} // namespace

// member_walk stops where the macro stops, also inside a container whose
// last member claims more bytes than are left, or fewer than a header.
TEST(MemberWalk, StepsAsTheMacroDoes)
{
	auto doc = test::blob_from_json(R"({"t": {"a": 1, "b": "x", "c": [1, 2]}, "e": {}, "l": [true, null]})");
	const struct {
		const char *name;
		std::uint32_t cut;  // bytes taken off the container's length (padded)
		bool set_last;      // the last member's raw length set to last
		std::uint32_t last;
		std::size_t steps; // members walked
	} cases[] = {
		{"a table", 0, false, 0, 3},
		{"an empty table", 0, false, 0, 0},
		{"an array", 0, false, 0, 2},
		{"the last member cut short", 4, false, 0, 2},
		{"the last member past the end", 0, true, 400, 2},
		{"the last member of no length", 0, true, 0, 2},
		{"the last member shorter than a header, padded to one", 0, true, 2, 3},
	};
	const char *names[] = {"t", "e", "l", "t", "t", "t", "t"};
	for (std::size_t i = 0; i < std::size(cases); i++) {
		const auto &c = cases[i];
		SCOPED_TRACE(c.name);
		const blob_attr *member = test::member(doc.get(), names[i]);
		ASSERT_NE(member, nullptr);
		std::vector<unsigned char> copy(reinterpret_cast<const unsigned char *>(member),
						reinterpret_cast<const unsigned char *>(member) + blob_pad_len(member));
		auto *attr = reinterpret_cast<blob_attr *>(copy.data());
		if (c.cut)
			set_raw_len(attr, blob_raw_len(attr) - c.cut);
		if (c.set_last) {
			// The last member starts where the macro's walk ends, less it.
			const std::vector<std::size_t> steps = macro_steps(attr);
			ASSERT_FALSE(steps.empty());
			set_raw_len(copy.data() + steps.back(), c.last);
		}
		EXPECT_EQ(walk_steps(attr), macro_steps(attr));
		EXPECT_EQ(walk_steps(attr).size(), c.steps);
	}
	EXPECT_TRUE(walk_steps(nullptr).empty());
}
