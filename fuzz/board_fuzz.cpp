// SPDX-License-Identifier: ISC
// Fuzz target: the input is a board description file. It drives the record
// build, every lookup, the feature query, the raw view and the document view
// (which must agree with the record on the record's status), then releases
// the cache. Bytes after the first NUL, if any, become the fallback file (json-c
// rejects a NUL in a document, so the split costs the primary nothing).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "internal.h"
#include "walk.h"

namespace {

const char *const features[] = {
	"dual_sim", "usb", "bluetooth", "wifi", "dual_band_ssid", "wps",
	"mobile", "gps", "sfp_port", "ios", "at_sim", "poe", "ethernet",
	"sfp_switch", "rs232", "rs232_control", "rs485", "console",
	"dual_modem", "m2_modem", "sd_card", "sw_rst_on_init", "dsa",
	"nat_offloading", "hw_nat", "vcert", "port_link", "multi_tag",
	"micro_usb", "soft_port_mirror", "gigabit_port", "2_5_gigabit_port",
	"esim", "custom_usbcfg", "mbus", "urc_control", "", "no_such_feature",
};

// A section that every board has, one that may be missing, one that may be
// only in the fallback, and two that no board has.
const char *const top_keys[] = {"model", "serial", "system", "", "no_such_key"};

// The two files, made once per process and rewritten for every input.
struct files {
	char primary[64] = "/tmp/vostrel-fuzz-XXXXXX";
	char fallback[64] = "/tmp/vostrel-fuzz-XXXXXX";
	files()
	{
		const int a = mkstemp(primary);
		const int b = mkstemp(fallback);
		if (a < 0 || b < 0)
			std::abort();
		close(a);
		close(b);
	}
	~files()
	{
		unlink(primary);
		unlink(fallback);
	}
};

void write_file(const char *path, const uint8_t *data, size_t size)
{
	const int fd = open(path, O_WRONLY | O_TRUNC);
	if (fd < 0)
		std::abort();
	while (size > 0) {
		const ssize_t n = write(fd, data, size);
		if (n <= 0)
			std::abort();
		data += n;
		size -= static_cast<size_t>(n);
	}
	close(fd);
}

// Reads every byte that a string of the record points to, so that a string
// the build did not terminate or already released shows up under ASan.
volatile size_t sink;

void touch(const char *s)
{
	if (is_string_defined(s))
		sink = sink + std::strlen(s);
}

void touch(const blob_attr *attr)
{
	if (!attr)
		return;
	const auto *b = static_cast<const unsigned char *>(blob_data(attr));
	for (size_t i = 0; i < blob_len(attr); i++)
		sink = sink + b[i];
}

void touch(const vostrel_modem &m)
{
	touch(m.id), touch(m.vendor), touch(m.product), touch(m.type);
	touch(m.desc), touch(m.service_modes);
	touch(vostrel_modem_type_itoa(m.modem_type));
}

// A count outside its capacity is a fault of the build in itself.
void check_count(int64_t count, int64_t capacity)
{
	if (count < 0 || count > capacity)
		std::abort();
}

void touch(const vostrel_board &b)
{
	check_count(b.network_count, VOSTREL_MAX_NETWORKS);
	check_count(b.switch_count, VOSTREL_MAX_SWITCHES);
	check_count(b.modem_count, VOSTREL_MAX_MODEMS);
	check_count(b.serial_count, VOSTREL_MAX_SERIAL);
	touch(b.model_id), touch(b.model_name), touch(b.model_platform);
	touch(b.bridge_name), touch(b.bridge_macaddr), touch(b.release_version);
	touch(b.hwinfo_raw);
	for (int32_t i = 0; i < b.network_count; i++) {
		const vostrel_network &n = b.networks[i];
		check_count(n.port_count, VOSTREL_MAX_NET_PORTS);
		touch(n.name), touch(n.device), touch(n.ifname), touch(n.macaddr);
		touch(n.proto), touch(n.protocol), touch(n.default_ip);
		for (uint32_t p = 0; p < n.port_count; p++) {
			const vostrel_net_port &port = n.ports[p];
			touch(port.name), touch(port.type), touch(port.num);
			touch(port.position), touch(port.block);
		}
	}
	for (int32_t i = 0; i < b.switch_count; i++) {
		const vostrel_switch &s = b.switches[i];
		check_count(s.port_count, VOSTREL_MAX_SWITCH_PORTS);
		check_count(s.role_count, VOSTREL_MAX_SWITCH_ROLES);
		touch(s.name);
		for (int32_t p = 0; p < s.port_count; p++)
			touch(s.ports[p].device), touch(s.ports[p].role);
		for (int32_t r = 0; r < s.role_count; r++) {
			touch(s.roles[r].role), touch(s.roles[r].ports);
			touch(s.roles[r].device);
		}
	}
	for (int32_t i = 0; i < b.modem_count; i++)
		touch(b.modems[i]);
	for (int32_t i = 0; i < b.serial_count; i++) {
		touch(b.serial[i].device);
		touch(b.serial[i].path);
	}
}

// An emitter that checks the stream is well formed: a key inside every
// object and none inside an array, every close matching its open, texts
// readable to their length.
struct stream_check {
	bool arrays[256];
	int depth = 0;

	void value(const char *key)
	{
		const bool in_array = depth == 0 || arrays[depth - 1];
		if (in_array != (key == nullptr))
			std::abort();
		if (key)
			sink = sink + std::strlen(key);
	}
	static stream_check &of(void *c) { return *static_cast<stream_check *>(c); }
	vostrel::record_emitter emitter()
	{
		return {
			this,
			[](void *c, const char *key, bool array) {
				stream_check &s = of(c);
				s.value(key);
				if (s.depth == 256)
					std::abort();
				s.arrays[s.depth++] = array;
			},
			[](void *c, bool array) {
				stream_check &s = of(c);
				if (s.depth == 0 || s.arrays[s.depth - 1] != array)
					std::abort();
				s.depth--;
			},
			[](void *c, const char *key, const char *value, std::size_t len) {
				of(c).value(key);
				for (std::size_t i = 0; i < len; i++)
					sink = sink + static_cast<unsigned char>(value[i]);
			},
			[](void *c, const char *key, long long) { of(c).value(key); },
			[](void *c, const char *key, bool) { of(c).value(key); },
			[](void *c, const char *key) { of(c).value(key); },
			[](void *c, const char *key, double) { of(c).value(key); },
		};
	}
};

// The document view: its record status is the record's own, and its walk
// and modem lookups are well formed.
void check_view(int record_status)
{
	vostrel::board_view v;
	const int status = vostrel::load_view(&v);
	if (v.record_status != record_status || (status == 0) != (v.doc != nullptr) ||
	    (record_status == 0 && status != 0))
		std::abort();
	if (v.doc) {
		stream_check whole;
		vostrel::walk_view(v, whole.emitter());
		if (whole.depth != 0)
			std::abort();
		for (int i = 0; i < 3; i++) {
			const int index = vostrel::view_find_modem(v.doc, i == 1 ? "" : nullptr, i == 2, 1);
			if (index >= 0) {
				stream_check one;
				vostrel::walk_view_modem(v.doc, index, one.emitter());
				if (one.depth != 0)
					std::abort();
			}
		}
	}
	std::free(v.doc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static files f;
	const auto *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
	const size_t primary_size = nul ? static_cast<size_t>(nul - data) : size;
	write_file(f.primary, data, primary_size);
	if (nul)
		write_file(f.fallback, nul + 1, size - primary_size - 1);
	vostrel::paths = {f.primary, nul ? f.fallback : nullptr};

	vostrel_board board;
	std::memset(&board, 0xa5, sizeof(board));
	const int status = vostrel_get_struct(&board);
	vostrel_modem m;
	if (status != 0) {
		// Without a record every lookup fails the same way, reading
		// the files again: once each is enough.
		if (vostrel_get_default_modem(&m) != 3 ||
		    vostrel_get_hwinfo("usb") != status)
			std::abort();
	} else {
		// What the caller got is what the cache holds, and a second
		// request is served from it unchanged.
		if (std::memcmp(&board, &g_board_cache, sizeof(board)) != 0)
			std::abort();
		vostrel_board again;
		if (vostrel_get_struct(&again) != 0 ||
		    std::memcmp(&board, &again, sizeof(board)) != 0)
			std::abort();
		touch(board);
		// The lookups, with every id and number the board has and a few
		// it has not.
		if (vostrel_get_default_modem(&m) == 0)
			touch(m);
		for (int32_t i = 0; i < board.modem_count; i++) {
			if (board.modems[i].id &&
			    vostrel_get_modem_by_id(board.modems[i].id, &m) == 0)
				touch(m);
			if (vostrel_get_modem_by_num(board.modems[i].num, &m) == 0)
				touch(m);
		}
		vostrel_get_modem_by_id("", &m);
		vostrel_get_modem_by_num(-1, &m);
		for (const char *name : features)
			vostrel_get_hwinfo(name);
		vostrel_get_hwinfo(nullptr);
	}

	blob_attr *out = nullptr;
	vostrel_get(nullptr, &out);
	touch(out);
	std::free(out);
	for (const char *key : top_keys) {
		vostrel_get(key, &out);
		touch(out);
		std::free(out);
	}

	check_view(status);

	vostrel_free();
	return 0;
}
