// SPDX-License-Identifier: ISC
// One realistic board description (tests/data/realistic.json) read through
// the structured view, field by field; and many build and release cycles,
// whose leaks the sanitizer and valgrind runs of this binary would report.

#include "support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using test::BoardFiles;
using test::member;

namespace {

// The one address that stands for a missing text. Tests compare against it with EXPECT_EQ, which
// looks at the pointer, so a separately allocated "" would fail where EXPECT_STREQ would let it
// pass.
char *const shared = vostrel::empty_string();

// Reads a whole file from the directory named by VOSTREL_TEST_DATA. The checks are EXPECTs because
// an ASSERT cannot be used in a function that returns a value; a missing variable or file
// therefore marks the test failed and the code carries on, with an empty string if nothing could
// be read.
std::string data_file(const std::string &name)
{
	const char *dir = std::getenv("VOSTREL_TEST_DATA");
	EXPECT_NE(dir, nullptr) << "VOSTREL_TEST_DATA is not set";
	// Falls back to "." when the variable is unset, since building a std::string from a null
	// pointer is undefined.
	std::ifstream in(std::string(dir ? dir : ".") + "/" + name,
			 std::ios::binary);
	EXPECT_TRUE(in.good()) << name;
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

class Realistic : public BoardFiles {
protected:
	void SetUp() override
	{
		// GoogleTest calls only the overriding SetUp, so the base one has to be run by hand, and
		// before the board file is written.
		BoardFiles::SetUp();
		write_primary(data_file("realistic.json"));
	}

	// Fills board_ and returns a reference to it, not a copy. A failed build is recorded but does
	// not stop the test, which is why the tests ASSERT each count before they index the array
	// behind it.
	const vostrel_board &get()
	{
		EXPECT_EQ(vostrel_get_struct(board_.get()), 0);
		return *board_;
	}

private:
	// GoogleTest makes a new fixture for each test, so no test sees a record filled by another.
	// make_unique value-initialises it and keeps it on the heap.
	std::unique_ptr<vostrel_board> board_ = std::make_unique<vostrel_board>();
};

// The names of a table's or array's members (array elements: their texts).
std::vector<std::string> member_names(const blob_attr *attr)
{
	std::vector<std::string> names;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, attr, rem)
	{
		// Array elements carry an empty name, so a string without a name is listed by its text. A
		// table member keeps its name even when its value is a string, and an unnamed element of
		// another type gives "".
		names.emplace_back(blobmsg_type(cur) == BLOBMSG_TYPE_STRING &&
						   !*blobmsg_name(cur)
					   ? blobmsg_get_string(cur)
					   : blobmsg_name(cur));
	}
	return names;
}

using names = std::vector<std::string>;

TEST_F(Realistic, ModelBridgeAndRelease)
{
	const vostrel_board &b = get();
	EXPECT_STREQ(b.model_id, "acme,gw-x4");
	EXPECT_STREQ(b.model_name, "Acme GW-X4");
	EXPECT_STREQ(b.model_platform, "ramips");
	EXPECT_STREQ(b.bridge_name, "br-lan");
	EXPECT_STREQ(b.bridge_macaddr, "02:1e:42:00:10:01");
	EXPECT_STREQ(b.release_version, "GWX4_R_00.07.06.1");
	// Reading this description must not log anything, so a new warning in the reader fails here
	// even when the fields come out right.
	EXPECT_TRUE(test::log_lines().empty());
}

TEST_F(Realistic, Networks)
{
	const vostrel_board &b = get();
	// Fatal, because networks[0] to networks[2] are read below.
	ASSERT_EQ(b.network_count, 3);

	const vostrel_network &lan = b.networks[0];
	EXPECT_STREQ(lan.name, "lan");
	EXPECT_STREQ(lan.device, "br-lan");
	EXPECT_STREQ(lan.ifname, "eth0.1");
	EXPECT_STREQ(lan.macaddr, "02:1e:42:00:10:01");
	EXPECT_STREQ(lan.proto, "static");
	EXPECT_STREQ(lan.protocol, "static");
	EXPECT_STREQ(lan.default_ip, "192.168.1.1");
	ASSERT_EQ(lan.port_count, 3u);
	// The columns follow the order of got below: name, type, num, position, block. The port number
	// is text here, unlike the integer num of a switch port.
	const char *lan_ports[3][5] = {
		{"lan1", "ethernet", "1", "left", "lan"},
		{"lan2", "ethernet", "2", "middle", "lan"},
		{"lan3", "ethernet", "3", "right", "lan"},
	};
	for (int i = 0; i < 3; i++) {
		const vostrel_net_port &p = lan.ports[i];
		const char *got[5] = {p.name, p.type, p.num, p.position, p.block};
		for (int f = 0; f < 5; f++)
			EXPECT_STREQ(got[f], lan_ports[i][f]) << i << "," << f;
	}

	const vostrel_network &wan = b.networks[1];
	EXPECT_STREQ(wan.name, "wan");
	EXPECT_STREQ(wan.device, "eth0.2");
	EXPECT_STREQ(wan.ifname, "eth0.2");
	EXPECT_STREQ(wan.macaddr, "02:1e:42:00:10:02");
	EXPECT_STREQ(wan.proto, "dhcp");
	EXPECT_STREQ(wan.protocol, "dhcp");
	// A pointer comparison: an absent address must be the shared empty string itself, neither null
	// nor another "".
	EXPECT_EQ(wan.default_ip, shared);
	ASSERT_EQ(wan.port_count, 1u);
	EXPECT_STREQ(wan.ports[0].name, "wan");
	EXPECT_STREQ(wan.ports[0].type, "ethernet");
	EXPECT_STREQ(wan.ports[0].num, "4");
	EXPECT_STREQ(wan.ports[0].position, "left");
	EXPECT_STREQ(wan.ports[0].block, "wan");

	// The network with the most gaps. It shows that fields are not filled from their neighbours:
	// ifname is "wwan0" while device stays empty, and proto is "wwan" while protocol stays empty,
	// although lan and wan hold equal values in proto and protocol.
	const vostrel_network &mobile = b.networks[2];
	EXPECT_STREQ(mobile.name, "mobile");
	EXPECT_EQ(mobile.device, shared);
	EXPECT_STREQ(mobile.ifname, "wwan0");
	EXPECT_EQ(mobile.macaddr, shared);
	EXPECT_STREQ(mobile.proto, "wwan");
	EXPECT_EQ(mobile.protocol, shared);
	EXPECT_EQ(mobile.default_ip, shared);
	ASSERT_EQ(mobile.port_count, 1u);
	EXPECT_STREQ(mobile.ports[0].name, "mob1s1a1");
	EXPECT_STREQ(mobile.ports[0].type, "modem");
	EXPECT_STREQ(mobile.ports[0].num, "1");
	EXPECT_EQ(mobile.ports[0].position, shared);
	EXPECT_EQ(mobile.ports[0].block, shared);
}

TEST_F(Realistic, Switches)
{
	const vostrel_board &b = get();
	ASSERT_EQ(b.switch_count, 2);

	// Expected values for one switch port, in the column order of the tables below.
	struct port {
		int32_t num;
		uint32_t need_tag, want_untag;
		int32_t index;
		const char *device; // NULL: the shared empty string
		const char *role;
	};
	const auto expect_port = [](const vostrel_switch_port &got,
				    const port &want) {
		EXPECT_EQ(got.num, want.num);
		EXPECT_EQ(got.need_tag, want.need_tag);
		EXPECT_EQ(got.want_untag, want.want_untag);
		EXPECT_EQ(got.index, want.index);
		// A null expectation needs its own branch: EXPECT_STREQ with a null argument passes only
		// if the other side is null too, and the field holds the shared empty string.
		if (want.device)
			EXPECT_STREQ(got.device, want.device);
		else
			EXPECT_EQ(got.device, shared);
		if (want.role)
			EXPECT_STREQ(got.role, want.role);
		else
			EXPECT_EQ(got.role, shared);
	};
	const auto expect_role = [](const vostrel_switch_role &got,
				    const char *role, const char *ports,
				    const char *device) {
		EXPECT_STREQ(got.role, role);
		EXPECT_STREQ(got.ports, ports);
		EXPECT_STREQ(got.device, device);
	};

	const vostrel_switch &s0 = b.switches[0];
	EXPECT_STREQ(s0.name, "switch0");
	EXPECT_EQ(s0.enable, 1u);
	EXPECT_EQ(s0.reset, 1u);
	ASSERT_EQ(s0.port_count, 5);
	// Port 0 is the one with a device and no role. Its need_tag of 1 goes with the "0t" that ends
	// both role port lists below, and with the role devices eth0.1 and eth0.2.
	const port s0_ports[] = {
		{0, 1, 0, 0, "eth0", nullptr}, {1, 0, 0, 1, nullptr, "lan"},
		{2, 0, 0, 2, nullptr, "lan"},  {3, 0, 0, 3, nullptr, "lan"},
		{4, 0, 0, 4, nullptr, "wan"},
	};
	for (int i = 0; i < 5; i++) {
		// The checks sit inside a lambda, so a failure reports the same source line for every
		// port; the trace adds which one it was.
		SCOPED_TRACE("switch0 port " + std::to_string(i));
		expect_port(s0.ports[i], s0_ports[i]);
	}
	ASSERT_EQ(s0.role_count, 2);
	expect_role(s0.roles[0], "lan", "1 2 3 0t", "eth0.1");
	expect_role(s0.roles[1], "wan", "4 0t", "eth0.2");

	const vostrel_switch &s1 = b.switches[1];
	EXPECT_STREQ(s1.name, "switch1");
	EXPECT_EQ(s1.enable, 1u);
	EXPECT_EQ(s1.reset, 0u);
	ASSERT_EQ(s1.port_count, 2);
	// The untagged counterpart to switch0: need_tag is 0, so the role lists a plain "5" and its
	// device is "eth1" without a suffix. The port also shows that num and index differ: number 5
	// is at index 0.
	expect_port(s1.ports[0], {5, 0, 1, 0, "eth1", nullptr});
	expect_port(s1.ports[1], {6, 0, 0, 1, nullptr, "lan"});
	ASSERT_EQ(s1.role_count, 1);
	expect_role(s1.roles[0], "lan", "6 5", "eth1");
}

TEST_F(Realistic, Modems)
{
	const vostrel_board &b = get();
	ASSERT_EQ(b.modem_count, 2);

	const vostrel_modem &m0 = b.modems[0];
	EXPECT_EQ(m0.builtin, 1);
	EXPECT_EQ(m0.primary, 1);
	EXPECT_EQ(m0.gps_out, 1);
	EXPECT_STREQ(m0.id, "1-1");
	EXPECT_STREQ(m0.vendor, "2c7c");
	EXPECT_STREQ(m0.product, "0125");
	EXPECT_STREQ(m0.type, "gobinet");
	EXPECT_STREQ(m0.desc, "Cat 4 LTE module");
	EXPECT_EQ(m0.num, 1);
	EXPECT_EQ(m0.simcount, 2u);
	EXPECT_EQ(m0.gps, 1);
	EXPECT_EQ(m0.stop_bits, 8);
	EXPECT_EQ(m0.baudrate, 115200);
	EXPECT_EQ(m0.control, 0);
	EXPECT_EQ(m0.modem_type, VOSTREL_MODEM_PRIMARY);
	// Fatal, because the next checks read through the pointer.
	ASSERT_NE(m0.service_modes, nullptr);
	EXPECT_STREQ(blobmsg_name(m0.service_modes), "service_modes");
	EXPECT_EQ(blobmsg_type(m0.service_modes), BLOBMSG_TYPE_TABLE);
	// Vector equality also checks the order of the members. The parentheses around names{...} keep
	// the preprocessor from splitting the macro argument at the commas.
	EXPECT_EQ(member_names(m0.service_modes), (names{"2G", "3G", "4G"}));
	EXPECT_EQ(member_names(member(m0.service_modes, "4G")),
		  (names{"lte_b1", "lte_b3", "lte_b7", "lte_b20"}));

	const vostrel_modem &m1 = b.modems[1];
	EXPECT_EQ(m1.builtin, 1);
	EXPECT_EQ(m1.primary, 0);
	EXPECT_EQ(m1.gps_out, 0);
	EXPECT_STREQ(m1.id, "1-2");
	EXPECT_STREQ(m1.vendor, "2c7c");
	EXPECT_STREQ(m1.product, "0620");
	EXPECT_STREQ(m1.type, "qmi");
	EXPECT_STREQ(m1.desc, "Cat 20 LTE module");
	EXPECT_EQ(m1.num, 2);
	EXPECT_EQ(m1.simcount, 1u);
	EXPECT_EQ(m1.gps, 0);
	EXPECT_EQ(m1.stop_bits, 8);
	EXPECT_EQ(m1.baudrate, 921600);
	EXPECT_EQ(m1.control, 1);
	EXPECT_EQ(m1.modem_type, VOSTREL_MODEM_SECONDARY);
	ASSERT_NE(m1.service_modes, nullptr);
	EXPECT_EQ(member_names(m1.service_modes), (names{"4G", "5G_NSA"}));

	vostrel_modem found;
	ASSERT_EQ(vostrel_get_default_modem(&found), 0);
	// Compares addresses, not texts: the lookup must hand out the same id string as the record,
	// not a copy of it.
	EXPECT_EQ(found.id, m0.id);
	// The argument is the modem's num, not its array index: 2 finds b.modems[1].
	ASSERT_EQ(vostrel_get_modem_by_num(2, &found), 0);
	EXPECT_EQ(found.id, m1.id);
}

TEST_F(Realistic, HardwareFeatures)
{
	const vostrel_board &b = get();
	const vostrel_hwinfo &h = b.hwinfo;
	// One row per flag: the key used for lookup, the value read from the struct, and the expected
	// state. Key and member name can differ, as "2_5_gigabit_port" cannot be a C identifier and is
	// held in gigabit_port_2_5.
	const struct {
		const char *key;
		unsigned flag;
		bool expected;
	} flags[] = {
		{"dual_band_ssid", h.dual_band_ssid, true},
		{"dual_sim", h.dual_sim, true},
		{"at_sim", h.at_sim, true},
		{"mobile", h.mobile, true},
		{"wifi", h.wifi, true},
		{"usb", h.usb, true},
		{"wps", h.wps, false},
		{"gps", h.gps, true},
		{"sfp_port", h.sfp_port, false},
		{"ios", h.ios, false},
		{"bluetooth", h.bluetooth, false},
		{"poe", h.poe, false},
		{"ethernet", h.ethernet, true},
		{"sfp_switch", h.sfp_switch, false},
		{"rs232", h.rs232, true},
		{"rs232_control", h.rs232_control, true},
		{"rs485", h.rs485, true},
		{"console", h.console, true},
		{"m2_modem", h.m2_modem, false},
		{"dual_modem", h.dual_modem, true},
		{"sd_card", h.sd_card, false},
		{"sw_rst_on_init", h.sw_rst_on_init, true},
		{"dsa", h.dsa, false},
		{"nat_offloading", h.nat_offloading, true},
		{"hw_nat", h.hw_nat, true},
		{"vcert", h.vcert, false},
		{"port_link", h.port_link, true},
		{"multi_tag", h.multi_tag, false},
		{"micro_usb", h.micro_usb, false},
		{"soft_port_mirror", h.soft_port_mirror, false},
		{"gigabit_port", h.gigabit_port, true},
		{"2_5_gigabit_port", h.gigabit_port_2_5, false},
		{"esim", h.esim, true},
		{"custom_usbcfg", h.custom_usbcfg, false},
		{"mbus", h.mbus, false},
		{"urc_control", h.urc_control, true},
	};
	for (const auto &f : flags) {
		EXPECT_EQ(f.flag, f.expected ? 1u : 0u) << f.key;
		// The lookup answers in the style of an exit status, the reverse of the flag: "usb" is
		// set, so the flag is 1 and the call returns 0; "wps" is clear, so the flag is 0 and the
		// call returns 1.
		EXPECT_EQ(vostrel_get_hwinfo(f.key), f.expected ? 0 : 1) << f.key;
	}
	const unsigned char bytes[5] = {0xdb, 0xd4, 0xa7, 0x45, 0x09};
	// The loop reads the flags by name and would not notice members changing places. This pins the
	// first five bytes of the struct as they lie in memory, so a changed layout fails here.
	EXPECT_EQ(std::memcmp(&h, bytes, sizeof bytes), 0);

	ASSERT_NE(b.hwinfo_raw, nullptr);
	EXPECT_STREQ(blobmsg_name(b.hwinfo_raw), "hwinfo");
	const names keys = member_names(b.hwinfo_raw);
	// As many keys as the table above has rows. The first and last key also match its first and
	// last row, so the raw copy keeps the members' order.
	ASSERT_EQ(keys.size(), 36u);
	EXPECT_EQ(keys.front(), "dual_band_ssid");
	EXPECT_EQ(keys.back(), "urc_control");
}

TEST_F(Realistic, SerialDevices)
{
	const vostrel_board &b = get();
	ASSERT_EQ(b.serial_count, 3);
	EXPECT_EQ(test::log_count("Too many serial devices for vostrel! omitting..."),
		  0);

	// Expected contents of one serial record, listing just the enabled choices.
	struct wanted {
		const char *device;
		const char *path;
		std::vector<uint32_t> bauds;
		std::vector<int> data_bits, stop_bits;
		names parity_types, flow_control, duplex;
	};
	const std::vector<uint32_t> every_baud = {
		300,	 600,	  1200,	   1800,    2400,    4800,
		9600,	 19200,	  38400,   57600,   115200,  230400,
		460800,	 500000,  576000,  921600,  1000000, 1152000,
		1500000, 2000000, 2500000, 3000000, 3500000, 4000000};
	const wanted records[3] = {
		// the USB default device, from "usb" in "hwinfo"
		{"/dev/usb_serial_", "", every_baud, {5, 6, 7, 8}, {1, 2},
		 {"even", "odd", "mark", "space", "none"},
		 {"rts/cts", "xon/xoff", "none"}, {"half", "full", "none"}},
		{"/dev/rs232", "/rs232",
		 {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200},
		 {7, 8}, {1, 2}, {"even", "odd", "none"},
		 {"rts/cts", "xon/xoff", "none"}, {"full"}},
		{"/dev/rs485", "/rs485", {9600, 115200, 1000000},
		 {5, 6, 7, 8}, {1}, {"mark", "space", "none"}, {"none"},
		 {"half", "full"}},
	};
	for (int i = 0; i < 3; i++) {
		SCOPED_TRACE("serial " + std::to_string(i));
		const vostrel_serial &s = b.serial[i];
		const wanted &w = records[i];
		EXPECT_STREQ(s.device, w.device);
		EXPECT_STREQ(s.path, w.path);

		std::vector<uint32_t> bauds;
		// The record holds entries with an enabled flag, and only the enabled ones are collected,
		// in the order they are stored. The expected lists must therefore follow that order as
		// well.
		for (const auto &e : s.bauds)
			if (e.enabled)
				bauds.push_back(e.rate);
		EXPECT_EQ(bauds, w.bauds);
		// Generic, so that one lambda serves both data_bits and stop_bits whatever their array
		// types are.
		const auto values = [](const auto &entries) {
			std::vector<int> v;
			for (const auto &e : entries)
				if (e.enabled)
					v.push_back(e.value);
			return v;
		};
		EXPECT_EQ(values(s.data_bits), w.data_bits);
		EXPECT_EQ(values(s.stop_bits), w.stop_bits);
		// The same filter for the entries that are known by name instead of by number.
		const auto modes = [](const auto &entries) {
			names v;
			for (const auto &e : entries)
				if (e.enabled)
					v.emplace_back(e.name);
			return v;
		};
		EXPECT_EQ(modes(s.parity_types), w.parity_types);
		EXPECT_EQ(modes(s.flow_control), w.flow_control);
		EXPECT_EQ(modes(s.duplex), w.duplex);
	}
}

// Each cycle builds the whole record anew (every string, every
// service_modes copy, hwinfo_raw) and releases it; anything the release
// misses shows up as a leak in the sanitizer and valgrind runs.
TEST_F(Realistic, RepeatedBuildAndRelease)
{
	auto board = std::make_unique<vostrel_board>();
	// The checks in the loop are fatal, so the run ends at the first bad cycle, and the streamed i
	// tells which one it was.
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(vostrel_get_struct(board.get()), 0) << i;
		ASSERT_STREQ(board->model_name, "Acme GW-X4") << i;
		ASSERT_EQ(board->network_count, 3) << i;
		ASSERT_EQ(board->modem_count, 2) << i;
		ASSERT_EQ(vostrel_get_hwinfo("usb"), 0) << i;
		// Takes no argument: it works on the library's own cache, not on board. The record is read
		// only between the fill and this call.
		vostrel_free();
		// The cache pointers must be null again, not left pointing at released memory.
		ASSERT_EQ(g_board_cache.model_name, nullptr) << i;
		ASSERT_EQ(g_board_cache.hwinfo_raw, nullptr) << i;
	}
	EXPECT_TRUE(test::log_lines().empty());
}

} // namespace
