// SPDX-License-Identifier: ISC
// The rules of `vostrel check`: every kind of finding with its id, level and
// a line that explains it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools_api.h"

namespace tool {

enum class level : unsigned char { error, warning, note };

// The sets of rules a check runs: the library's own reading of the file
// (the default), or stock OpenWrt's (its generator's sections and keys, read
// by its shell, C and ucode readers).
enum class profile : unsigned char { library, openwrt };

// Which profiles a rule belongs to: bit N for profile N.
constexpr unsigned char in_library = 1u << static_cast<unsigned>(profile::library);
constexpr unsigned char in_openwrt = 1u << static_cast<unsigned>(profile::openwrt);
constexpr unsigned char in_both = in_library | in_openwrt;

// Every kind of finding, each with a stable id that the output shows and
// --exclude takes. The order is that of rules[] and of --list-rules.
enum class rule_id : unsigned char {
	// The text, as json-c reads it.
	byte_order_mark,
	invalid_json,
	empty_file,
	top_not_object,
	trailing_data,
	duplicate_key,
	comment,
	trailing_comma,
	single_quote,
	non_finite_number,
	leading_zero,
	bare_word,
	// What the library cannot read at all.
	unreadable_file,
	absent_file,
	blob_too_large,
	key_too_long,
	// Keys and types.
	missing_section,
	misspelt_section,
	wrong_type,
	not_object,
	string_port,
	unknown_key,
	misspelt_key,
	baudrate_key,
	openwrt_key,
	dash_key,
	// Capacities.
	over_capacity,
	text_cut,
	// Values.
	model_field,
	no_device,
	nul_text,
	mac_address,
	ip_address,
	role_port,
	unknown_port,
	shared_port,
	number_text,
	unknown_serial_value,
	several_devices,
	duplicate_primary,
	duplicate_modem_id,
	duplicate_modem_num,
	count
};

// The text of the rules' pool at offset.
const char *rule_text(std::uint16_t offset) VOSTREL_TOOLS_NAME(rule_text);

// A rule's id and summary are held in one pool of texts (rules.cpp), the
// row naming them by their offsets in it, so that the table holds no pointer
// for the loader to fix up and no room of its own for the longest id.
struct rule {
	rule_id which;
	level lvl;
	unsigned char profiles;
	std::uint16_t id_at, summary_at;

	// The id, as the output shows it and --exclude takes it.
	const char *id() const { return rule_text(id_at); }
	// One line for --list-rules and the SARIF rules.
	const char *summary() const { return rule_text(summary_at); }
};

constexpr std::size_t rule_count = static_cast<std::size_t>(rule_id::count);

// The rules in the order of rule_id.
struct rule_table {
	rule rows[rule_count];

	const rule *begin() const { return rows; }
	const rule *end() const { return rows + rule_count; }
};
extern const rule_table rules VOSTREL_TOOLS_NAME(rules);
static_assert(rule_count <= 64, "--exclude keeps a bit per rule");

inline const rule &rule_of(rule_id r)
{
	return rules.rows[static_cast<std::size_t>(r)];
}
// The rule of an id as the command line gives it, or NULL. Inline: only
// the command looks a rule up by its id, so the private object need not
// export it.
inline const rule *find_rule(const char *id, std::size_t len)
{
	for (const rule &r : rules)
		if (std::strncmp(r.id(), id, len) == 0 && r.id()[len] == '\0')
			return &r;
	return nullptr;
}
const char *level_name(level lvl) VOSTREL_TOOLS_NAME(level_name);
// "library", "openwrt", or "both" for a rule of both profiles.
const char *profiles_name(unsigned char profiles) VOSTREL_TOOLS_NAME(profiles_name);
// The profile of a name as the command line gives it; false when it is none.
bool find_profile(const char *name, profile *out) VOSTREL_TOOLS_NAME(find_profile);

} // namespace tool
