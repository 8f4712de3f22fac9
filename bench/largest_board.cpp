// SPDX-License-Identifier: ISC
// The largest board the record can hold: every list filled to its capacity
// and no further (so that no capacity message is logged), every key of every
// entry present, every feature flag present.

#include "bench.h"

#include <cstdio>
#include <string>

#include "vostrel.h"

namespace bench {

namespace {

// Builds the whole board as JSON text by plain string concatenation, with no JSON library in
// between. Small helpers quote a text, join a key to a value and wrap elements in brackets; one
// function for each kind of entry combines them, and largest_board_json strings the sections
// together at the end. Nothing is escaped here, so a text passed in must hold no double quote,
// backslash or control character, or the document stops being valid JSON. The functions share no
// changing state, and the result is the same on every call.
std::string quoted(const std::string &text)
{
	return "\"" + text + "\"";
}

// The value goes in exactly as given, so it must already be JSON: strings pass through quoted
// first, while numbers, true, false, arrays and objects are passed bare.
std::string member(const std::string &key, const std::string &value)
{
	return quoted(key) + ": " + value;
}

// A JSON array or object from its already written elements.
template <typename Each>
std::string list(char open, char close, int count, Each each)
{
	std::string out(1, open);
	// Calls each with 0 to count - 1 in order; a count of 0 leaves just the bracket pair.
	for (int i = 0; i < count; i++) {
		if (i)
			out += ", ";
		out += each(i);
	}
	return out + close;
}

std::string strings(std::initializer_list<const char *> texts)
{
	std::string out = "[";
	for (const char *t : texts) {
		// Only the opening bracket is there before the first text, so a length above 1 means an
		// element came before. Even an empty text adds its two quotes, which keeps the test right.
		if (out.size() > 1)
			out += ", ";
		out += quoted(t);
	}
	return out + "]";
}

// Each number fills one byte: mac(2, 1) gives 02:00:5e:10:02:01. The mask keeps a byte to two hex
// digits, so values 256 apart give the same address.
std::string mac(int a, int b)
{
	char text[32];
	std::snprintf(text, sizeof(text), "02:00:5e:10:%02x:%02x", a & 0xff,
		      b & 0xff);
	return text;
}

std::string network(int n)
{
	const std::string id = std::to_string(n);
	const std::string ports =
		list('[', ']', VOSTREL_MAX_NET_PORTS, [&](int p) {
			// Ports are numbered from 1 while p starts at 0: the first port of network 2 is
			// eth2.1, at front-1. The number is written as a JSON string here, unlike the bare one
			// in switch_object.
			const std::string num = std::to_string(p + 1);
			return "{" + member("name", quoted("eth" + id + "." + num)) +
			       ", " + member("type", quoted("ethernet")) + ", " +
			       member("num", quoted(num)) + ", " +
			       member("position", quoted("front-" + num)) + ", " +
			       member("block", quoted("block" + id)) + "}";
		});
	// Returns a named member, not a bare object, so its list needs braces. The index is also the
	// third part of default_ip, which is a valid address only up to 255.
	return member("net" + id,
		      "{" + member("device", quoted("br-net" + id)) + ", " +
			      member("macaddr", quoted(mac(n, 1))) + ", " +
			      member("ifname", quoted("eth" + id)) + ", " +
			      member("proto", quoted("static")) + ", " +
			      member("protocol", quoted("static")) + ", " +
			      member("default_ip",
				     quoted("192.168." + id + ".1")) +
			      ", " + member("ports", ports) + "}");
}

std::string switch_object(int s)
{
	const std::string id = std::to_string(s);
	const std::string ports =
		list('[', ']', VOSTREL_MAX_SWITCH_PORTS, [&](int p) {
			// The remainders vary the two flags independently: port 0 has only want_untag, port 1
			// only need_tag, port 2 neither and port 3 both. Port 0 alone has the role wan.
			return "{" + member("num", std::to_string(p)) + ", " +
			       member("need_tag", p % 2 ? "true" : "false") +
			       ", " +
			       member("want_untag", p % 3 ? "false" : "true") +
			       ", " + member("index", std::to_string(p + 1)) +
			       ", " + member("role", quoted(p ? "lan" : "wan")) +
			       ", " +
			       member("device", quoted("eth" + std::to_string(p))) +
			       "}";
		});
	const std::string roles =
		list('[', ']', VOSTREL_MAX_SWITCH_ROLES, [&](int r) {
			const std::string rid = std::to_string(r);
			// The ports text is derived from the index: role 1 gets "1 2 6t".
			return "{" + member("role", quoted("role" + rid)) + ", " +
			       member("ports",
				      quoted(rid + " " + std::to_string(r + 1) +
					     " 6t")) +
			       ", " + member("device", quoted("eth0." + rid)) +
			       "}";
		});
	return member("switch" + id, "{" + member("enable", "true") + ", " +
					     member("reset", "true") + ", " +
					     member("ports", ports) + ", " +
					     member("roles", roles) + "}");
}

// The last modem is the board's primary one, so that the default lookup
// scans every entry.
std::string modem(int m)
{
	const std::string id = std::to_string(m);
	const bool last = m == VOSTREL_MAX_MODEMS - 1;
	const std::string service_modes =
		"{" + member("2G", strings({"gsm", "gprs", "edge"})) + ", " +
		member("3G", strings({"umts", "hspa", "hspa+"})) + ", " +
		member("4G", strings({"lte", "lte-a"})) + ", " +
		member("5G", strings({"nsa", "sa"})) + "}";
	// The id counts from 0 and num from 1, so the first modem has id 3-1.0 and num "1". Both
	// differ between entries, which keeps a lookup by either unambiguous.
	return "{" + member("id", quoted("3-1." + id)) + ", " +
	       member("num", quoted(std::to_string(m + 1))) + ", " +
	       member("vendor", quoted("2c7c")) + ", " +
	       member("product", quoted("0800")) + ", " +
	       member("type", quoted("gobinet")) + ", " +
	       member("desc", quoted("Quectel RG50" + id + "Q")) + ", " +
	       member("gps", quoted("1")) + ", " +
	       member("stop_bits", quoted("8")) + ", " +
	       member("boudrate", quoted("115200")) + ", " +
	       member("control", quoted("0")) + ", " +
	       member("simcount", "2") + ", " + member("builtin", "true") +
	       ", " + member("primary", last ? "true" : "false") + ", " +
	       member("gps_out", "true") + ", " +
	       member("service_modes", service_modes) + "}";
}

// All 36 keys. "usb" is false: with it, the USB default device would take a
// serial record and the third "serial" element would overflow.
std::string hwinfo()
{
	static const char *const keys[] = {
		"dual_sim",	    "usb",	      "bluetooth",
		"wifi",		    "dual_band_ssid", "wps",
		"mobile",	    "gps",	      "sfp_port",
		"ios",		    "at_sim",	      "poe",
		"ethernet",	    "sfp_switch",     "rs232",
		"rs232_control",    "rs485",	      "console",
		"dual_modem",	    "m2_modem",	      "sd_card",
		"sw_rst_on_init",   "dsa",	      "nat_offloading",
		"hw_nat",	    "vcert",	      "port_link",
		"multi_tag",	    "micro_usb",      "soft_port_mirror",
		"gigabit_port",	    "2_5_gigabit_port", "esim",
		"custom_usbcfg",    "mbus",	      "urc_control",
	};
	// Ties the array to the literal count below: a key added or removed without changing both
	// numbers stops the build instead of being dropped or read past the end.
	static_assert(sizeof(keys) / sizeof(keys[0]) == 36, "36 features");
	return list('{', '}', 36, [&](int k) {
		// The conversion to std::string makes this compare the characters; two plain char pointers
		// would compare addresses.
		return member(keys[k],
			      std::string(keys[k]) == "usb" ? "false" : "true");
	});
}

// Every entry of the built-in vocabulary, each list full.
std::string serial(int s)
{
	const std::string id = std::to_string(s);
	// The temporary behind c_str() lives until the end of the full return statement, and strings
	// copies the text before that, so the pointer never dangles.
	return "{" + member("devices", strings({("ttyS" + id).c_str()})) +
	       ", " +
	       member("bauds",
		      strings({"300",	  "600",     "1200",	"1800",
			       "2400",	  "4800",    "9600",	"19200",
			       "38400",	  "57600",   "115200",	"230400",
			       "460800",  "500000",  "576000",	"921600",
			       "1000000", "1152000", "1500000", "2000000",
			       "2500000", "3000000", "3500000", "4000000"})) +
	       ", " + member("data_bits", strings({"5", "6", "7", "8"})) + ", " +
	       member("stop_bits", strings({"1", "2"})) + ", " +
	       member("flow_control", strings({"rts/cts", "xon/xoff", "none"})) +
	       ", " +
	       member("parity_types",
		      strings({"even", "odd", "mark", "space", "none"})) +
	       ", " + member("duplex", strings({"half", "full", "none"})) +
	       ", " +
	       member("path", quoted("/sys/devices/platform/serial" + id)) +
	       "}";
}

} // namespace

// Each section after the first brings its own leading comma, so model must stay first and a new
// section has to start with ",\n" too.
std::string largest_board_json()
{
	std::string doc = "{\n";
	doc += member("model",
		      "{" + member("id", quoted("vendor,largest-board")) + ", " +
			      member("name", quoted("Largest Board")) + ", " +
			      member("platform", quoted("mt7981")) + "}");
	doc += ",\n" + member("bridge", "{" + member("name", quoted("br-lan")) +
						", " +
						member("macaddr",
						       quoted(mac(0, 0))) +
						"}");
	// Networks and switches come as named members and go in braces; modems and serial entries are
	// bare objects and go in square brackets. The counts are the record's own constants, so these
	// lists grow with them.
	doc += ",\n" + member("network", list('{', '}', VOSTREL_MAX_NETWORKS,
					      network));
	doc += ",\n" + member("switch", list('{', '}', VOSTREL_MAX_SWITCHES,
					     switch_object));
	doc += ",\n" + member("modems", list('[', ']', VOSTREL_MAX_MODEMS, modem));
	doc += ",\n" + member("hwinfo", hwinfo());
	doc += ",\n" + member("release_version", quoted("7.14.2"));
	doc += ",\n" + member("serial", list('[', ']', VOSTREL_MAX_SERIAL, serial));
	return doc + "\n}\n";
}

} // namespace bench
