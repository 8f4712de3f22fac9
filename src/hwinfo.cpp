// The hardware feature flags and the feature query.

#include <cstddef>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace vostrel {

// The 36 features the record knows by name. The order is the key list's own
// and differs from the bit order of vostrel_hwinfo.
constexpr blobmsg_policy hwinfo_policy[] = {
	{"dual_band_ssid", BLOBMSG_TYPE_BOOL},
	{"dual_sim", BLOBMSG_TYPE_BOOL},
	{"at_sim", BLOBMSG_TYPE_BOOL},
	{"mobile", BLOBMSG_TYPE_BOOL},
	{"wifi", BLOBMSG_TYPE_BOOL},
	{"usb", BLOBMSG_TYPE_BOOL},
	{"wps", BLOBMSG_TYPE_BOOL},
	{"gps", BLOBMSG_TYPE_BOOL},
	{"sfp_port", BLOBMSG_TYPE_BOOL},
	{"ios", BLOBMSG_TYPE_BOOL},
	{"bluetooth", BLOBMSG_TYPE_BOOL},
	{"poe", BLOBMSG_TYPE_BOOL},
	{"ethernet", BLOBMSG_TYPE_BOOL},
	{"sfp_switch", BLOBMSG_TYPE_BOOL},
	{"rs232", BLOBMSG_TYPE_BOOL},
	{"rs232_control", BLOBMSG_TYPE_BOOL},
	{"rs485", BLOBMSG_TYPE_BOOL},
	{"console", BLOBMSG_TYPE_BOOL},
	{"m2_modem", BLOBMSG_TYPE_BOOL},
	{"dual_modem", BLOBMSG_TYPE_BOOL},
	{"sd_card", BLOBMSG_TYPE_BOOL},
	{"sw_rst_on_init", BLOBMSG_TYPE_BOOL},
	{"dsa", BLOBMSG_TYPE_BOOL},
	{"nat_offloading", BLOBMSG_TYPE_BOOL},
	{"hw_nat", BLOBMSG_TYPE_BOOL},
	{"vcert", BLOBMSG_TYPE_BOOL},
	{"port_link", BLOBMSG_TYPE_BOOL},
	{"multi_tag", BLOBMSG_TYPE_BOOL},
	{"micro_usb", BLOBMSG_TYPE_BOOL},
	{"soft_port_mirror", BLOBMSG_TYPE_BOOL},
	{"gigabit_port", BLOBMSG_TYPE_BOOL},
	{"2_5_gigabit_port", BLOBMSG_TYPE_BOOL},
	{"esim", BLOBMSG_TYPE_BOOL},
	{"custom_usbcfg", BLOBMSG_TYPE_BOOL},
	{"mbus", BLOBMSG_TYPE_BOOL},
	{"urc_control", BLOBMSG_TYPE_BOOL},
};

namespace {

constexpr std::size_t hwinfo_keys = std::size(hwinfo_policy);

// Bit-fields cannot be addressed, so each key sets its flag through a
// function of its own.
using flag_setter = void (*)(vostrel_hwinfo &);

struct hwinfo_flag {
	const char *key;
	flag_setter set;
};

// Row i sets the flag of hwinfo_policy entry i.
constexpr hwinfo_flag hwinfo_flags[] = {
	{"dual_band_ssid", [](vostrel_hwinfo &h) { h.dual_band_ssid = 1; }},
	{"dual_sim", [](vostrel_hwinfo &h) { h.dual_sim = 1; }},
	{"at_sim", [](vostrel_hwinfo &h) { h.at_sim = 1; }},
	{"mobile", [](vostrel_hwinfo &h) { h.mobile = 1; }},
	{"wifi", [](vostrel_hwinfo &h) { h.wifi = 1; }},
	{"usb", [](vostrel_hwinfo &h) { h.usb = 1; }},
	{"wps", [](vostrel_hwinfo &h) { h.wps = 1; }},
	{"gps", [](vostrel_hwinfo &h) { h.gps = 1; }},
	{"sfp_port", [](vostrel_hwinfo &h) { h.sfp_port = 1; }},
	{"ios", [](vostrel_hwinfo &h) { h.ios = 1; }},
	{"bluetooth", [](vostrel_hwinfo &h) { h.bluetooth = 1; }},
	{"poe", [](vostrel_hwinfo &h) { h.poe = 1; }},
	{"ethernet", [](vostrel_hwinfo &h) { h.ethernet = 1; }},
	{"sfp_switch", [](vostrel_hwinfo &h) { h.sfp_switch = 1; }},
	{"rs232", [](vostrel_hwinfo &h) { h.rs232 = 1; }},
	{"rs232_control", [](vostrel_hwinfo &h) { h.rs232_control = 1; }},
	{"rs485", [](vostrel_hwinfo &h) { h.rs485 = 1; }},
	{"console", [](vostrel_hwinfo &h) { h.console = 1; }},
	{"m2_modem", [](vostrel_hwinfo &h) { h.m2_modem = 1; }},
	{"dual_modem", [](vostrel_hwinfo &h) { h.dual_modem = 1; }},
	{"sd_card", [](vostrel_hwinfo &h) { h.sd_card = 1; }},
	{"sw_rst_on_init", [](vostrel_hwinfo &h) { h.sw_rst_on_init = 1; }},
	{"dsa", [](vostrel_hwinfo &h) { h.dsa = 1; }},
	{"nat_offloading", [](vostrel_hwinfo &h) { h.nat_offloading = 1; }},
	{"hw_nat", [](vostrel_hwinfo &h) { h.hw_nat = 1; }},
	{"vcert", [](vostrel_hwinfo &h) { h.vcert = 1; }},
	{"port_link", [](vostrel_hwinfo &h) { h.port_link = 1; }},
	{"multi_tag", [](vostrel_hwinfo &h) { h.multi_tag = 1; }},
	{"micro_usb", [](vostrel_hwinfo &h) { h.micro_usb = 1; }},
	{"soft_port_mirror", [](vostrel_hwinfo &h) { h.soft_port_mirror = 1; }},
	{"gigabit_port", [](vostrel_hwinfo &h) { h.gigabit_port = 1; }},
	{"2_5_gigabit_port", [](vostrel_hwinfo &h) { h.gigabit_port_2_5 = 1; }},
	{"esim", [](vostrel_hwinfo &h) { h.esim = 1; }},
	{"custom_usbcfg", [](vostrel_hwinfo &h) { h.custom_usbcfg = 1; }},
	{"mbus", [](vostrel_hwinfo &h) { h.mbus = 1; }},
	{"urc_control", [](vostrel_hwinfo &h) { h.urc_control = 1; }},
};

constexpr bool same_text(const char *a, const char *b)
{
	while (*a && *a == *b) {
		a++;
		b++;
	}
	return *a == *b;
}

constexpr bool flags_follow_policy()
{
	for (std::size_t i = 0; i < hwinfo_keys; i++)
		if (!same_text(hwinfo_flags[i].key, hwinfo_policy[i].name))
			return false;
	return true;
}

static_assert(hwinfo_keys == 36, "36 feature keys");
static_assert(std::size(hwinfo_flags) == hwinfo_keys, "one setter per key");
static_assert(flags_follow_policy(), "setters in key-list order");

} // namespace

void parse_hwinfo(vostrel_board *board, const blob_attr *hwinfo)
{
	blob_attr *tb[hwinfo_keys];
	parse_keys(hwinfo_policy, tb, hwinfo);

	vostrel_hwinfo flags;
	std::memset(&flags, 0, sizeof(flags));
	for (std::size_t i = 0; i < hwinfo_keys; i++)
		if (tb[i] && blobmsg_get_bool(tb[i]))
			hwinfo_flags[i].set(flags);
	std::memcpy(&board->hwinfo, &flags, sizeof(flags));
}

} // namespace vostrel

using namespace vostrel;

// Answers from the raw copy of "hwinfo" in the cache, searched in place, so
// that any boolean member counts, not only the 36 flags.
int vostrel_get_hwinfo(const char *name)
{
	if (!name)
		return 3;
	const int status = board_request(nullptr);
	if (status != 0)
		return status;

	const blob_attr *raw = g_board_cache.hwinfo_raw;
	if (!attr_is_sound(raw))
		return 1;

	const std::size_t len = std::strlen(name);
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, raw, rem)
	{
		// The type and the name's length rule out almost every member,
		// so they are read first, from the header alone (the walk keeps
		// the payload inside the copy, and a BOOL member's payload holds
		// the two bytes of the length); the full soundness check then
		// only runs for a member that may match.
		if (!blob_is_extended(cur) || blob_id(cur) != BLOBMSG_TYPE_BOOL ||
		    blob_len(cur) < sizeof(blobmsg_hdr))
			continue;
		const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(cur));
		if (static_cast<std::size_t>(blobmsg_namelen(hdr)) != len)
			continue;
		if (!attr_is_sound(cur) || blobmsg_data_len(cur) < 1)
			continue;
		if (std::strcmp(blobmsg_name(cur), name) != 0)
			continue;
		return blobmsg_get_bool(cur) ? 0 : 1;
	}
	return 1;
}
