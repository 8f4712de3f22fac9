// The board description on ubus: an rpcd exec plugin, installed as
// libexec/rpcd/vostrel, so that LuCI's JavaScript, ucode, Lua and `ubus call`
// read the board as the library reads it.
//
// rpcd runs the plugin as `vostrel list` once, to learn the methods and their
// arguments, and as `vostrel call METHOD` for every call, with the call's
// arguments as a JSON object on standard input. rpcd ignores the plugin's
// exit status and its standard error; the status of the ubus reply follows
// from standard output alone:
//
//   a JSON object          0, ok: the object is the reply
//   nothing                5, no data
//   any other JSON value   2, invalid argument
//
// A method that the plugin did not list never reaches it: ubus answers
// "method not found" itself. So every call ends in one of three ways: a whole
// reply object, composed in memory and written in one piece once complete;
// nothing, when the board description (or the asked member or modem) is not
// there or the reply would not fit a ubus message; or a JSON string saying
// what is wrong with the arguments. The reason goes to standard error as
// well, and the exit status is the command's (0, 1 not found, 2 bad
// arguments, 3 no board description, 4 the reply could not be written), for
// running the plugin by hand.

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <json-c/json.h>

#include "cli.h"

namespace tool {

namespace {

// A call's arguments are a few short names; anything near this is not a call.
constexpr std::size_t max_input = 64 * 1024;

// ubus carries a message of at most 1 MiB (UBUS_MAX_MSGLEN as OpenWrt builds
// ubus). rpcd does not check its replies against it, and ubusd drops a
// client that sends a longer one: rpcd would lose the bus, and every object
// it serves with it. rpcd's reply holds the reply object's members (as the
// blobmsg conversion writes them), the object id and the headers around
// them; this leaves room for those.
constexpr std::uint64_t max_reply_members = (1u << 20) - 1024;

enum class outcome { reply, invalid, missing, unavailable };

struct call {
	const char *method;
	json_object *args; // the arguments, a JSON object
	FILE *reply;       // the reply, in memory
	char message[512]; // why, when the outcome is invalid or missing
};

outcome say(call &c, outcome o, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
outcome say(call &c, outcome o, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(c.message, sizeof(c.message), fmt, ap);
	va_end(ap);
	return o;
}

// A text from the caller for a message.
using quoted = quoted_text<80>;

// No board description: the reason on stderr, no reply.
outcome unavailable(int status)
{
	board_unavailable(status);
	return outcome::unavailable;
}

// --- Arguments.

struct param {
	const char *name;
	json_type type; // json_type_string, or json_type_int for a 32-bit int
};

struct method {
	const char *name;
	param params[2];
	outcome (*run)(call &);
};

// Every argument must be one the method takes, of its type. A string holds
// no NUL (the library would read only what comes before it), a number is a
// whole number that fits an int. uhttpd's ubus gateway adds the caller's
// session as "ubus_rpc_session" to every call; it is passed over.
outcome check_args(call &c, const method &m)
{
	json_object_object_foreach(c.args, key, value)
	{
		const param *p = nullptr;
		for (const param &candidate : m.params)
			if (candidate.name && std::strcmp(candidate.name, key) == 0)
				p = &candidate;
		if (!p) {
			if (std::strcmp(key, "ubus_rpc_session") == 0)
				continue;
			return say(c, outcome::invalid, "%s: unknown argument %s", m.name,
				   quoted(key).text);
		}
		if (p->type == json_type_string) {
			if (!json_object_is_type(value, json_type_string))
				return say(c, outcome::invalid, "%s: \"%s\" must be a string",
					   m.name, p->name);
			const char *text = json_object_get_string(value);
			if (std::strlen(text) != static_cast<std::size_t>(json_object_get_string_len(value)))
				return say(c, outcome::invalid,
					   "%s: \"%s\" must not hold a NUL character", m.name, p->name);
		} else {
			const int64_t n = json_object_get_int64(value);
			if (!json_object_is_type(value, json_type_int) || n < INT32_MIN || n > INT32_MAX)
				return say(c, outcome::invalid,
					   "%s: \"%s\" must be a whole number of 32 bits", m.name,
					   p->name);
		}
	}
	return outcome::reply;
}

json_object *arg(const call &c, const char *name)
{
	json_object *value = nullptr;
	return json_object_object_get_ex(c.args, name, &value) ? value : nullptr;
}

const char *string_arg(const call &c, const char *name)
{
	json_object *value = arg(c, name);
	return value ? json_object_get_string(value) : nullptr;
}

// --- The methods.

// The record is large; it lives outside the stack.
vostrel_board record;

outcome run_board(call &c)
{
	std::memset(&record, 0, sizeof(record));
	const int status = vostrel_get_struct(&record);
	if (status != 0)
		return unavailable(status);
	json_writer w(c.reply);
	vostrel::walk_board(record, json_emitter(w));
	w.finish();
	return outcome::reply;
}

outcome run_raw(call &c)
{
	const char *section = string_arg(c, "section");
	blob_attr *blob = nullptr;
	int status = vostrel_get(section, &blob);
	if (status == 0 && blob) {
		json_writer w(c.reply, false);
		write_blob(w, nullptr, blob);
		w.finish();
		std::free(blob);
		return outcome::reply;
	}
	std::free(blob);
	if (status == 3 && section) {
		// No such member, or no board description at all.
		blob_attr *doc = nullptr;
		status = vostrel_get(nullptr, &doc);
		std::free(doc);
		if (status == 0)
			return say(c, outcome::missing,
				   "the board description has no top-level member %s",
				   quoted(section).text);
	}
	return unavailable(status);
}

outcome run_feature(call &c)
{
	const char *name = string_arg(c, "name");
	if (!name)
		return say(c, outcome::invalid, "feature: missing argument \"name\"");
	const int status = vostrel_get_hwinfo(name);
	if (status != 0 && status != 1)
		return unavailable(status);
	json_writer w(c.reply, false);
	w.begin_object();
	w.string("name", name);
	w.boolean("value", status == 0);
	w.end_object();
	w.finish();
	return outcome::reply;
}

outcome run_modem(call &c)
{
	json_object *id = arg(c, "id");
	json_object *num = arg(c, "num");
	if (id && num)
		return say(c, outcome::invalid, "modem: give \"id\" or \"num\", not both");
	vostrel_modem m;
	std::memset(&m, 0, sizeof(m));
	int status;
	if (id)
		status = vostrel_get_modem_by_id(json_object_get_string(id), &m);
	else if (num)
		status = vostrel_get_modem_by_num(json_object_get_int(num), &m);
	else
		status = vostrel_get_default_modem(&m);
	if (status == 1) {
		if (id)
			return say(c, outcome::missing, "no modem with id %s",
				   quoted(json_object_get_string(id)).text);
		if (num)
			return say(c, outcome::missing, "no modem with num %d",
				   json_object_get_int(num));
		return say(c, outcome::missing, "no modem marked as the default");
	}
	if (status != 0)
		return unavailable(status);
	json_writer w(c.reply, false);
	vostrel::walk_modem(m, json_emitter(w));
	w.finish();
	return outcome::reply;
}

// The linter on the files the library reads: its exit status (0 nothing to
// fix, 1 errors, 3 no file can be read at all) and its findings, each an
// object with the file, line and column, level, JSON path and message, as
// `vostrel check --format json` writes them.
outcome run_check(call &c)
{
	char *findings = nullptr;
	std::size_t len = 0;
	FILE *f = open_memstream(&findings, &len);
	if (!f)
		return unavailable(2);
	const int status = check_json(f, nullptr, 0, check_options{});
	if (std::fclose(f) != 0 || !findings) {
		std::free(findings);
		return unavailable(2);
	}
	std::fprintf(c.reply, "{\"status\": %d, \"findings\": ", status);
	std::fwrite(findings, 1, len, c.reply);
	std::fputs("}\n", c.reply);
	std::free(findings);
	return outcome::reply;
}

const method methods[] = {
	{"board", {}, run_board},
	{"raw", {{"section", json_type_string}, {}}, run_raw},
	{"feature", {{"name", json_type_string}, {}}, run_feature},
	{"modem", {{"id", json_type_string}, {"num", json_type_int}}, run_modem},
	{"check", {}, run_check},
};

// `vostrel list`: each method with its arguments and an example value of
// each argument's type, which rpcd turns into the method's signature.
void list()
{
	json_writer w(stdout);
	w.begin_object();
	for (const method &m : methods) {
		w.begin_object(m.name);
		for (const param &p : m.params) {
			if (!p.name)
				continue;
			if (p.type == json_type_string)
				w.string(p.name, "str");
			else
				w.integer(p.name, 32);
		}
		w.end_object();
	}
	w.end_object();
	w.finish();
}

// Standard input, whole, as one JSON object; NULL (and the reason in c)
// when it is none.
json_object *read_args(call &c)
{
	static char input[max_input + 1];
	std::size_t len = 0;
	while (len < sizeof(input)) {
		const std::size_t got = std::fread(input + len, 1, sizeof(input) - len, stdin);
		if (got == 0)
			break;
		len += got;
	}
	if (std::ferror(stdin)) {
		say(c, outcome::invalid, "%s: cannot read the arguments", c.method);
		return nullptr;
	}
	if (len > max_input) {
		say(c, outcome::invalid, "%s: the arguments are larger than %zu bytes", c.method,
		    max_input);
		return nullptr;
	}
	std::size_t start = 0;
	while (start < len && std::strchr(" \t\r\n", input[start]))
		start++;
	if (start == len) // nothing at all: no arguments
		return json_object_new_object();

	json_tokener *tok = json_tokener_new();
	if (!tok) {
		say(c, outcome::invalid, "%s: out of memory", c.method);
		return nullptr;
	}
	json_object *obj = json_tokener_parse_ex(tok, input + start, static_cast<int>(len - start));
	const bool complete = json_tokener_get_error(tok) == json_tokener_success;
	std::size_t end = start + json_tokener_get_parse_end(tok);
	json_tokener_free(tok);
	while (end < len && std::strchr(" \t\r\n", input[end]))
		end++;
	if (!complete || !obj || end != len || !json_object_is_type(obj, json_type_object)) {
		json_object_put(obj);
		say(c, outcome::invalid, "%s: the arguments are not one JSON object", c.method);
		return nullptr;
	}
	return obj;
}

// The bytes the reply object (JSON text) takes on the bus once rpcd has
// turned it into a blob; false when it cannot be measured (no memory).
bool bus_size(const char *data, std::size_t len, std::uint64_t *members)
{
	json_tokener *tok = json_tokener_new();
	if (!tok)
		return false;
	json_object *obj = json_tokener_parse_ex(tok, data, static_cast<int>(len));
	json_tokener_free(tok);
	if (!obj)
		return false;
	*members = vostrel::measure_json(obj).members;
	json_object_put(obj);
	return true;
}

// Writes the whole reply to stdout; false when it could not be.
bool send(const char *data, std::size_t len)
{
	return std::fwrite(data, 1, len, stdout) == len && std::fflush(stdout) == 0;
}

// A JSON string holding the message: rpcd answers "invalid argument".
void send_invalid(const char *message)
{
	char text[sizeof(call::message) * 6 + 4];
	sink s = sink::into(text, sizeof(text));
	put_escaped(s, message, true);
	s.putc('\n');
	send(text, s.len);
}

int run_call(const char *name)
{
	call c{};
	c.method = name;
	const method *m = nullptr;
	for (const method &candidate : methods)
		if (std::strcmp(candidate.name, name) == 0)
			m = &candidate;
	outcome o = outcome::invalid;
	char *data = nullptr;
	std::size_t len = 0;
	if (!m) {
		say(c, o, "unknown method %s", quoted(name).text);
	} else if ((c.args = read_args(c))) {
		o = check_args(c, *m);
		if (o == outcome::reply) {
			c.reply = open_memstream(&data, &len);
			if (!c.reply) {
				o = unavailable(2);
			} else {
				o = m->run(c);
				// A reply that could not be composed whole is not sent.
				if (std::fclose(c.reply) != 0 || !data)
					o = o == outcome::reply ? unavailable(2) : o;
			}
		}
		json_object_put(c.args);
	}

	std::uint64_t members = 0;
	if (o == outcome::reply && !bus_size(data, len, &members)) {
		o = unavailable(2);
	} else if (o == outcome::reply && members > max_reply_members) {
		o = say(c, outcome::missing,
			"%s: the reply takes %llu bytes on the bus, more than one ubus message carries",
			name, static_cast<unsigned long long>(members));
	}

	int status;
	switch (o) {
	case outcome::reply:
		status = send(data, len) ? EXIT_YES : fail(EXIT_OUTPUT, "cannot write the reply");
		break;
	case outcome::invalid:
		send_invalid(c.message);
		status = fail(EXIT_USAGE, "%s", c.message);
		break;
	case outcome::missing:
		status = fail(EXIT_NO, "%s", c.message);
		break;
	default:
		status = EXIT_UNAVAILABLE;
		break;
	}
	std::free(data);
	return status;
}

// The library would log a line for every call on a board it cannot read;
// a web page that polls would fill the system log. The reason goes to
// stderr instead, as for the command.
void quiet_log(int, const char *) {}

} // namespace

} // namespace tool

int main(int argc, char **argv)
{
	vostrel::log_sink = tool::quiet_log;
	int status;
	if (argc == 2 && std::strcmp(argv[1], "list") == 0) {
		tool::list();
		status = std::fflush(stdout) == 0 ? 0 : 1;
	} else if (argc == 3 && std::strcmp(argv[1], "call") == 0) {
		status = tool::run_call(argv[2]);
	} else {
		std::fputs("usage: vostrel list | vostrel call METHOD  (an rpcd plugin: the\n"
			   "arguments come as one JSON object on standard input)\n",
			   stderr);
		status = 2;
	}
	vostrel_free();
	return status;
}
