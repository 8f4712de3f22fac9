// SPDX-License-Identifier: ISC
// Networks with their ports, and switches with their ports and roles, as the
// record build stores them.

#include "support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using test::BoardFiles;

namespace {

// n JSON items made by item(i), separated by commas.
std::string items(int n, const std::function<std::string(int)> &item)
{
	// The separator goes in front of every item except the first, so n = 0 gives an empty string
	// and no list ends in a comma.
	std::string out;
	for (int i = 0; i < n; i++)
		out += (i ? ", " : "") + item(i);
	return out;
}

std::string name_of(const char *prefix, int i)
{
	// name_of("p", 3) is "p3". The number is the position in the list, which lets the capacity
	// tests tell which elements were kept.
	return prefix + std::to_string(i);
}

// A "ports" array of n elements named p0, p1, ...
std::string port_list(int n)
{
	// port_list(2) is [{"name": "p0"}, {"name": "p1"}], and port_list(0) is [].
	return "[" + items(n, [](int i) {
		       return R"({"name": ")" + name_of("p", i) + "\"}";
	       }) + "]";
}

// A "network" object of networks named n0, n1, ..., one for each entry of
// ports, with that many port elements.
std::string networks(const std::vector<int> &ports)
{
	// networks({2, 0}) has n0 with ports p0 and p1, and n1 with an empty "ports" array. Port names
	// start again at p0 in each network.
	return "{" + items(static_cast<int>(ports.size()), [&](int i) {
		       return "\"" + name_of("n", i) + R"(": {"ports": )" +
			      port_list(ports[i]) + "}";
	       }) + "}";
}

// The record builds of this file: a fresh build from a document on every
// call, the one before released first.
class Build : public BoardFiles {
protected:
	// A document whose "network" object is given, with extra top-level
	// members.
	const vostrel_board &build(const std::string &network,
				   const std::string &extra = "")
	{
		// The object is left open so that extra can add members; the closing brace is added at the
		// end. network must be JSON for an object, since build_doc expects the record to build.
		std::string doc = R"({"model": {"name": "M"}, "hwinfo": {},
			"network": )" + network;
		if (!extra.empty())
			doc += ", " + extra;
		return build_doc(doc + "}");
	}

	// The minimal document with a "switch" member.
	const vostrel_board &build_switch(const std::string &sw)
	{
		// An empty "network" is enough for the record to build, so these documents put nothing but
		// switches into it.
		return build("{}", R"("switch": )" + sw);
	}

	// Takes a complete document, for tests that must choose the top-level members themselves. The
	// returned reference is to board_ and shows the latest build only; its heap strings belong to
	// the cache and go with the next vostrel_free.
	const vostrel_board &build_doc(const std::string &doc)
	{
		// The release has to come before the new file is read, or the record of the previous
		// document would still be in the cache. It also comes before the log is cleared, so that
		// the log holds just the lines of this build.
		vostrel_free();
		test::log_lines().clear();
		// Drops the pointers to the strings just released, so that nothing of the last record can
		// pass for part of the new one.
		std::memset(board_.get(), 0, sizeof(vostrel_board));
		write_primary(doc);
		// EXPECT, because ASSERT cannot be used in a function that returns a value; the document
		// is printed to show which one failed.
		EXPECT_EQ(vostrel_get_struct(board_.get()), 0) << doc;
		return *board_;
	}

private:
	// One board is reused by every build of a test, so two results cannot be held side by side.
	std::unique_ptr<vostrel_board> board_ = std::make_unique<vostrel_board>();
};

// Compared by address in this file: a field equal to this pointer was left absent or given as "",
// and holds no heap copy that would need freeing.
char *const shared = vostrel::empty_string();

void expect_empty_network(const vostrel_network &n)
{
	// The name is left out because a network takes it from its member name, which is stored even
	// when the value is unusable.
	const char *fields[] = {n.device, n.ifname, n.macaddr, n.proto,
				n.protocol, n.default_ip};
	for (const char *f : fields)
		EXPECT_EQ(f, shared);
}

void expect_empty_port(const vostrel_net_port &p)
{
	// All five are texts, "num" included; in the ports of a switch it is an integer.
	const char *fields[] = {p.name, p.type, p.num, p.position, p.block};
	for (const char *f : fields)
		EXPECT_EQ(f, shared);
}

// ---------------------------------------------------------------------------
// Networks

class Networks : public Build {};

TEST_F(Networks, EveryKeyFillsItsOwnField)
{
	// No two keys of the first network share a value, so a mix-up, say between "proto" and
	// "protocol", would show. "other" and "speed" have no field and are passed over silently.
	const vostrel_board &b = build(R"({
		"lan": {"device": "br-lan", "macaddr": "00:11:22:33:44:55",
			"ifname": "eth0", "proto": "static", "protocol": "ipv4",
			"default_ip": "192.168.1.1", "other": "ignored",
			"ports": [
				{"name": "LAN1", "type": "copper", "num": "1",
				 "position": "2", "block": "lan", "speed": "1G"},
				{"name": "LAN2"}]},
		"wan": {"device": "eth1"}})");
	ASSERT_EQ(b.network_count, 2);

	const vostrel_network &lan = b.networks[0];
	EXPECT_STREQ(lan.name, "lan");
	EXPECT_STREQ(lan.device, "br-lan");
	EXPECT_STREQ(lan.macaddr, "00:11:22:33:44:55");
	EXPECT_STREQ(lan.ifname, "eth0");
	EXPECT_STREQ(lan.proto, "static");
	EXPECT_STREQ(lan.protocol, "ipv4");
	EXPECT_STREQ(lan.default_ip, "192.168.1.1");
	ASSERT_EQ(lan.port_count, 2u);
	EXPECT_STREQ(lan.ports[0].name, "LAN1");
	EXPECT_STREQ(lan.ports[0].type, "copper");
	EXPECT_STREQ(lan.ports[0].num, "1");
	EXPECT_STREQ(lan.ports[0].position, "2");
	EXPECT_STREQ(lan.ports[0].block, "lan");
	EXPECT_STREQ(lan.ports[1].name, "LAN2");
	// The second port names only itself, which shows that nothing carries over from the port
	// before it.
	EXPECT_EQ(lan.ports[1].type, shared);

	const vostrel_network &wan = b.networks[1];
	EXPECT_STREQ(wan.name, "wan");
	EXPECT_STREQ(wan.device, "eth1");
	EXPECT_EQ(wan.ifname, shared);
	// A network without "ports" is the ordinary empty case, not an error.
	EXPECT_EQ(wan.port_count, 0u);

	EXPECT_TRUE(test::log_lines().empty());
	// Byte equality includes the pointers, so the caller's board shares its strings with the cache
	// and must not free them.
	EXPECT_EQ(std::memcmp(&b, &g_board_cache, sizeof b), 0);
}

// A member or key of the wrong JSON type counts as absent; a member that is
// not an object still takes a slot under its name.
TEST_F(Networks, MistypedMembersAndKeysAreAbsent)
{
	// Only port_count differs between the rows; every text must come out absent. "ports" has to be
	// an array: an object that looks like a single port gives 0. In the last row {"num": 1} takes
	// a slot too but fills nothing, because 1 is not a text.
	const struct {
		const char *network;
		uint32_t port_count;
	} cases[] = {
		{R"({"lan": "text"})", 0},
		{R"({"lan": 7})", 0},
		{R"({"lan": null})", 0},
		{R"({"lan": true})", 0},
		{R"({"lan": [{"device": "eth0"}]})", 0},
		{R"({"lan": {}})", 0},
		{R"({"lan": {"device": 1, "macaddr": true, "ifname": null,
			     "proto": [], "protocol": {}, "default_ip": 1.5}})", 0},
		// A present empty text is the shared empty string, not a copy
		// that free_string could never release.
		{R"({"lan": {"device": "", "macaddr": "", "ifname": "",
			     "proto": "", "protocol": "", "default_ip": ""}})", 0},
		{R"({"lan": {"ports": "eth0"}})", 0},
		{R"({"lan": {"ports": {"name": "LAN1"}}})", 0},
		{R"({"lan": {"ports": []}})", 0},
		// Elements that are not objects take a slot each.
		{R"({"lan": {"ports": ["a", 1, [2], null, {}, {"num": 1}]}})", 6},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.network);
		const vostrel_board &b = build(c.network);
		ASSERT_EQ(b.network_count, 1);
		const vostrel_network &n = b.networks[0];
		EXPECT_STREQ(n.name, "lan");
		// The name is a copy of its own, made even though the value gave nothing.
		EXPECT_NE(n.name, shared);
		expect_empty_network(n);
		ASSERT_EQ(n.port_count, c.port_count);
		for (uint32_t p = 0; p < n.port_count; p++)
			expect_empty_port(n.ports[p]);
		EXPECT_TRUE(test::log_lines().empty());
	}
}

// A member whose name differs from a key in one byte, wherever that byte
// lies, fills nothing; the key's own name beside it still fills its field.
// Keys of 3 to 10 bytes: names are compared in steps of several bytes.
TEST_F(Networks, NamesOneByteAwayFromAKeyFillNothing)
{
	const char *network_keys[] = {"device", "ifname", "macaddr", "proto", "protocol",
				      "default_ip"};
	const char *port_keys[] = {"name", "type", "num", "position", "block"};
	// Gives one name for each byte of the key, always of the key's own length, so a comparison of
	// lengths alone cannot reject it.
	const auto near_misses = [](const char *key) {
		std::vector<std::string> names;
		const std::string k = key;
		for (std::size_t i = 0; i < k.size(); i++) {
			std::string n = k;
			// Flipping 0x20 changes the case of a letter, so "device" gives "Device", "dEvice" and
			// so on. The underscore in "default_ip" (0x5f) becomes 0x7f, which JSON allows
			// unescaped in a string.
			n[i] = static_cast<char>(n[i] ^ 0x20);
			names.push_back(n);
		}
		return names;
	};
	for (const char *key : network_keys) {
		for (const std::string &miss : near_misses(key)) {
			SCOPED_TRACE(miss);
			// The first document is {"lan": {"Device": "x"}}; an "x" in any field would mean that
			// the changed name was taken for a key.
			const vostrel_board &b = build(R"({"lan": {")" + miss + R"(": "x"}})");
			ASSERT_EQ(b.network_count, 1);
			expect_empty_network(b.networks[0]);
		}
	}
	for (const char *key : port_keys) {
		for (const std::string &miss : near_misses(key)) {
			SCOPED_TRACE(miss);
			// The real "block" stands after the near miss, to show that an unknown name does not
			// end the reading of the object.
			const vostrel_board &b = build(R"({"lan": {"ports": [{")" + miss +
						       R"(": "x", "block": "b"}]}})");
			ASSERT_EQ(b.network_count, 1);
			ASSERT_EQ(b.networks[0].port_count, 1u);
			const vostrel_net_port &p = b.networks[0].ports[0];
			// block is left out here because it is filled on purpose and checked by itself below.
			const char *fields[] = {p.name, p.type, p.num, p.position};
			for (const char *f : fields)
				EXPECT_EQ(f, shared);
			EXPECT_STREQ(p.block, "b");
		}
	}
}

TEST_F(Networks, NoNetworkMembers)
{
	EXPECT_EQ(build("{}").network_count, 0);
	EXPECT_TRUE(test::log_lines().empty());

	// Called without a "network" object, the step stores nothing.
	auto b = std::make_unique<vostrel_board>();
	// Set to a value that cannot be right, so that the check proves the step writes 0 and does not
	// just leave the count alone.
	b->network_count = 9;
	vostrel::parse_networks(b.get(), nullptr);
	EXPECT_EQ(b->network_count, 0);
}

TEST_F(Networks, EmptyMemberNameIsTheSharedEmptyString)
{
	// "" is a valid member name in JSON. The network still takes its slot and its keys are read as
	// usual.
	const vostrel_board &b = build(R"({"": {"device": "eth0"}})");
	ASSERT_EQ(b.network_count, 1);
	EXPECT_EQ(b.networks[0].name, shared);
	EXPECT_STREQ(b.networks[0].device, "eth0");
}

TEST_F(Networks, CapacityOfNetworks)
{
	// There are 15 slots. 30 members log one line just as 16 do, so the message comes once and not
	// for each dropped network.
	const struct {
		int members;
		int stored;
		int lines;
	} cases[] = {{15, 15, 0}, {16, 15, 1}, {30, 15, 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.members);
		// Parentheses matter here: vector<int>(15, 1) is fifteen ones, while braces would make a
		// list of the two values 15 and 1.
		const vostrel_board &b =
			build(networks(std::vector<int>(c.members, 1)));
		ASSERT_EQ(b.network_count, c.stored);
		for (int i = 0; i < c.stored; i++) {
			// name_of returns a std::string, so this compares text; the names prove that the first
			// networks are kept, in order.
			EXPECT_EQ(b.networks[i].name, name_of("n", i));
			EXPECT_EQ(b.networks[i].port_count, 1u);
		}
		EXPECT_EQ(test::log_count(
				  "Too many networks for vostrel!, ommiting..."),
			  c.lines);
		// Together with the count above this rules out any other message.
		EXPECT_EQ(test::log_lines().size(), static_cast<size_t>(c.lines));
	}
}

// Each network has its own 64 port slots and its own message; a network
// whose ports overflow is still stored, and later networks are read.
TEST_F(Networks, CapacityOfPorts)
{
	// Each number is the port count of one network. {65, 1} logs once and still stores the single
	// port of the second network; {65, 65, 3} logs once for each of the two that overflow; {100,
	// 0, 65} drops 36 ports and then 1, and logs two lines.
	const struct {
		std::vector<int> ports;
		int lines;
	} cases[] = {
		{{64}, 0},
		{{64, 64}, 0},
		{{65, 1}, 1},
		{{65, 65, 3}, 2},
		{{100, 0, 65}, 2},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.ports));
		const vostrel_board &b = build(networks(c.ports));
		ASSERT_EQ(b.network_count, static_cast<int32_t>(c.ports.size()));
		for (size_t i = 0; i < c.ports.size(); i++) {
			const vostrel_network &n = b.networks[i];
			// For 100 ports this is min(100, 64) = 64, and for 3 it is 3.
			const auto stored =
				static_cast<uint32_t>(std::min(c.ports[i], 64));
			ASSERT_EQ(n.port_count, stored) << i;
			// stored is unsigned, so for a network without ports stored - 1 would wrap round to
			// 4294967295.
			if (stored) {
				// The last filled slot holds p63 when the list overflows, so the first 64 ports
				// are kept rather than the last.
				EXPECT_EQ(n.ports[stored - 1].name,
					  name_of("p", stored - 1));
			}
		}
		EXPECT_EQ(test::log_count("Too many network ports for vostrel!, "
					  "ommiting..."),
			  c.lines);
		EXPECT_EQ(test::log_lines().size(), static_cast<size_t>(c.lines));
	}
}

TEST_F(Networks, ReleaseEmptiesEveryNetwork)
{
	build(R"({"lan": {"device": "eth0", "ports": [{"name": "LAN1"}]},
		  "wan": {"ifname": "eth1"}})");
	vostrel_free();
	// The cache is a global that stays readable after the release, so the emptied slots can be
	// looked at.
	const vostrel_board &c = g_board_cache;
	EXPECT_EQ(c.network_count, 0);
	EXPECT_EQ(c.networks[0].name, nullptr);
	EXPECT_EQ(c.networks[0].device, nullptr);
	// Never given for this network, so it still points to the shared string; release sets only
	// fields with a copy of their own to NULL.
	EXPECT_EQ(c.networks[0].ifname, shared);
	EXPECT_EQ(c.networks[0].port_count, 0u);
	// Ports are released slot by slot inside their network, not just hidden by a count of 0.
	EXPECT_EQ(c.networks[0].ports[0].name, nullptr);
	EXPECT_EQ(c.networks[1].ifname, nullptr);
}

// A member whose name header runs past its payload (no JSON file makes one,
// but the walk does not vet members) takes a slot without its name or keys
// being read.
TEST(NetworkMembers, BrokenNameHeaderIsNotRead)
{
	auto doc = test::blob_from_json(
		R"({"network": {"lan": {"device": "eth0"}, "wan": "x"}})");
	blob_attr *network = test::member(doc.get(), "network");
	ASSERT_NE(network, nullptr);
	// The payload of a table starts with its first member, so this pointer is the "lan" attribute.
	blob_attr *lan = static_cast<blob_attr *>(blobmsg_data(network));
	// The data of a named attribute begins with the blobmsg header, whose first two bytes are the
	// length of the name, high byte first.
	auto *namelen = static_cast<unsigned char *>(blob_data(lan));
	// The length goes from 3 to 65535, far past the end of the member. The attribute's own length
	// is untouched, so the walk can still step over it to "wan".
	namelen[0] = namelen[1] = 0xff;

	auto b = std::make_unique<vostrel_board>();
	vostrel::parse_networks(b.get(), network);
	ASSERT_EQ(b->network_count, 2);
	// Neither the name nor the keys can be located without a sound header, so the slot reads like
	// that of a nameless, empty member.
	EXPECT_EQ(b->networks[0].name, shared);
	expect_empty_network(b->networks[0]);
	EXPECT_EQ(b->networks[0].port_count, 0u);
	// The wan member after it is read as usual; free its name.
	EXPECT_STREQ(b->networks[1].name, "wan");
	// This board is not the cache, so vostrel_free would not release it. The name is the one heap
	// copy in it: "lan" got the shared string, and "x" is not an object with keys.
	free_string(&b->networks[1].name);
}

// ---------------------------------------------------------------------------
// Switches

class Switches : public Build {};

TEST_F(Switches, EveryKeyFillsItsOwnField)
{
	// "num" and "index" are JSON integers here, and may be negative. The "ports" of a role is a
	// single text, stored as it stands ("1 2 3 6t") and not split, while the "ports" of the switch
	// itself is an array of objects.
	const vostrel_board &b = build_switch(R"({
		"switch0": {"enable": true, "reset": false, "other": 1,
			"ports": [
				{"num": 6, "need_tag": true, "want_untag": false,
				 "index": 3, "role": "lan", "device": "eth0"},
				{"num": -1, "index": -2147483648, "want_untag": true,
				 "device": "eth1"}],
			"roles": [
				{"role": "lan", "ports": "1 2 3 6t", "device": "eth0.1"},
				{"role": "wan"}]},
		"switch1": {"reset": true}})");
	ASSERT_EQ(b.switch_count, 2);

	const vostrel_switch &s = b.switches[0];
	EXPECT_STREQ(s.name, "switch0");
	EXPECT_EQ(s.enable, 1u);
	// A flag given as false reads the same as one left out; the record does not tell them apart.
	EXPECT_EQ(s.reset, 0u);
	ASSERT_EQ(s.port_count, 2);
	EXPECT_EQ(s.ports[0].num, 6);
	EXPECT_EQ(s.ports[0].need_tag, 1u);
	EXPECT_EQ(s.ports[0].want_untag, 0u);
	EXPECT_EQ(s.ports[0].index, 3);
	EXPECT_STREQ(s.ports[0].role, "lan");
	EXPECT_STREQ(s.ports[0].device, "eth0");
	EXPECT_EQ(s.ports[1].num, -1);
	EXPECT_EQ(s.ports[1].need_tag, 0u);
	EXPECT_EQ(s.ports[1].want_untag, 1u);
	// The smallest 32-bit value has to come through exactly, which shows that the field is signed
	// and nothing is clamped on the way.
	EXPECT_EQ(s.ports[1].index, INT32_MIN);
	EXPECT_STREQ(s.ports[1].device, "eth1");
	// The second port has no role, and "lan" from the port before it must not show up here.
	EXPECT_EQ(s.ports[1].role, shared);
	ASSERT_EQ(s.role_count, 2);
	EXPECT_STREQ(s.roles[0].role, "lan");
	EXPECT_STREQ(s.roles[0].ports, "1 2 3 6t");
	EXPECT_STREQ(s.roles[0].device, "eth0.1");
	EXPECT_STREQ(s.roles[1].role, "wan");
	EXPECT_EQ(s.roles[1].ports, shared);
	EXPECT_EQ(s.roles[1].device, shared);

	// The second switch has the opposite flags and no arrays, so anything left over from the first
	// would be seen.
	const vostrel_switch &t = b.switches[1];
	EXPECT_STREQ(t.name, "switch1");
	EXPECT_EQ(t.enable, 0u);
	EXPECT_EQ(t.reset, 1u);
	EXPECT_EQ(t.port_count, 0);
	EXPECT_EQ(t.role_count, 0);

	EXPECT_TRUE(test::log_lines().empty());
}

// Flags must be booleans, numbers integers, texts strings; anything else,
// and a switch, port or role that is not an object, reads as absent.
TEST_F(Switches, MistypedMembersAndKeysAreAbsent)
{
	// The two counts are independent: either array may be missing or mistyped without touching the
	// other. In the last row each element takes a slot whatever its type, which gives 5 ports and
	// 6 roles. 1 and "true" are not booleans and leave the flags at 0.
	const struct {
		const char *sw;
		int32_t ports;
		int32_t roles;
	} cases[] = {
		{R"({"sw": "text"})", 0, 0},
		{R"({"sw": 1})", 0, 0},
		{R"({"sw": [{"enable": true}]})", 0, 0},
		{R"({"sw": {"enable": 1, "reset": "true"}})", 0, 0},
		{R"({"sw": {"ports": {"num": 1}, "roles": "lan"}})", 0, 0},
		{R"({"sw": {"ports": [], "roles": []}})", 0, 0},
		{R"({"sw": {"ports": [{"num": "3", "index": 1.5, "need_tag": 1,
				       "want_untag": "yes", "role": 1,
				       "device": ""}]}})", 1, 0},
		{R"({"sw": {"roles": [{"role": [], "ports": ["1", "2"],
				       "device": ""}]}})", 0, 1},
		{R"({"sw": {"ports": ["a", 1, null, [], {}],
			    "roles": ["a", 1, null, [], {}, {}]}})", 5, 6},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.sw);
		const vostrel_board &b = build_switch(c.sw);
		ASSERT_EQ(b.switch_count, 1);
		const vostrel_switch &s = b.switches[0];
		EXPECT_STREQ(s.name, "sw");
		EXPECT_EQ(s.enable, 0u);
		EXPECT_EQ(s.reset, 0u);
		ASSERT_EQ(s.port_count, c.ports);
		for (int32_t p = 0; p < s.port_count; p++) {
			const vostrel_switch_port &port = s.ports[p];
			EXPECT_EQ(port.num, 0);
			EXPECT_EQ(port.need_tag, 0u);
			EXPECT_EQ(port.want_untag, 0u);
			EXPECT_EQ(port.index, 0);
			// Covers both the mistyped role and the empty "device" text, which ends up as the same
			// shared string.
			EXPECT_EQ(port.role, shared);
			EXPECT_EQ(port.device, shared);
		}
		ASSERT_EQ(s.role_count, c.roles);
		for (int32_t r = 0; r < s.role_count; r++) {
			EXPECT_EQ(s.roles[r].role, shared);
			EXPECT_EQ(s.roles[r].ports, shared);
			EXPECT_EQ(s.roles[r].device, shared);
		}
		EXPECT_TRUE(test::log_lines().empty());
	}
}

TEST_F(Switches, NoSwitchObject)
{
	// "switch" is optional: build_doc expects success for all three documents. An array is not
	// walked, even though its element would make a valid switch object.
	const char *docs[] = {
		R"({"model": {"name": "M"}, "network": {}, "hwinfo": {}})",
		R"({"model": {"name": "M"}, "network": {}, "hwinfo": {},
		    "switch": [{"sw": {"enable": true}}]})",
		R"({"model": {"name": "M"}, "network": {}, "hwinfo": {},
		    "switch": {}})",
	};
	for (const char *doc : docs) {
		SCOPED_TRACE(doc);
		EXPECT_EQ(build_doc(doc).switch_count, 0);
		EXPECT_TRUE(test::log_lines().empty());
	}
}

TEST_F(Switches, EmptyMemberNameIsTheSharedEmptyString)
{
	const vostrel_board &b = build_switch(R"({"": {"enable": true}})");
	// The switch keeps its slot and its keys although its name is empty.
	ASSERT_EQ(b.switch_count, 1);
	EXPECT_EQ(b.switches[0].name, shared);
	EXPECT_EQ(b.switches[0].enable, 1u);
}

TEST_F(Switches, CapacityOfSwitches)
{
	// There are five slots; nine members log one line just as six do.
	const struct {
		int members;
		int stored;
		int lines;
	} cases[] = {{5, 5, 0}, {6, 5, 1}, {9, 5, 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.members);
		// For two members this gives {"sw0": {"reset": true}, "sw1": {"reset": true}}. The flag
		// shows that each kept switch was read and not merely counted.
		const vostrel_board &b = build_switch("{" + items(c.members, [](int i) {
			return "\"" + name_of("sw", i) + R"(": {"reset": true})";
		}) + "}");
		ASSERT_EQ(b.switch_count, c.stored);
		for (int i = 0; i < c.stored; i++) {
			EXPECT_EQ(b.switches[i].name, name_of("sw", i));
			EXPECT_EQ(b.switches[i].reset, 1u);
		}
		EXPECT_EQ(test::log_count(
				  "Too many switch objects for vostrel! omitting..."),
			  c.lines);
		EXPECT_EQ(test::log_lines().size(), static_cast<size_t>(c.lines));
	}
}

// Ports and roles are cut at 20 without a message, and the switch is kept.
TEST_F(Switches, PortsAndRolesAreCutSilently)
{
	const struct {
		int elements;
		int32_t stored;
	} cases[] = {{20, 20}, {21, 20}, {40, 20}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.elements);
		// Each port's number equals its position, so the slot checks below can tell which elements
		// survived the cut.
		const std::string ports = items(c.elements, [](int i) {
			return R"({"num": )" + std::to_string(i) + "}";
		});
		const std::string roles = items(c.elements, [](int i) {
			return R"({"role": ")" + name_of("r", i) + "\"}";
		});
		// "next" follows the overfull switch, to show that cutting its lists does not end the walk
		// over the remaining switches.
		const vostrel_board &b = build_switch(
			R"({"sw": {"ports": [)" + ports + R"(], "roles": [)" +
			roles + R"(]}, "next": {"enable": true}})");
		ASSERT_EQ(b.switch_count, 2);
		const vostrel_switch &s = b.switches[0];
		// ASSERT on both counts, since the checks below read slot 19 directly.
		ASSERT_EQ(s.port_count, c.stored);
		ASSERT_EQ(s.role_count, c.stored);
		// With 40 elements slot 19 still holds number 19: the first 20 are kept and later ones do
		// not overwrite them.
		EXPECT_EQ(s.ports[19].num, 19);
		EXPECT_STREQ(s.roles[19].role, "r19");
		EXPECT_EQ(b.switches[1].enable, 1u);
		// Unlike networks, network ports and switches, which log a line when they overflow.
		EXPECT_TRUE(test::log_lines().empty());
	}
}

TEST_F(Switches, ReleaseEmptiesEverySwitch)
{
	// Every text field of the switch, its port and its role is given, so each one holds a copy
	// that the release has to free and set to NULL.
	build_switch(R"({"sw": {"ports": [{"device": "eth0", "role": "lan"}],
		"roles": [{"role": "lan", "ports": "1 2", "device": "eth0.1"}]}})");
	vostrel_free();
	const vostrel_switch &s = g_board_cache.switches[0];
	EXPECT_EQ(g_board_cache.switch_count, 0);
	EXPECT_EQ(s.name, nullptr);
	EXPECT_EQ(s.port_count, 0);
	// The slots of the nested arrays are emptied as well as their counts, so no pointer to a freed
	// string stays behind in the cache.
	EXPECT_EQ(s.ports[0].device, nullptr);
	EXPECT_EQ(s.ports[0].role, nullptr);
	EXPECT_EQ(s.role_count, 0);
	EXPECT_EQ(s.roles[0].role, nullptr);
	EXPECT_EQ(s.roles[0].ports, nullptr);
	EXPECT_EQ(s.roles[0].device, nullptr);
}

} // namespace
