// SPDX-License-Identifier: ISC
// The linter's own parts: a run and how findings join it (lint.cpp), and the
// walk of the rules over a document, shared by the library's profile
// (library.cpp) and OpenWrt's (openwrt.cpp): the path and its place in the
// text, the findings, and the rules both profiles run on the same sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "board_file.h"
#include "internal.h"
#include "lint.h"
#include "output.h"
#include "walk.h"

namespace tool {

// A message may end in a hint that names the entry ("write {"name": "lan1"}
// for "lan1""), after this separator: neighbours are compared without it,
// and a run of them keeps the first one's.
constexpr char hint_mark = '\x1f';

// The finding that waits for its next neighbour: the same file, rule and
// message at the next index of the same list widens it into a run.
struct pending_finding {
	bool held = false;
	rule_id rule;
	int file;
	span at;
	char path[1024];
	std::size_t prefix; // the length of path before its last index, or its length
	long first, last;   // that index for the first and last entry, -1 for none
	std::size_t count;
	char message[800];
	std::size_t key_len; // the length of message without its hint
	bool has_fix;
	char fix_text[256], fix_what[128];
};

struct lint_run {
	const finding_sink *out;
	check_options options;
	int status = LINT_CLEAN;
	int files = 0; // the files named to the sink so far
	std::size_t errors = 0, warnings = 0;
	pending_finding pending;
};

// Adds a finding, or widens the pending one when this is its next
// neighbour. A rule the run leaves out (excluded, or of the other profile)
// adds nothing.
void add_finding(lint_run &run, rule_id rule, int file, const char *path, const span &at,
		 const char *text, const fix *mend = nullptr);

// Checks the blob of one document. index gives the positions in the text
// (NULL: none); rejected says what a missing or mistyped required section
// leads to; ended_early, when set, where the text's document ends before
// its end (what follows is ignored).
void check_document(lint_run &run, int file, const position_index *index, const char *rejected,
		    const span *ended_early, const blob_attr *doc);

// The serial vocabulary the rules hold lists against, set up once a run.
void set_up_rules();

struct checker {
	lint_run *run;
	int file;
	const position_index *index;
	// What a missing or mistyped required section leads to.
	const char *rejected;
	// Where the document ends before its text does, or NULL.
	const span *ended_early;
	char path[1024];
	std::size_t len;
	std::size_t marks[64]; // the path's length before each step
	int depth;
	bool usb; // "hwinfo" sets the USB serial flag, which "serial" needs
};

// The path one step deeper; pop() goes back to the length they return.
std::size_t push_name(checker &c, const char *name);
std::size_t push_index(checker &c, int index);
void pop(checker &c, std::size_t old);

// A finding at the current path.
void finding_at(checker &c, rule_id rule, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// A finding with a way to mend it (NULL: none): the text that replaces the
// current path's value.
void finding_fix(checker &c, rule_id rule, const fix *mend, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));

// A text from the file for a message.
using quoted = quoted_text<96>;

// Reports the unknown member name at the current path, with near the known
// key it is a small edit from (NULL: none): as a misspelt section at the
// top level (misspelt_section), else as a misspelt key, else as unknown
// with the message unknown (NULL: not worth a finding).
void unknown_member(checker &c, const char *near, bool misspelt_section, const char *unknown);

// The text of a STRING attribute, NULL for none or another type.
const char *text_of(const blob_attr *attr);
// The member of a table by name, or NULL (also when table is none). A
// document's blob holds no key twice in one table: json-c keeps the last
// value of a repeated key, and the library's own reader leaves a text with
// one to json-c.
inline const blob_attr *member(const blob_attr *table, const char *name)
{
	return vostrel::member_of(table, name);
}

// The model's "name" and "id", each a text that is not empty: lacking is
// the finding on one that is not, a printf of its key (as %1$s).
void check_model_fields(checker &c, const blob_attr *model, const char *lacking);

// The JSON types of a key, as bits (view_tables.h): the phrase for a
// message ("an integer", "true or false"), and the bits of a blobmsg type.
const char *kinds_phrase(std::uint8_t kinds);
std::uint8_t kinds_of_type(int type);

// The value to write in place of v where a key needs wanted (bits as
// above): "write 2, not "2"" for a text of digits where an integer is
// needed, and the like; false when there is no such plain mend.
bool value_hint(const blob_attr *v, std::uint8_t wanted, char *out, std::size_t n);

// Reports the key name at the current path when jshn reads it as another
// key, each "-" as "_", that known(ctx, that key) says is known; true when
// it did.
using known_fn = bool (*)(const void *ctx, const char *key);
bool dash_key(checker &c, const char *name, known_fn known, const void *ctx);

// A text value by a value rule (mac_address, ip_address, or number_text:
// a number as atoi reads it), with a finding at the current path when the
// text does not pass it.
void check_value(checker &c, rule_id rule, const char *text);

// What a list past its capacity keeps, for a message: "the first 15
// networks", from the record's constants.
struct first_entries {
	char text[160];
	first_entries(int count, const char *what)
	{
		// what is put, not printed: GCC 12 takes a text of a pool
		// (text_pool.h) whose offset it folds for one without its NUL,
		// and warns of a printf of it.
		sink s = sink::into(text, sizeof(text));
		s.printf("the first %d ", count);
		s.put(what);
	}
};

// Walks the members of a table (named) or the elements of an array, with the
// path pointing at each, and calls check(c, entry, index, ctx) for the first
// capacity of them; each one after those is reported as dropped ("the
// library keeps KEPT"). Returns how many it checked.
using entry_check = void (*)(checker &c, const blob_attr *entry, int index, void *ctx);
std::size_t each_entry(checker &c, const blob_attr *list, bool named, int capacity, const char *kept,
		       entry_check check, void *ctx);

// The array at key of entry, when it is one: each_entry over all of its
// elements, with the path at key. False when there is no such array.
bool each_element(checker &c, const blob_attr *entry, const char *key, entry_check check, void *ctx);

// A value of another type than its readers need: "is TYPE, NEEDS NEEDED:
// THEN", with the hint given, else the value to write where there is a
// plain one of the kinds hint_kinds (0: no hint).
void type_finding(checker &c, rule_id rule, const blob_attr *v, const char *needs, const char *needed,
		  std::uint8_t hint_kinds, const char *then, const char *hint = nullptr);

// The number of an integer attribute: one of 64 bits as it is, any other
// as a signed one of 32 bits.
inline std::int64_t integer_of(const blob_attr *v)
{
	auto *a = const_cast<blob_attr *>(v);
	return blob_id(v) == BLOBMSG_TYPE_INT64 ? static_cast<std::int64_t>(blobmsg_get_u64(a))
						: static_cast<std::int32_t>(blobmsg_get_u32(a));
}

// The port numbers of a switch's kept ports, for its roles.
struct port_numbers {
	std::int64_t nums[VOSTREL_MAX_SWITCH_PORTS];
	int count = 0;
	// An integer port number, while there is room.
	void add(const blob_attr *num)
	{
		if (count < VOSTREL_MAX_SWITCH_PORTS)
			nums[count++] = integer_of(num);
	}
	bool has(std::int64_t n) const
	{
		for (int i = 0; i < count; i++)
			if (nums[i] == n)
				return true;
		return false;
	}
};

// What the roles of a switch are checked against: its name, and its port
// numbers (NULL: it lists no ports).
struct switch_ports {
	const char *name;
	const port_numbers *ports;
};

// The port list of a role (an entry of a switch's "roles"), when it has one,
// against its switch, a switch_ports at ctx: an entry_check.
void check_role_ports(checker &c, const blob_attr *role, int index, void *ctx);

// The library's rules over the top-level section key, of the type the
// library needs (none for a section they have no rules for): how both
// profiles check this firmware's own sections. "hwinfo" sets the USB serial
// flag that "serial" needs.
void check_section(checker &c, int key, const blob_attr *value);

// The rules over a document in OpenWrt's profile.
void check_openwrt(checker &c, const blob_attr *doc);

} // namespace tool
