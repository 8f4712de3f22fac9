// SPDX-License-Identifier: ISC
// The document view as aligned text: the view walker's stream gathered into
// a json-c tree, then printed as "label value" lines, headed entries and
// tables, with "-" for what the file does not have.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <json-c/json.h>

#include "args.h"
#include "json_out.h"
#include "output.h"
#include "view_text.h"
#include "walk.h"

namespace tool {

namespace {

// --- The stream as a tree.

// All zero to begin with (calloc).
struct tree {
	static constexpr int max_depth = 160;
	json_object *stack[max_depth];
	int depth;
	json_object *root;
	bool failed;
};

// The type of v, NULL being json's null.
bool is(json_object *v, json_type type)
{
	return json_object_get_type(v) == type;
}

// Hands v to the tree. Once something could not be kept the tree is not
// printed, and nothing more is kept.
void add(tree &t, const char *key, json_object *v)
{
	if (t.failed) {
		json_object_put(v);
		return;
	}
	if (t.depth == 0) {
		json_object_put(t.root);
		t.root = v;
		return;
	}
	json_object *parent = t.stack[t.depth - 1];
	if (is(parent, json_type_array)) {
		if (json_object_array_add(parent, v) != 0) {
			json_object_put(v);
			t.failed = true;
		}
	} else if (json_object_object_add_ex(parent, key ? key : "", v,
					     JSON_C_OBJECT_ADD_KEY_IS_NEW) != 0) {
		// The view may show a key twice (a file that repeats one):
		// both are kept.
		json_object_put(v);
		t.failed = true;
	}
}

void tree_open(void *ctx, const char *key, bool array)
{
	auto &t = *static_cast<tree *>(ctx);
	json_object *v = array ? json_object_new_array() : json_object_new_object();
	if (!v || t.depth == tree::max_depth)
		t.failed = true;
	// The tree owns v; the stack points at it while it is open (and at
	// what is no longer there once the tree failed, when add() keeps
	// nothing more).
	add(t, key, v);
	if (t.depth < tree::max_depth)
		t.stack[t.depth++] = v;
}

void tree_close(void *ctx, bool)
{
	auto &t = *static_cast<tree *>(ctx);
	if (t.depth > 0)
		t.depth--;
}

void tree_text(void *ctx, const char *key, const char *value, std::size_t len)
{
	add(*static_cast<tree *>(ctx), key, json_object_new_string_len(value, static_cast<int>(len)));
}

void tree_number(void *ctx, const char *key, long long value)
{
	add(*static_cast<tree *>(ctx), key, json_object_new_int64(value));
}

void tree_boolean(void *ctx, const char *key, bool value)
{
	add(*static_cast<tree *>(ctx), key, json_object_new_boolean(value));
}

void tree_null(void *ctx, const char *key)
{
	add(*static_cast<tree *>(ctx), key, nullptr);
}

void tree_real(void *ctx, const char *key, double value)
{
	add(*static_cast<tree *>(ctx), key, json_object_new_double(value));
}

// --- The tree as text.

constexpr int line_width = 78;
constexpr int value_column = 20;
constexpr std::size_t max_columns = 8;

bool scalar(json_object *v)
{
	return !is(v, json_type_object) && !is(v, json_type_array);
}

// A container as compact JSON, its texts escaped as everywhere else (an
// invalid UTF-8 byte as U+FFFD, control characters escaped).
void put_compact(sink &s, json_object *v)
{
	switch (json_object_get_type(v)) {
	case json_type_object: {
		s.putc('{');
		const char *sep = "";
		json_object_object_foreach(v, key, member)
		{
			s.put(sep);
			put_escaped(s, key, true);
			s.put(": ");
			put_compact(s, member);
			sep = ", ";
		}
		s.putc('}');
		break;
	}
	case json_type_array: {
		s.putc('[');
		const std::size_t n = json_object_array_length(v);
		for (std::size_t i = 0; i < n; i++) {
			if (i)
				s.put(", ");
			put_compact(s, json_object_array_get_idx(v, i));
		}
		s.putc(']');
		break;
	}
	case json_type_string:
		put_escaped(s, json_object_get_string(v),
			    static_cast<std::size_t>(json_object_get_string_len(v)), true);
		break;
	case json_type_null:
		s.put("null");
		break;
	case json_type_boolean:
		s.put(json_object_get_boolean(v) ? "true" : "false");
		break;
	default:
		s.put(json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN));
		break;
	}
}

// A scalar as text: "-" for null, yes or no, a number, or the escaped text
// ("" for an empty one, which is there); a container as compact JSON.
void put_scalar(sink &s, json_object *v)
{
	switch (json_object_get_type(v)) {
	case json_type_null:
		s.putc('-');
		break;
	case json_type_boolean:
		s.put(json_object_get_boolean(v) ? "yes" : "no");
		break;
	case json_type_int:
		s.printf("%lld", static_cast<long long>(json_object_get_int64(v)));
		break;
	case json_type_double:
		s.put(json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN));
		break;
	case json_type_string:
		if (json_object_get_string_len(v) == 0)
			s.put("\"\"");
		else
			put_escaped(s, json_object_get_string(v),
				    static_cast<std::size_t>(json_object_get_string_len(v)), false);
		break;
	default:
		put_compact(s, v);
		break;
	}
}

std::size_t scalar_width(json_object *v)
{
	sink count{nullptr, nullptr, 0, 0, false};
	put_scalar(count, v);
	return count.len;
}

// How many columns a key takes, escaped.
std::size_t key_width(const char *key)
{
	sink count{nullptr, nullptr, 0, 0, false};
	put_escaped(count, key, false);
	return count.len;
}

// A key, escaped, after indent blanks; returns the column past it.
int put_key(sink &s, int indent, const char *key)
{
	s.printf("%*s", indent, "");
	put_escaped(s, key, false);
	return indent + static_cast<int>(key_width(key));
}

// A label and the blanks after it: the value starts at column 20, or one
// blank after a long label. Returns that column.
int put_label_start(sink &s, int indent, const char *key)
{
	const int used = put_key(s, indent, key);
	const int start = used < value_column ? value_column : used + 1;
	s.printf("%*s", start - used, "");
	return start;
}

// "label value".
void labelled(FILE *f, int indent, const char *key, json_object *v)
{
	sink s = sink::to(f);
	put_label_start(s, indent, key);
	put_scalar(s, v);
	s.putc('\n');
}

// The scalars of an array after a label, wrapped under the first one.
void words(FILE *f, int indent, const char *key, json_object *array)
{
	sink s = sink::to(f);
	const int start = put_label_start(s, indent, key);
	int column = start;
	const std::size_t n = json_object_array_length(array);
	for (std::size_t i = 0; i < n; i++) {
		json_object *v = json_object_array_get_idx(array, i);
		const int width = static_cast<int>(scalar_width(v));
		if (column > start && column + 1 + width > line_width) {
			s.printf("\n%*s", start, "");
			column = start;
		} else if (column > start) {
			s.putc(' ');
			column++;
		}
		put_scalar(s, v);
		column += width;
	}
	s.putc('\n');
}

// A scalar, or a container of scalars only: short enough for a table cell.
bool flat(json_object *v)
{
	if (scalar(v))
		return true;
	if (is(v, json_type_array)) {
		const std::size_t n = json_object_array_length(v);
		for (std::size_t i = 0; i < n; i++)
			if (!scalar(json_object_array_get_idx(v, i)))
				return false;
		return true;
	}
	json_object_object_foreach(v, key, member)
	{
		(void)key;
		if (!scalar(member))
			return false;
	}
	return true;
}

// The column names of an array of objects whose members are all flat,
// in the order they first come; 0 when it is no such array or needs more
// than max_columns.
std::size_t table_columns(json_object *array, const char *(&names)[max_columns])
{
	std::size_t columns = 0;
	const std::size_t n = json_object_array_length(array);
	for (std::size_t i = 0; i < n; i++) {
		json_object *entry = json_object_array_get_idx(array, i);
		if (!is(entry, json_type_object))
			return 0;
		json_object_object_foreach(entry, key, v)
		{
			if (!flat(v))
				return 0;
			std::size_t c = 0;
			while (c < columns && std::strcmp(names[c], key) != 0)
				c++;
			if (c == columns) {
				if (columns == max_columns)
					return 0;
				names[columns++] = key;
			}
		}
	}
	return columns;
}

void table(FILE *f, int indent, json_object *array, const char *const *names, std::size_t columns)
{
	const std::size_t n = json_object_array_length(array);
	std::size_t width[max_columns];
	for (std::size_t c = 0; c < columns; c++) {
		width[c] = key_width(names[c]);
		for (std::size_t i = 0; i < n; i++) {
			json_object *v = nullptr;
			json_object_object_get_ex(json_object_array_get_idx(array, i), names[c], &v);
			const std::size_t w = scalar_width(v);
			if (w > width[c])
				width[c] = w;
		}
	}
	sink s = sink::to(f);
	s.printf("%*s", indent, "");
	for (std::size_t c = 0; c < columns; c++) {
		for (const char *p = names[c]; *p; p++)
			s.putc(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
		if (c + 1 < columns)
			s.printf("%*s", static_cast<int>(width[c] - key_width(names[c]) + 2), "");
	}
	s.putc('\n');
	for (std::size_t i = 0; i < n; i++) {
		s.printf("%*s", indent, "");
		for (std::size_t c = 0; c < columns; c++) {
			json_object *v = nullptr;
			json_object_object_get_ex(json_object_array_get_idx(array, i), names[c], &v);
			put_scalar(s, v);
			if (c + 1 < columns)
				s.printf("%*s", static_cast<int>(width[c] - scalar_width(v) + 2), "");
		}
		s.putc('\n');
	}
}

// The member an entry is headed by: its name, device or id.
const char *heading_key(json_object *entry)
{
	for (const char *key : {"name", "device", "id"}) {
		json_object *v;
		if (json_object_object_get_ex(entry, key, &v) && is(v, json_type_string))
			return key;
	}
	return nullptr;
}

void members(FILE *f, json_object *obj, int indent, const char *skip, bool top);
void value(FILE *f, const char *key, json_object *v, int indent, bool top);

bool flag_like(json_object *v)
{
	return !v || is(v, json_type_boolean);
}

// An object of many flags (hwinfo) in three lines, the names of those that
// are yes, no and absent ("-"), then its other members. False when it has
// too few flags for that, or the lists cannot be made.
bool flag_groups(FILE *f, json_object *obj, int indent)
{
	constexpr int few = 8;
	int flags = 0;
	json_object_object_foreach(obj, name, v)
	{
		(void)name;
		flags += flag_like(v);
	}
	if (flags < few)
		return false;
	json_object *groups[3] = {json_object_new_array(), json_object_new_array(),
				  json_object_new_array()};
	bool made = groups[0] && groups[1] && groups[2];
	json_object_object_foreach(obj, key, member)
	{
		if (!made || !flag_like(member))
			continue;
		json_object *group = !member ? groups[2] : json_object_get_boolean(member) ? groups[0] : groups[1];
		json_object *text = json_object_new_string_len(key, static_cast<int>(std::strlen(key)));
		made = text && json_object_array_add(group, text) == 0;
		if (text && !made)
			json_object_put(text);
	}
	if (made) {
		const char *const labels[3] = {"yes", "no", "-"};
		for (int i = 0; i < 3; i++)
			if (json_object_array_length(groups[i]) > 0)
				words(f, indent, labels[i], groups[i]);
		json_object_object_foreach(obj, key, member)
		{
			if (!flag_like(member))
				value(f, key, member, indent, false);
		}
	}
	for (json_object *group : groups)
		json_object_put(group);
	return made;
}

void value(FILE *f, const char *key, json_object *v, int indent, bool top)
{
	if (scalar(v)) {
		labelled(f, indent, key, v);
		return;
	}
	sink s = sink::to(f);
	if (top)
		s.putc('\n');
	if (is(v, json_type_object)) {
		put_key(s, indent, key);
		s.putc('\n');
		if (!flag_groups(f, v, indent + 2))
			members(f, v, indent + 2, nullptr, false);
		return;
	}
	const std::size_t n = json_object_array_length(v);
	bool scalars = n > 0;
	for (std::size_t i = 0; i < n && scalars; i++)
		scalars = scalar(json_object_array_get_idx(v, i));
	if (scalars) {
		words(f, indent, key, v);
		return;
	}
	put_key(s, indent, key);
	s.printf(" (%zu)\n", n);
	// Nested lists of small entries (ports, roles) as tables; the board's
	// own lists with a heading per entry.
	const char *names[max_columns];
	const std::size_t columns = indent > 0 ? table_columns(v, names) : 0;
	if (columns) {
		table(f, indent + 2, v, names, columns);
		return;
	}
	for (std::size_t i = 0; i < n; i++) {
		json_object *entry = json_object_array_get_idx(v, i);
		char index[24];
		std::snprintf(index, sizeof(index), "[%zu]", i);
		if (!is(entry, json_type_object)) {
			value(f, index, entry, indent + 2, false);
			continue;
		}
		const char *head = heading_key(entry);
		s.printf("%*s", indent + 2, "");
		if (head) {
			json_object *h;
			json_object_object_get_ex(entry, head, &h);
			put_scalar(s, h);
		} else {
			s.put(index);
		}
		s.putc('\n');
		members(f, entry, indent + 4, head, false);
	}
}

void members(FILE *f, json_object *obj, int indent, const char *skip, bool top)
{
	bool first = true;
	json_object_object_foreach(obj, key, v)
	{
		if (skip && std::strcmp(key, skip) == 0) {
			skip = nullptr; // only the first, the one the heading shows
			continue;
		}
		value(f, key, v, indent, top && !first);
		first = false;
	}
}

} // namespace

vostrel::record_emitter text_tree::emitter()
{
	return vostrel::record_emitter{state_,	 tree_open, tree_close, tree_text,
				       tree_number, tree_boolean, tree_null,  tree_real};
}

text_tree::text_tree() : state_(std::calloc(1, sizeof(tree))) {}

text_tree::~text_tree()
{
	auto *t = static_cast<tree *>(state_);
	if (t) {
		json_object_put(t->root);
		std::free(t);
	}
}

bool text_tree::print(FILE *f)
{
	auto *t = static_cast<tree *>(state_);
	if (!t || t->failed || !is(t->root, json_type_object))
		return false;
	members(f, t->root, 0, nullptr, true);
	return true;
}

bool print_view(view_walk walk, const void *arg, bool json)
{
	if (json) {
		json_writer w(out);
		walk(arg, json_emitter(w));
		w.finish();
		return true;
	}
	text_tree text;
	walk(arg, text.emitter());
	return text.print(out);
}

} // namespace tool
