// SPDX-License-Identifier: ISC
// `vostrel get PATH...`: values of the board description, found by their
// JSON paths, printed bare for shell scripts (or as NAME='value' for eval),
// all from one read of the file.

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "help_text.h"
#include "json_out.h"
#include "output.h"
#include "internal.h"
#include "json_escape.h"

namespace tool {

namespace {

// One step of a path: a member name or an array index. A name holds what a
// blob name can hold.
struct step {
	char name[vostrel::blob_max_name + 1];
	std::size_t len;
	bool is_index;
	std::size_t index;
};

// The step the command works with: one at a time, too large for the stack
// of a small system, and allocated only while get runs, so that nothing is
// reserved for it in a program that carries the command's code.
step *current_step = nullptr;

step &current()
{
	return *current_step;
}

// Holds current_step for one run of get.
struct step_holder {
	step_holder() { current_step = static_cast<step *>(std::malloc(sizeof(step))); }
	~step_holder()
	{
		std::free(current_step);
		current_step = nullptr;
	}
	step_holder(const step_holder &) = delete;
	step_holder &operator=(const step_holder &) = delete;
};

bool put_byte(step &s, unsigned long c)
{
	if (s.len + 1 >= sizeof(s.name))
		return false;
	s.name[s.len++] = static_cast<char>(c);
	return true;
}

// The JSON escape at *p (just past the backslash) into s, decoded as the
// reader decodes it; false for one that JSON does not have, a lone
// surrogate, or \u0000, which no name holds.
bool unescape(const char **p, step &s)
{
	const vostrel::json_escape e =
		vostrel::read_json_escape(reinterpret_cast<const unsigned char *>(*p - 1));
	if (e.kind == vostrel::json_escape::invalid || e.lone || e.value == 0)
		return false;
	char bytes[4];
	const std::size_t n = vostrel::put_utf8(e.value, bytes);
	for (std::size_t i = 0; i < n; i++)
		if (!put_byte(s, static_cast<unsigned char>(bytes[i])))
			return false;
	*p += e.used - 1;
	return true;
}

// Reads the next step of path at *p: "name" or ".name" (up to the next "."
// or "["), "[N]", or ["name"] with JSON's escapes. False when the text is
// not a path.
bool next_step(const char **p, bool first, step &s)
{
	const char *q = *p;
	s.is_index = false;
	s.len = 0;
	s.name[0] = '\0';
	if (*q == '[') {
		q++;
		if (*q == '"') {
			for (q++; *q && *q != '"';) {
				if (*q == '\\') {
					q++;
					if (!unescape(&q, s))
						return false;
				} else if (!put_byte(s, static_cast<unsigned char>(*q++))) {
					return false;
				}
			}
			s.name[s.len] = '\0';
			if (q[0] != '"' || q[1] != ']')
				return false;
			*p = q + 2;
			return true;
		}
		if (*q < '0' || *q > '9')
			return false;
		char *end;
		s.index = std::strtoul(q, &end, 10);
		if (*end != ']')
			return false;
		s.is_index = true;
		*p = end + 1;
		return true;
	}
	if (*q == '.')
		q++;
	else if (!first)
		return false;
	for (; *q && *q != '.' && *q != '['; q++)
		if (!put_byte(s, static_cast<unsigned char>(*q)))
			return false;
	if (s.len == 0)
		return false;
	s.name[s.len] = '\0';
	*p = q;
	return true;
}

bool is_path(const char *path)
{
	for (const char *q = path; *q;)
		if (!next_step(&q, q == path, current()))
			return false;
	return true;
}

// jsonfilter's paths start with "@" (or "$"): the form get takes is the
// rest, after the "." that follows it.
bool jsonfilter_form(const char *path)
{
	return path[0] == '@' || path[0] == '$';
}

// The hint for a path in jsonfilter's form.
void jsonfilter_hint(sink &s, const char *path)
{
	const char *rest = path + 1 + (path[1] == '.');
	s.printf("a path in jsonfilter's form (@.a.b) is written here without its '%c'", path[0]);
	if (*rest && is_path(rest))
		s.printf(": vostrel get '%s'", rest);
	else
		s.put(", as model.id, modems[0].id or network[\"a.b\"].device");
}

// A usage error for text that is no path.
int not_a_path(const char *path)
{
	if (!jsonfilter_form(path))
		return usage_error(get_command, "'%s' is no path (name.name[0][\"name\"])", path);
	char hint[512];
	sink s = sink::into(hint, sizeof(hint));
	jsonfilter_hint(s, path);
	return usage_error(get_command, "'%s' is no path; %s", path, hint);
}

// The member of a table, or the element of an array, that s names.
const blob_attr *child(const blob_attr *container, bool head, const step &s)
{
	const int type = head ? BLOBMSG_TYPE_TABLE : static_cast<int>(blob_id(container));
	if (s.is_index ? type != BLOBMSG_TYPE_ARRAY : type != BLOBMSG_TYPE_TABLE)
		return nullptr;
	return sound_member(container, s.is_index ? nullptr : s.name, s.index);
}

// What a path names in doc: *at and *head (whether it is the document
// itself), or NULL with the message on err unless quiet.
const blob_attr *find(const blob_attr *doc, const char *path, bool quiet, bool *head)
{
	const blob_attr *at = doc;
	*head = true;
	step &s = current();
	for (const char *q = path; *q;) {
		const char *start = q;
		next_step(&q, start == path, s);
		const blob_attr *next = child(at, *head, s);
		if (!next) {
			if (!quiet) {
				const int shown = static_cast<int>(start - path);
				if (s.is_index) {
					fail(EXIT_NO, "%.*s%s has no element [%zu]", shown, path,
					     shown ? "" : "the document", s.index);
				} else {
					const quoted_text<96> name(s.name);
					fail(EXIT_NO, "%s%.*s has no member %s", shown ? "" : "the document",
					     shown, path, name.text);
					if (!shown && jsonfilter_form(path) && s.len == 1) {
						char hint[512];
						sink h = sink::into(hint, sizeof(hint));
						jsonfilter_hint(h, path);
						fail(EXIT_NO, "%s", hint);
					}
				}
			}
			return nullptr;
		}
		at = next;
		*head = false;
	}
	return at;
}

// The value as a script wants it: texts and numbers bare, booleans as
// true or false, tables and arrays as compact JSON.
void put_value(FILE *f, const blob_attr *attr, bool head)
{
	if (!head && blob_id(attr) == BLOBMSG_TYPE_STRING) {
		const char *text = vostrel::attr_text(attr);
		std::fputs(text ? text : "", f);
		return;
	}
	json_writer w(f, false);
	write_blob(w, nullptr, attr);
}

bool shell_name(const char *name, std::size_t len)
{
	if (len == 0 ||
	    !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_'))
		return false;
	for (std::size_t i = 0; i < len; i++) {
		const char c = name[i];
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
		      c == '_'))
			return false;
	}
	return true;
}

// NAME='value', with each ' of the value written as '\''.
int put_shell(const char *name, std::size_t name_len, const blob_attr *attr, bool head)
{
	char *text = nullptr;
	std::size_t len = 0;
	FILE *mem = open_memstream(&text, &len);
	if (!mem)
		return fail(EXIT_OUTPUT, "out of memory");
	put_value(mem, attr, head);
	if (std::fclose(mem) != 0 || !text) {
		std::free(text);
		return fail(EXIT_OUTPUT, "out of memory");
	}
	std::fprintf(out, "%.*s='", static_cast<int>(name_len), name);
	for (std::size_t i = 0; i < len; i++) {
		if (text[i] == '\'')
			std::fputs("'\\''", out);
		else
			std::fputc(text[i], out);
	}
	std::fputs("'\n", out);
	std::free(text);
	return EXIT_YES;
}

// A member name inside ["..."] as get reads it back: quote, backslash and
// control characters as JSON escapes, every other byte as it is (a name
// that is not valid UTF-8 still finds its member).
void put_exact_name(FILE *f, const char *name)
{
	// The bytes with a short escape, and the letter of each.
	static constexpr char shortened[] = "\"\\\n\r\t\b\f";
	static constexpr char letters[] = "\"\\nrtbf";
	std::fputs("[\"", f);
	for (const auto *p = reinterpret_cast<const unsigned char *>(name); *p; p++) {
		if (const char *at = std::strchr(shortened, *p))
			std::fprintf(f, "\\%c", letters[at - shortened]);
		else if (*p < 0x20 || *p == 0x7F)
			std::fprintf(f, "\\u%04x", *p);
		else
			std::fputc(*p, f);
	}
	std::fputs("\"]", f);
}

// One step as --paths writes it: ".name" (just "name" first) for a plain
// name, else ["name"]; "[N]" for an index.
void put_step(FILE *f, const step &s, bool first)
{
	if (s.is_index)
		std::fprintf(f, "[%zu]", s.index);
	else if (plain_name(s.name))
		std::fprintf(f, "%s%s", first ? "" : ".", s.name);
	else
		put_exact_name(f, s.name);
}

// path as --paths writes it, whatever form it was given in.
void put_path(FILE *f, const char *path)
{
	for (const char *q = path; *q;) {
		const bool first = q == path;
		next_step(&q, first, current());
		put_step(f, current(), first);
	}
}

// What --keys and --paths print of a container: its member names (the
// indexes of an array), or the path of each member.
enum class listing { keys, paths };

int put_members(const blob_attr *at, bool head, listing how, const char *path)
{
	const int type = head ? BLOBMSG_TYPE_TABLE : static_cast<int>(blob_id(at));
	if (type != BLOBMSG_TYPE_TABLE && type != BLOBMSG_TYPE_ARRAY)
		return fail(EXIT_NO, "%s: %s is neither an object nor an array",
			    path[0] ? path : "the document", type_phrase(type));
	std::size_t i = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(at), rem)
	{
		if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		if (how == listing::keys) {
			if (type == BLOBMSG_TYPE_ARRAY)
				std::fprintf(out, "%zu\n", i);
			else
				std::fprintf(out, "%s\n", blobmsg_name(cur));
		} else {
			step &s = current();
			put_path(out, path);
			s.is_index = type == BLOBMSG_TYPE_ARRAY;
			s.index = i;
			const char *name = blobmsg_name(cur);
			s.len = s.is_index ? 0 : std::strlen(name);
			std::memcpy(s.name, name, s.is_index ? 0 : s.len + 1);
			put_step(out, s, path[0] == '\0');
			std::fputc('\n', out);
		}
		i++;
	}
	return EXIT_YES;
}

// One request of the command line: a path, and for --shell the variable.
struct request {
	const char *name;
	std::size_t name_len;
	const char *path;
};

// The request of argument i: the arguments, and with --shell NAME=PATH the
// option's own pair before them.
request request_at(const char *shell, bool pairs, const parsed_args &p, int i)
{
	const char *arg = pairs ? (i == 0 ? shell : p.args[i - 1]) : p.args[i];
	if (!shell)
		return {nullptr, 0, arg};
	if (!pairs)
		return {shell, std::strlen(shell), arg};
	const char *eq = std::strchr(arg, '=');
	if (!eq)
		return {arg, std::strlen(arg), nullptr};
	return {arg, static_cast<std::size_t>(eq - arg), eq + 1};
}

constexpr flag_option get_flags[] = {{"--shell", OPT_SHELL, true},
				     {"-q", OPT_QUIET},
				     {"--quiet", OPT_QUIET},
				     {"--keys", OPT_KEYS},
				     {"--paths", OPT_PATHS}};

int run_get(const parsed_args &p)
{
	// With --shell NAME=PATH the option holds the first path itself.
	const char *shell = p.opt[OPT_SHELL];
	const bool quiet = p.opt[OPT_QUIET], keys = p.opt[OPT_KEYS], paths = p.opt[OPT_PATHS];
	const step_holder holder;
	if (!current_step)
		return fail(EXIT_UNAVAILABLE, "out of memory");
	const bool pairs = shell && std::strchr(shell, '=');
	const int count = p.count + (pairs ? 1 : 0);
	if (count == 0 && shell)
		return usage_error(get_command, "--shell: %s is not NAME=PATH", shell);
	if (count == 0)
		return usage_error(get_command, "get: no PATH (e.g. vostrel get model.name)");
	if (keys + paths + (shell != nullptr) > 1)
		return usage_error(get_command, "%s and %s do not go together",
				   keys ? "--keys" : "--paths", shell ? "--shell" : "--paths");
	if (shell && !pairs) {
		if (!shell_name(shell, std::strlen(shell)))
			return usage_error(get_command, "'%s' is not a valid shell variable name", shell);
		if (p.count != 1)
			return usage_error(get_command,
					   "--shell NAME takes one PATH; for several, --shell NAME=PATH...");
	}

	// Every argument is checked before anything is read.
	for (int i = 0; i < count; i++) {
		const request r = request_at(shell, pairs, p, i);
		if (!r.path)
			return usage_error(get_command, "--shell: %s is not NAME=PATH", r.name);
		if (pairs && !shell_name(r.name, r.name_len))
			return usage_error(get_command, "'%.*s' is not a valid shell variable name",
					   static_cast<int>(r.name_len), r.name);
		if (!is_path(r.path))
			return not_a_path(r.path);
	}

	// The document the view shows, as the file has it: secrets too, asked
	// for by path.
	view_document view;
	if (!view.load())
		return EXIT_UNAVAILABLE;
	const blob_attr *doc = view.v.doc;
	int result = EXIT_YES;
	for (int i = 0; i < count && result != EXIT_OUTPUT; i++) {
		const request r = request_at(shell, pairs, p, i);
		bool head;
		const blob_attr *at = find(doc, r.path, quiet, &head);
		int one = EXIT_YES;
		if (!at) {
			// The line of an absent path: empty, so that the lines still
			// answer the paths one by one; with --shell the variable is
			// unset, so that an earlier value does not pass for this one.
			one = EXIT_NO;
			if (shell)
				std::fprintf(out, "unset %.*s\n", static_cast<int>(r.name_len), r.name);
			else if (!keys && !paths)
				std::fputc('\n', out);
		} else if (keys || paths) {
			one = put_members(at, head, keys ? listing::keys : listing::paths, r.path);
		} else if (shell) {
			one = put_shell(r.name, r.name_len, at, head);
		} else {
			put_value(out, at, head);
			std::fputc('\n', out);
		}
		if (one != EXIT_YES && result != EXIT_OUTPUT)
			result = one;
	}
	return result;
}

// The help, coded (help_text.h).
constexpr char get_help_text[] =
	"\nPrints values of the board description as the library reads it (the\n"
	"document that show describes), found by their JSON paths:\n"
	"network.lan.device, modems[0].id, hwinfo.usb, switch.switch0.ports[2].num,\n"
	"network[\"a.b\"].device (a name in [\"...\"] takes JSON's escapes).\n"
	"Each value is printed on a line of its own, in the order of the paths, all\n"
	"from one read of the file: a text or a number bare, a boolean as true or\n"
	"false, an object or an array as compact JSON. An absent path prints an\n"
	"empty line (nothing with --paths or --keys), a message on stderr and\n"
	"makes the exit status 1; 3 when no board description can be read.\n"
	"\n  --shell NAME=PATH...  print NAME='value' for each pair, quoted for the\n"
	"                        shell's eval; an absent path prints unset NAME\n"
	"  --shell NAME PATH     the same for one pair\n"
	"  --paths       print the path of each member of an object (each element\n"
	"                of an array), one a line, in the form get reads back\n"
	"  --keys        print the member names of an object (the indexes of an\n"
	"                array), one a line\n"
	"  -q, --quiet   no message when a path is absent\n"
	"\nexamples: eval \"$(vostrel get --shell LAN=network.lan.device WAN=network.wan.device)\"\n"
	"          vostrel get --paths network | while IFS= read -r net; do ...; done\n";
constexpr auto get_help = code_help<coded_help_size(get_help_text)>(get_help_text);

} // namespace

const command get_command = {
	"get",
	"get [-q] [--keys | --paths] PATH... | [-q] --shell NAME=PATH...",
	get_help.text,
	run_get,
	get_flags,
	std::size(get_flags),
	-1,
};

} // namespace tool
