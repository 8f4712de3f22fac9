// SPDX-License-Identifier: ISC
// The document view as aligned text: the view walker's stream gathered into
// a tree, then printed as "label value" lines, headed entries and tables,
// with "-" for what the file does not have.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "args.h"
#include "json_out.h"
#include "output.h"
#include "view_text.h"
#include "walk.h"

namespace tool {

namespace {

// --- The stream as a tree.

// A value of the stream. The nodes lie in document order, each container
// followed by its members, so that a container with its members is a run of
// size nodes. Keys and texts are kept in a pool of their own, named by
// offset.
struct node {
	enum kind : unsigned char { null, boolean, number, real, text, object, array } type;
	bool yes;
	std::size_t size; // this node and all it holds
	std::size_t key;  // the member's name in the pool ("" inside an array)
	union {
		long long number;
		double real;
		struct {
			std::size_t at, len;
		} text;
	} v;
};

// The members of a container, for a range-for.
struct members_of {
	const node *from, *to;
	__attribute__((always_inline)) explicit members_of(const node &c) : from(&c + 1), to(&c + c.size) {}
	struct iter {
		const node *at;
		const node &operator*() const { return *at; }
		__attribute__((always_inline)) iter &operator++()
		{
			at += at->size;
			return *this;
		}
		bool operator!=(iter o) const { return at != o.at; }
	};
	iter begin() const { return {from}; }
	iter end() const { return {to}; }
};

std::size_t count(const node &c)
{
	std::size_t n = 0;
	for (const node &m : members_of(c)) {
		(void)m;
		n++;
	}
	return n;
}

// Room for need items in a buffer of *room that doubles as it grows.
template <typename T>
bool reserve(T *&items, std::size_t &room, std::size_t need)
{
	if (need <= room)
		return true;
	std::size_t more = room ? room * 2 : 256;
	while (more < need)
		more *= 2;
	auto *grown = static_cast<T *>(std::realloc(items, more * sizeof(T)));
	if (!grown)
		return false;
	items = grown;
	room = more;
	return true;
}

// All zero to begin with (calloc).
struct tree {
	static constexpr int max_depth = 160;
	node *nodes;
	std::size_t count, room;
	char *pool;
	std::size_t used, pool_room;
	std::size_t open[max_depth]; // the containers open, by index
	int depth;
	bool failed;
};

// len bytes of text and a NUL into the pool; its offset, or false.
bool keep(tree &t, const char *text, std::size_t len, std::size_t *at)
{
	if (!reserve(t.pool, t.pool_room, t.used + len + 1))
		return false;
	*at = t.used;
	std::memcpy(t.pool + t.used, text, len);
	t.pool[t.used + len] = '\0';
	t.used += len + 1;
	return true;
}

// A new node of the tree, or NULL. Once something could not be kept the
// tree is not printed, and nothing more is kept. A value outside every
// container replaces what the tree held.
node *add(tree &t, const char *key, node::kind type)
{
	if (t.failed)
		return nullptr;
	if (t.depth == 0)
		t.count = t.used = 0;
	node n{};
	n.type = type;
	n.size = 1;
	if (!reserve(t.nodes, t.room, t.count + 1) || !keep(t, key ? key : "", key ? std::strlen(key) : 0, &n.key)) {
		t.failed = true;
		return nullptr;
	}
	t.nodes[t.count] = n;
	return &t.nodes[t.count++];
}

tree &of(void *ctx)
{
	return *static_cast<tree *>(ctx);
}

void tree_open(void *ctx, const char *key, bool array)
{
	tree &t = of(ctx);
	if (t.depth == tree::max_depth)
		t.failed = true;
	if (add(t, key, array ? node::array : node::object))
		t.open[t.depth++] = t.count - 1;
}

void tree_close(void *ctx, bool)
{
	tree &t = of(ctx);
	if (t.depth == 0 || t.failed)
		return;
	const std::size_t at = t.open[--t.depth];
	t.nodes[at].size = t.count - at;
}

void tree_text(void *ctx, const char *key, const char *value, std::size_t len)
{
	tree &t = of(ctx);
	if (node *n = add(t, key, node::text)) {
		n->v.text.len = len;
		if (!keep(t, value, len, &n->v.text.at))
			t.failed = true;
	}
}

void tree_number(void *ctx, const char *key, long long value)
{
	if (node *n = add(of(ctx), key, node::number))
		n->v.number = value;
}

void tree_boolean(void *ctx, const char *key, bool value)
{
	if (node *n = add(of(ctx), key, node::boolean))
		n->yes = value;
}

void tree_null(void *ctx, const char *key)
{
	add(of(ctx), key, node::null);
}

void tree_real(void *ctx, const char *key, double value)
{
	if (node *n = add(of(ctx), key, node::real))
		n->v.real = value;
}

// --- The tree as text.

constexpr int line_width = 78;
constexpr int value_column = 20;
constexpr std::size_t max_columns = 8;

bool scalar(const node *v)
{
	return !v || (v->type != node::object && v->type != node::array);
}

// A double as json-c writes one: "%.17g", with ".0" after a whole number,
// and NaN and the infinities by name.
void put_real(sink &s, double value)
{
	if (std::isnan(value)) {
		s.put("NaN");
		return;
	}
	if (std::isinf(value)) {
		s.put(value > 0 ? "Infinity" : "-Infinity");
		return;
	}
	char text[40];
	std::snprintf(text, sizeof(text), "%.17g", value);
	s.put(text);
	if (!std::strpbrk(text, ".e"))
		s.put(".0");
}

// n blanks.
void pad(sink &s, int n)
{
	s.printf("%*s", n, "");
}

// Prints the tree that t gathered.
struct printer {
	FILE *f;
	const char *pool;
	bool json_reals; // doubles in compact JSON as the JSON writer writes them

	const char *key(const node &n) const { return pool + n.key; }

	// The first member of obj named name, or NULL.
	const node *member(const node &obj, const char *name) const
	{
		for (const node &m : members_of(obj))
			if (std::strcmp(key(m), name) == 0)
				return &m;
		return nullptr;
	}

	// A container as compact JSON, its texts escaped as everywhere else
	// (an invalid UTF-8 byte as U+FFFD, control characters escaped).
	void put_compact(sink &s, const node &c) const
	{
		const bool object = c.type == node::object;
		s.putc(object ? '{' : '[');
		const char *sep = "";
		for (const node &m : members_of(c)) {
			s.put(sep);
			if (object) {
				put_escaped(s, key(m), true);
				s.put(": ");
			}
			put_scalar(s, &m, true);
			sep = ", ";
		}
		s.putc(object ? '}' : ']');
	}

	// A scalar as text: "-" for null, yes or no, a number, or the escaped
	// text ("" for an empty one, which is there); a container as compact
	// JSON. As JSON (inside compact JSON): null, true, false and a quoted
	// text.
	void put_scalar(sink &s, const node *v, bool json = false) const
	{
		switch (v ? v->type : node::null) {
		case node::null: s.put(json ? "null" : "-"); break;
		case node::boolean: s.put(v->yes ? (json ? "true" : "yes") : (json ? "false" : "no")); break;
		case node::number: s.printf("%lld", v->v.number); break;
		case node::real:
			if (json && json_reals)
				put_json_real(s, v->v.real);
			else
				put_real(s, v->v.real);
			break;
		case node::text:
			if (!json && v->v.text.len == 0)
				s.put("\"\"");
			else
				put_escaped(s, pool + v->v.text.at, v->v.text.len, json);
			break;
		default: put_compact(s, *v); break;
		}
	}

	// One word of a line of words: a scalar, or (names) the name of a
	// member, as put_scalar shows a text.
	void put_word(sink &s, const node &v, bool names) const
	{
		if (!names)
			put_scalar(s, &v);
		else if (!*key(v))
			s.put("\"\"");
		else
			put_escaped(s, key(v), false);
	}

	std::size_t word_width(const node &v, bool names) const
	{
		sink count{nullptr, nullptr, 0, 0, false};
		put_word(count, v, names);
		return count.len;
	}

	std::size_t scalar_width(const node *v) const
	{
		sink count{nullptr, nullptr, 0, 0, false};
		put_scalar(count, v);
		return count.len;
	}

	// How many columns a key takes, escaped.
	static std::size_t key_width(const char *key)
	{
		sink count{nullptr, nullptr, 0, 0, false};
		put_escaped(count, key, false);
		return count.len;
	}

	// A key, escaped, after indent blanks; returns the column past it.
	static int put_key(sink &s, int indent, const char *key)
	{
		pad(s, indent);
		put_escaped(s, key, false);
		return indent + static_cast<int>(key_width(key));
	}

	// A label and the blanks after it: the value starts at column 20, or
	// one blank after a long label. Returns that column.
	static int put_label_start(sink &s, int indent, const char *key)
	{
		const int used = put_key(s, indent, key);
		const int start = used < value_column ? value_column : used + 1;
		pad(s, start - used);
		return start;
	}

	// "label value".
	void labelled(int indent, const char *label, const node &v) const
	{
		sink s = sink::to(f);
		put_label_start(s, indent, label);
		put_scalar(s, &v);
		s.putc('\n');
	}

	// Words after a label, wrapped under the first one: the scalars of an
	// array (group < 0), or the names of the members of an object whose
	// flag_group is group.
	void words(int indent, const char *label, const node &list, int group = -1) const
	{
		sink s = sink::to(f);
		const int start = put_label_start(s, indent, label);
		int column = start;
		const bool names = group >= 0;
		for (const node &v : members_of(list)) {
			if (names && flag_group(v) != group)
				continue;
			const int width = static_cast<int>(word_width(v, names));
			if (column > start && column + 1 + width > line_width) {
				s.printf("\n%*s", start, "");
				column = start;
			} else if (column > start) {
				s.putc(' ');
				column++;
			}
			put_word(s, v, names);
			column += width;
		}
		s.putc('\n');
	}

	// A scalar, or a container of scalars only: short enough for a table
	// cell.
	static bool flat(const node &v)
	{
		if (scalar(&v))
			return true;
		for (const node &m : members_of(v))
			if (!scalar(&m))
				return false;
		return true;
	}

	// The column names of an array of objects whose members are all flat,
	// in the order they first come; 0 when it is no such array or needs
	// more than max_columns.
	std::size_t table_columns(const node &array, const char *(&names)[max_columns]) const
	{
		std::size_t columns = 0;
		for (const node &entry : members_of(array)) {
			if (entry.type != node::object)
				return 0;
			for (const node &v : members_of(entry)) {
				if (!flat(v))
					return 0;
				std::size_t c = 0;
				while (c < columns && std::strcmp(names[c], key(v)) != 0)
					c++;
				if (c == columns) {
					if (columns == max_columns)
						return 0;
					names[columns++] = key(v);
				}
			}
		}
		return columns;
	}

	void table(int indent, const node &array, const char *const *names, std::size_t columns) const
	{
		std::size_t width[max_columns];
		for (std::size_t c = 0; c < columns; c++) {
			width[c] = key_width(names[c]);
			for (const node &entry : members_of(array)) {
				const std::size_t w = scalar_width(member(entry, names[c]));
				if (w > width[c])
					width[c] = w;
			}
		}
		sink s = sink::to(f);
		pad(s, indent);
		for (std::size_t c = 0; c < columns; c++) {
			for (const char *p = names[c]; *p; p++)
				s.putc(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
			if (c + 1 < columns)
				pad(s, static_cast<int>(width[c] - key_width(names[c]) + 2));
		}
		s.putc('\n');
		for (const node &entry : members_of(array)) {
			pad(s, indent);
			for (std::size_t c = 0; c < columns; c++) {
				const node *v = member(entry, names[c]);
				put_scalar(s, v);
				if (c + 1 < columns)
					pad(s, static_cast<int>(width[c] - scalar_width(v) + 2));
			}
			s.putc('\n');
		}
	}

	// The member an entry is headed by: its name, device or id.
	const char *heading_key(const node &entry) const
	{
		for (const char *name : {"name", "device", "id"}) {
			const node *v = member(entry, name);
			if (v && v->type == node::text)
				return name;
		}
		return nullptr;
	}

	// Of the three lines of flags: 0 yes, 1 no, 2 absent; -1 for a member
	// that is no flag.
	static int flag_group(const node &v)
	{
		if (v.type == node::null)
			return 2;
		return v.type == node::boolean ? !v.yes : -1;
	}

	// An object of many flags (hwinfo) in three lines, the names of those
	// that are yes, no and absent ("-"), then its other members. False
	// when it has too few flags for that.
	bool flag_groups(const node &obj, int indent) const
	{
		constexpr int few = 8;
		int flags = 0, in_group[3] = {0, 0, 0};
		for (const node &v : members_of(obj)) {
			const int group = flag_group(v);
			if (group >= 0) {
				flags++;
				in_group[group]++;
			}
		}
		if (flags < few)
			return false;
		const char *const labels[3] = {"yes", "no", "-"};
		for (int i = 0; i < 3; i++)
			if (in_group[i] > 0)
				words(indent, labels[i], obj, i);
		for (const node &v : members_of(obj))
			if (flag_group(v) < 0)
				value(key(v), v, indent, false);
		return true;
	}

	void value(const char *label, const node &v, int indent, bool top) const
	{
		if (scalar(&v)) {
			labelled(indent, label, v);
			return;
		}
		sink s = sink::to(f);
		if (top)
			s.putc('\n');
		if (v.type == node::object) {
			put_key(s, indent, label);
			s.putc('\n');
			if (!flag_groups(v, indent + 2))
				members(v, indent + 2, nullptr, false);
			return;
		}
		const std::size_t n = count(v);
		bool scalars = n > 0;
		for (const node &m : members_of(v))
			scalars = scalars && scalar(&m);
		if (scalars) {
			words(indent, label, v);
			return;
		}
		put_key(s, indent, label);
		s.printf(" (%zu)\n", n);
		// Nested lists of small entries (ports, roles) as tables; the
		// board's own lists with a heading per entry.
		const char *names[max_columns];
		const std::size_t columns = indent > 0 ? table_columns(v, names) : 0;
		if (columns) {
			table(indent + 2, v, names, columns);
			return;
		}
		std::size_t i = 0;
		for (const node &entry : members_of(v)) {
			char index[24];
			std::snprintf(index, sizeof(index), "[%zu]", i++);
			if (entry.type != node::object) {
				value(index, entry, indent + 2, false);
				continue;
			}
			const char *head = heading_key(entry);
			pad(s, indent + 2);
			if (head)
				put_scalar(s, member(entry, head));
			else
				s.put(index);
			s.putc('\n');
			members(entry, indent + 4, head, false);
		}
	}

	// A value as a script wants it, on a line: a text or a number bare, a
	// boolean as true or false, an object or an array as compact JSON; a
	// null not at all. Whether it printed one.
	bool print_bare(const node &v) const
	{
		switch (v.type) {
		case node::null: return false;
		case node::boolean: std::fputs(v.yes ? "true\n" : "false\n", f); break;
		case node::number: std::fprintf(f, "%lld\n", v.v.number); break;
		case node::real: std::fprintf(f, "%.17g\n", v.v.real); break;
		case node::text:
			std::fprintf(f, "%.*s\n", static_cast<int>(v.v.text.len), pool + v.v.text.at);
			break;
		default: {
			sink s = sink::to(f);
			put_compact(s, v);
			s.putc('\n');
		}
		}
		return true;
	}

	void members(const node &obj, int indent, const char *skip, bool top) const
	{
		bool first = true;
		for (const node &v : members_of(obj)) {
			if (skip && std::strcmp(key(v), skip) == 0) {
				skip = nullptr; // only the first, the one the heading shows
				continue;
			}
			value(key(v), v, indent, top && !first);
			first = false;
		}
	}
};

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
		std::free(t->nodes);
		std::free(t->pool);
		std::free(t);
	}
}

const void *text_tree::gathered() const
{
	auto *t = static_cast<const tree *>(state_);
	if (!t || t->failed || t->count == 0 || t->nodes[0].type != node::object)
		return nullptr;
	return t;
}

bool text_tree::print(FILE *f)
{
	auto *t = static_cast<const tree *>(gathered());
	if (!t)
		return false;
	const printer p{f, t->pool, false};
	p.members(t->nodes[0], 0, nullptr, true);
	return true;
}

int text_tree::print_member(FILE *f, const char *name)
{
	auto *t = static_cast<const tree *>(gathered());
	if (!t)
		return -1;
	const printer p{f, t->pool, true};
	bool shown = false;
	for (const node &m : members_of(t->nodes[0]))
		if (std::strcmp(p.key(m), name) == 0)
			shown = p.print_bare(m);
	return shown;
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
