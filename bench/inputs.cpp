// SPDX-License-Identifier: ISC
// The benchmark's generated files besides the largest board: objects far
// wider than any board has, a document just past the blob's length limit,
// and realistic boards of every size from 1 KB to 16 MB.

#include "bench.h"

#include <cstdio>
#include <string>

namespace bench {

namespace {

// The text after the opening brace of the document's "hwinfo", or npos.
std::size_t hwinfo_body(const std::string &doc)
{
	const std::size_t key = doc.find("\"hwinfo\"");
	if (key == std::string::npos)
		return key;
	const std::size_t brace = doc.find('{', key);
	return brace == std::string::npos ? brace : brace + 1;
}

// The document with members (each followed by a comma) put first in its
// "hwinfo".
std::string with_hwinfo_members(const std::string &doc, const std::string &members)
{
	const std::size_t at = hwinfo_body(doc);
	if (at == std::string::npos)
		return doc;
	return doc.substr(0, at) + members + doc.substr(at);
}

std::string lan(int n, int ports)
{
	char head[256];
	std::snprintf(head, sizeof(head),
		      "\t\t\"lan%d\": {\n\t\t\t\"device\": \"br-lan%d\",\n"
		      "\t\t\t\"ifname\": \"eth0.%d\",\n"
		      "\t\t\t\"macaddr\": \"00:1e:42:%02x:%02x:10\",\n"
		      "\t\t\t\"proto\": \"static\",\n\t\t\t\"protocol\": \"static\",\n"
		      "\t\t\t\"default_ip\": \"192.168.%d.1\",\n\t\t\t\"ports\": [",
		      n, n, n, (n >> 8) & 0xff, n & 0xff, n & 0xff);
	std::string out = head;
	for (int p = 0; p < ports; p++) {
		char port[256];
		std::snprintf(port, sizeof(port),
			      "%s\n\t\t\t\t{\n\t\t\t\t\t\"name\": \"LAN%d\",\n"
			      "\t\t\t\t\t\"type\": \"eth\",\n\t\t\t\t\t\"num\": \"%d\",\n"
			      "\t\t\t\t\t\"position\": \"%d\",\n\t\t\t\t\t\"block\": \"lan\"\n"
			      "\t\t\t\t}",
			      p ? "," : "", p + 1, p + 1, p + 1);
		out += port;
	}
	return out + "\n\t\t\t]\n\t\t}";
}

} // namespace

std::string wide_hwinfo_json(const std::string &doc, int extra)
{
	std::string members;
	char m[64];
	for (int i = 0; i < extra; i++) {
		std::snprintf(m, sizeof(m), "\n\t\t\"feature_%d\": %s,", i,
			      i % 3 ? "false" : "true");
		members += m;
	}
	return with_hwinfo_members(doc, members);
}

std::string shared_prefix_json(const std::string &doc, int keys, int key_len)
{
	std::string members;
	const std::string prefix(static_cast<std::size_t>(key_len - 8), 'k');
	char tail[16];
	for (int i = 0; i < keys; i++) {
		std::snprintf(tail, sizeof(tail), "%08d", i);
		members += "\n\t\t\"" + prefix + tail + "\": true,";
	}
	return with_hwinfo_members(doc, members);
}

std::string past_limit_json(const std::string &doc, std::size_t blob_limit)
{
	// Each element of the array is 212 bytes of blob (header, empty name,
	// 200 bytes, NUL, padding) for 203 bytes of text.
	const std::size_t per = 212;
	const std::size_t count = blob_limit / per + 64;
	const std::string element = "\"" + std::string(200, 'x') + "\",";
	std::string filler = "\"filler\": [";
	filler.reserve(count * element.size() + 32);
	for (std::size_t i = 0; i < count; i++)
		filler += element;
	filler.back() = ']';
	const std::size_t brace = doc.find('{');
	return doc.substr(0, brace + 1) + "\n\t" + filler + "," + doc.substr(brace + 1);
}

std::string realistic_json(std::size_t size)
{
	const std::string head =
		"{\n\t\"model\": {\n\t\t\"id\": \"northwind,nw-scaled\",\n"
		"\t\t\"name\": \"Northwind scaled\",\n\t\t\"platform\": \"ipq40xx\"\n\t},\n"
		"\t\"bridge\": {\n\t\t\"name\": \"br-lan\",\n"
		"\t\t\"macaddr\": \"00:1e:42:3a:5c:10\"\n\t},\n"
		"\t\"hwinfo\": {\n\t\t\"usb\": true,\n\t\t\"wifi\": true,\n"
		"\t\t\"mobile\": false,\n\t\t\"ethernet\": true\n\t},\n"
		"\t\"release_version\": \"7.14.2\",\n\t\"network\": {\n";
	const std::string tail = "\n\t}\n}\n";
	std::string networks;
	// One small network, then networks of 3 ports until the size is
	// reached.
	networks = lan(0, 1);
	for (int n = 1; head.size() + networks.size() + tail.size() < size; n++)
		networks += ",\n" + lan(n, 3);
	return head + networks + tail;
}

} // namespace bench
