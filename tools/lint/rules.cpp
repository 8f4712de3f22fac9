// SPDX-License-Identifier: ISC
// The linter's rules: every kind of finding with its id, level, profiles and
// a line that explains it.

#include <cstring>

#include "rules.h"
#include "text_pool.h"

namespace tool {

namespace {

// The rules as they are written; only the build reads this table, to make
// rules and the pool of summaries.
struct rule_text {
	// Has to equal the row's position in rule_texts. It is what lets the build notice a row put in
	// the wrong place, since the other fields carry no order.
	rule_id which;
	const char *id;
	level lvl;
	const char *summary;
	// A row that stops at its summary gets both bits; only a rule meant for a single profile
	// spells out this last field.
	unsigned char profiles = in_both;
};

// A new rule needs an enumerator in rule_id and a row at the same position here. Giving it only
// one of the two, or two different positions, stops the build at the assertions below.
constexpr rule_text rule_texts[] = {
	{rule_id::byte_order_mark, "byte-order-mark", level::error,
	 "the file starts with a UTF-8 byte order mark, which json-c does not read"},
	{rule_id::invalid_json, "invalid-json", level::error, "the text is not JSON that json-c reads"},
	{rule_id::empty_file, "empty-file", level::error, "the file holds nothing but white space"},
	{rule_id::top_not_object, "top-not-object", level::error,
	 "the top-level value is not an object"},
	{rule_id::trailing_data, "trailing-data", level::error,
	 "the document ends before the file does: json-c ignores the rest, and what it holds is lost"},
	{rule_id::duplicate_key, "duplicate-key", level::warning,
	 "a key repeats in one object: json-c keeps only the later value"},
	{rule_id::comment, "comment", level::note, "a comment: json-c skips it, strict JSON parsers reject it"},
	{rule_id::trailing_comma, "trailing-comma", level::note,
	 "a comma before a closing } or ]: json-c accepts it, strict JSON parsers do not"},
	{rule_id::single_quote, "single-quote", level::note,
	 "a string in single quotes: json-c reads it, strict JSON parsers do not"},
	{rule_id::non_finite_number, "non-finite-number", level::note,
	 "NaN or Infinity: json-c reads it, strict JSON parsers do not"},
	{rule_id::leading_zero, "leading-zero", level::note,
	 "a number with a leading zero: json-c reads it, strict JSON parsers do not"},
	{rule_id::bare_word, "bare-word", level::note,
	 "a word that is no JSON literal (True, NULL, ...): json-c reads it, strict JSON parsers do not"},
	{rule_id::unreadable_file, "unreadable-file", level::error,
	 "the file cannot be opened, or the library does not trust it"},
	{rule_id::absent_file, "absent-file", level::note,
	 "the primary file is absent and the library reads its fallback file"},
	{rule_id::blob_too_large, "blob-too-large", level::error,
	 "the document is larger than a blob can hold"},
	{rule_id::key_too_long, "key-too-long", level::error, "a key is longer than a blob name can hold"},
	{rule_id::missing_section, "missing-section", level::error,
	 "a section the library requires is missing: it rejects the document", in_library},
	{rule_id::misspelt_section, "misspelt-section", level::error,
	 "a top-level key a small edit away from a known section: that section is lost"},
	{rule_id::wrong_type, "wrong-type", level::error,
	 "a known key holds another JSON type than its readers need: it is treated as absent"},
	{rule_id::not_object, "not-object", level::error, "an entry that must be an object is not one"},
	{rule_id::string_port, "string-port", level::error,
	 "a network port written as a string, as OpenWrt writes DSA boards: the library needs an object",
	 in_library},
	{rule_id::unknown_key, "unknown-key", level::warning,
	 "a key that the profile's readers (the library, or OpenWrt's) do not read"},
	{rule_id::misspelt_key, "misspelt-key", level::warning,
	 "an unknown key a small edit away from a known one"},
	{rule_id::baudrate_key, "baudrate-key", level::warning,
	 "a modem's baud rate under \"baudrate\", a key the library does not read: it has a spelling of its own"},
	{rule_id::openwrt_key, "openwrt-key", level::note,
	 "a key OpenWrt's board.json generator writes and the library does not read", in_library},
	{rule_id::dash_key, "dash-key", level::error,
	 "a key with a \"-\" where OpenWrt's readers expect \"_\": jshn turns it into another, known key, "
	 "which C and ucode readers do not see"},
	{rule_id::over_capacity, "over-capacity", level::error,
	 "entries past what the record holds: they are dropped", in_library},
	{rule_id::text_cut, "text-cut", level::error, "a text longer than its field: it is cut", in_library},
	{rule_id::model_field, "model-field", level::warning, "the model has no name or no id"},
	{rule_id::no_device, "no-device", level::warning,
	 "a network names no device (with the openwrt profile: neither a device nor ports)"},
	{rule_id::nul_text, "nul-text", level::warning,
	 "a text holds a NUL (\\u0000): the library's texts end there, and the rest is lost"},
	{rule_id::mac_address, "mac-address", level::warning, "a text that is no MAC address"},
	{rule_id::ip_address, "ip-address", level::warning, "a text that is no IP address"},
	{rule_id::role_port, "role-port", level::warning, "a word of a switch role's port list that is no port"},
	{rule_id::unknown_port, "unknown-port", level::warning,
	 "a switch role names a port the switch does not have"},
	{rule_id::shared_port, "shared-port", level::warning,
	 "a port is listed by two networks: both would bridge it", in_openwrt},
	{rule_id::number_text, "number-text", level::warning,
	 "a number written as text that the library reads otherwise than it looks"},
	{rule_id::unknown_serial_value, "unknown-serial-value", level::warning,
	 "a serial value the library does not know: it is ignored"},
	{rule_id::several_devices, "several-devices", level::warning,
	 "a serial entry lists several devices: the library keeps the last"},
	{rule_id::duplicate_primary, "duplicate-primary", level::warning,
	 "more than one built-in primary modem: the default lookup returns the first"},
	{rule_id::duplicate_modem_id, "duplicate-modem-id", level::warning,
	 "two modems share an id: the lookup by id finds the first"},
	{rule_id::duplicate_modem_num, "duplicate-modem-num", level::warning,
	 "two modems share a num: the lookup by num finds the first"},
};

// Checked before the order: rules_in_order counts to rule_count, not to the table's own length, so
// on its own it would pass over surplus rows at the end.
static_assert(sizeof(rule_texts) / sizeof(rule_texts[0]) == rule_count, "a row for every rule");

// Compares each row's which with its index, so row 4 has to be trailing_data, the fifth
// enumerator. rule_of depends on this, as it indexes the finished table by the enumerator's value
// without comparing which.
constexpr bool rules_in_order()
{
	for (std::size_t i = 0; i < rule_count; i++)
		if (static_cast<std::size_t>(rule_texts[i].which) != i)
			return false;
	return true;
}
static_assert(rules_in_order(), "rules[] follows rule_id");

// The ids, then the summaries.
struct text_list {
	// The id of rule i is at i and its summary at rule_count + i. With 42 rules, trailing_data (4)
	// has its id at 4 and its summary at 46.
	const char *text[2 * rule_count];
};

constexpr text_list texts_of()
{
	text_list list{};
	for (std::size_t i = 0; i < rule_count; i++) {
		list.text[i] = rule_texts[i].id;
		list.text[rule_count + i] = rule_texts[i].summary;
	}
	return list;
}

// A constexpr object of its own, because the pool's size is computed from it as a template
// argument, which has to be a constant expression.
constexpr text_list rule_text_list = texts_of();
// The list is gone through for two purposes: text_pool_size gives the size that the pool's type
// needs, then make_text_pool fills a pool of that size from the same texts.
constexpr auto pool = vostrel::make_text_pool<vostrel::text_pool_size(rule_text_list.text)>(rule_text_list.text);

// Turns the written rows into the compact ones, with offsets into pool in place of pointers. It
// keeps the row order, so the order asserted for rule_texts holds for rules too.
constexpr rule_table make_rules()
{
	rule_table t{};
	for (std::size_t i = 0; i < rule_count; i++) {
		rule &r = t.rows[i];
		r.which = rule_texts[i].which;
		r.lvl = rule_texts[i].lvl;
		r.profiles = rule_texts[i].profiles;
		// The text asked for has to be among those texts_of listed. The offset is kept in 16 bits,
		// so the pool's texts have to start below 65536.
		r.id_at = pool.offset_of(rule_texts[i].id);
		r.summary_at = pool.offset_of(rule_texts[i].summary);
	}
	return t;
}

} // namespace

constexpr rule_table rules = make_rules();

// Takes a row's id_at or summary_at. Callers such as find_rule compare the result as a C string,
// so it has to end in a NUL.
const char *rule_text(std::uint16_t offset)
{
	return pool.at(offset);
}

const char *level_name(level lvl)
{
	switch (lvl) {
	case level::error: return "error";
	case level::warning: return "warning";
	// Stands for level::note, and for any value outside the enumeration, so the function returns a
	// text on every path.
	default: return "note";
	}
}

const char *profiles_name(unsigned char profiles)
{
	// The whole mask is compared, not single bits: 1 is "library", 2 is "openwrt", and 3, like any
	// other value, falls to "both".
	switch (profiles) {
	case in_library: return "library";
	case in_openwrt: return "openwrt";
	default: return "both";
	}
}

// Needs a NUL-terminated name, matched whole and in lower case. *out is written only on a match,
// so after false it holds what the caller put there.
bool find_profile(const char *name, profile *out)
{
	// Each profile by the name of its bit alone.
	for (unsigned p = 0; p <= static_cast<unsigned>(profile::openwrt); p++) {
		// For p = 0 the mask is 1 and the name "library"; for p = 1 it is 2 and "openwrt". A
		// single bit of these never gives "both", so that word is refused as a profile. A further
		// profile would need its own case in profiles_name as well as a higher loop bound.
		if (std::strcmp(profiles_name(static_cast<unsigned char>(1u << p)), name) == 0) {
			*out = static_cast<profile>(p);
			return true;
		}
	}
	return false;
}

} // namespace tool
