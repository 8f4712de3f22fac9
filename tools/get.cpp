// `vostrel get PATH`: one value of the board description, found by its JSON
// path, printed bare for shell scripts (or as NAME='value' for eval).

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "cli.h"

namespace tool {

namespace {

// One step of a path: a member name or an array index.
struct step {
	char name[256];
	bool is_index;
	std::size_t index;
};

// Reads the next step of path at *p: "name" or ".name" (up to the next "."
// or "["), "[N]", or ["name"] with JSON escapes \" and \\. False when the
// text is not a path.
bool next_step(const char **p, bool first, step &s)
{
	const char *q = *p;
	s.is_index = false;
	s.name[0] = '\0';
	if (*q == '[') {
		q++;
		if (*q == '"') {
			std::size_t n = 0;
			for (q++; *q && *q != '"'; q++) {
				if (*q == '\\' && (q[1] == '"' || q[1] == '\\'))
					q++;
				if (n + 1 >= sizeof(s.name))
					return false;
				s.name[n++] = *q;
			}
			s.name[n] = '\0';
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
	std::size_t n = 0;
	for (; *q && *q != '.' && *q != '['; q++) {
		if (n + 1 >= sizeof(s.name))
			return false;
		s.name[n++] = *q;
	}
	if (n == 0)
		return false;
	s.name[n] = '\0';
	*p = q;
	return true;
}

// The member of a table, or the element of an array, that s names.
const blob_attr *child(const blob_attr *container, bool head, const step &s)
{
	const int type = head ? BLOBMSG_TYPE_TABLE : static_cast<int>(blob_id(container));
	if (s.is_index ? type != BLOBMSG_TYPE_ARRAY : type != BLOBMSG_TYPE_TABLE)
		return nullptr;
	std::size_t i = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(container), rem)
	{
		if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		if (s.is_index ? i == s.index : std::strcmp(blobmsg_name(cur), s.name) == 0)
			return cur;
		i++;
	}
	return nullptr;
}

// The value as a script wants it: texts and numbers bare, booleans as
// true or false, tables and arrays as compact JSON.
void put_value(FILE *f, const blob_attr *attr)
{
	if (blob_id(attr) == BLOBMSG_TYPE_STRING) {
		const char *text = vostrel::attr_text(attr);
		std::fputs(text ? text : "", f);
		return;
	}
	json_writer w(f, false);
	write_blob(w, nullptr, attr);
}

bool shell_name(const char *name)
{
	if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z') || name[0] == '_'))
		return false;
	for (const char *p = name; *p; p++)
		if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') ||
		      *p == '_'))
			return false;
	return true;
}

// NAME='value', with each ' of the value written as '\''.
int put_shell(const char *name, const blob_attr *attr)
{
	char *text = nullptr;
	std::size_t len = 0;
	FILE *mem = open_memstream(&text, &len);
	if (!mem)
		return fail(EXIT_OUTPUT, "out of memory");
	put_value(mem, attr);
	if (std::fclose(mem) != 0 || !text) {
		std::free(text);
		return fail(EXIT_OUTPUT, "out of memory");
	}
	std::fprintf(out, "%s='", name);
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

// The member names of a table, or the indexes of an array, one a line.
int put_keys(const blob_attr *at, bool head)
{
	const int type = head ? BLOBMSG_TYPE_TABLE : static_cast<int>(blob_id(at));
	if (type != BLOBMSG_TYPE_TABLE && type != BLOBMSG_TYPE_ARRAY)
		return fail(EXIT_NO, "%s is neither an object nor an array", type_phrase(type));
	std::size_t i = 0;
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(at), rem)
	{
		if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur))
			continue;
		if (type == BLOBMSG_TYPE_TABLE)
			std::fprintf(out, "%s\n", blobmsg_name(cur));
		else
			std::fprintf(out, "%zu\n", i);
		i++;
	}
	return EXIT_YES;
}

int run_get(int argc, char **argv)
{
	const char *shell = nullptr;
	bool quiet = false, keys = false;
	const flag_option flags[] = {
		{"--shell", nullptr, &shell}, {"-q", &quiet}, {"--quiet", &quiet}, {"--keys", &keys}};
	const parsed_args p = parse_args(get_command, argc, argv, flags, std::size(flags), 1, 1);
	if (p.result != parsed_args::ok)
		return early_status(p);
	if (shell && !shell_name(shell))
		return usage_error(get_command, "'%s' is no shell variable name", shell);
	if (shell && keys)
		return usage_error(get_command, "--keys and --shell do not go together");

	// Check the path before reading anything.
	const char *path = p.args[0];
	step s;
	for (const char *q = path; *q;)
		if (!next_step(&q, q == path, s))
			return usage_error(get_command, "'%s' is no path (name.name[0][\"name\"])", path);

	blob_attr *doc = nullptr;
	const int status = vostrel_get(nullptr, &doc);
	if (status != 0 || !doc) {
		std::free(doc);
		return board_unavailable(status);
	}
	const blob_attr *at = doc;
	bool head = true;
	const char *q = path;
	while (*q) {
		const char *start = q;
		next_step(&q, start == path, s);
		const blob_attr *next = child(at, head, s);
		if (!next) {
			if (!quiet) {
				const int shown = static_cast<int>(start - path);
				if (s.is_index)
					fail(EXIT_NO, "%.*s%s has no element [%zu]", shown, path,
					     shown ? "" : "the document", s.index);
				else
					fail(EXIT_NO, "%s%.*s has no member \"%s\"", shown ? "" : "the document",
					     shown, path, s.name);
			}
			std::free(doc);
			return EXIT_NO;
		}
		at = next;
		head = false;
	}
	int result = EXIT_YES;
	if (keys) {
		result = put_keys(at, head);
	} else if (shell) {
		result = put_shell(shell, at);
	} else {
		put_value(out, at);
		std::fputc('\n', out);
	}
	std::free(doc);
	return result;
}

} // namespace

const command get_command = {
	"get",
	"get [-q] [--shell NAME | --keys] PATH",
	"\nPrints one value of the board description as the library reads it (the\n"
	"document that show describes), found by its JSON path: network.lan.device,\n"
	"modems[0].id, hwinfo.usb, switch.switch0.ports[2].num, network[\"a.b\"].\n"
	"A text or a number is printed bare, a boolean as true or false, an object\n"
	"or an array as compact JSON. Exit status 1 when the path is absent, 3 when\n"
	"no board description can be read.\n"
	"\n  --shell NAME  print NAME='value', quoted for the shell's eval\n"
	"  --keys        print the member names of an object (the indexes of an\n"
	"                array), one a line, for loops\n"
	"  -q, --quiet   no message when the path is absent\n"
	"\nexamples: eval \"$(vostrel get --shell LAN network.lan.device)\"\n"
	"          for net in $(vostrel get --keys network); do ...; done\n",
	run_get,
};

} // namespace tool
