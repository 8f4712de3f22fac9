// The Lua 5.1 module "vostrel": the board description inside a Lua program.
//
//     local vostrel = require "vostrel"
//     vostrel.board()            the record, as `vostrel show --json` prints it
//     vostrel.raw([section])     the document, or the value of one top-level member
//     vostrel.feature(name)      true or false
//     vostrel.modem([{id = ID} | {num = N}])  the default modem or the one found
//     vostrel.check()            the linter's findings, and its exit status
//
// Every function answers nil and a reason when it has nothing to give (no
// board description, no such member or modem, a bad argument) and never
// raises for them; running out of memory gives nil and Lua's own message.
//
// JSON values become Lua values: objects tables with string keys, arrays
// sequences from 1, strings, numbers (doubles, as every Lua 5.1 number) and
// booleans. JSON null has no Lua value: a member that is null is left out of
// its table, and an element that is null is vostrel.null (a light userdata)
// so that the elements after it keep their positions.
//
// Lua reports errors with longjmp. Everything that holds memory (a blob, a
// JSON text, a parsed tree) is therefore held by the entry point's own
// request, outside the protected call that builds the Lua values, and
// released after it whether it succeeded or not; the library and the linter
// run before any Lua value is made, so no longjmp ever crosses them.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <json-c/json.h>
#include <libubox/blobmsg.h>

#include "cli.h"
#include "internal.h"
#include "vostrel.h"

namespace {

// What one call holds while Lua values are made from it. The entry point
// owns it and releases it after the protected call, also on an error.
struct request {
	blob_attr *blob = nullptr;     // from vostrel_get
	char *text = nullptr;          // JSON written by the command's printers
	std::size_t text_len = 0;
	json_object *tree = nullptr;   // text, parsed

	void release()
	{
		std::free(blob);
		blob = nullptr;
		std::free(text);
		text = nullptr;
		if (tree)
			json_object_put(tree);
		tree = nullptr;
	}
};

// Before every answer: the record and the document as the board files now
// stand. Until the bindings share a layer that rebuilds only when a file
// changed, the cache is released and each call reads the files anew.
void refresh()
{
	vostrel_free();
}

// The record is large; it lives outside the stack. Lua 5.1 states of one
// process are used from one thread at a time, like the library itself.
vostrel_board record;

// The sentinel for a JSON null inside an array: its address is unique.
char null_sentinel;

// ---------------------------------------------------------------------------
// Failures, as nil and a reason.

int fail(lua_State *L, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int fail(lua_State *L, const char *fmt, ...)
{
	char reason[600];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(reason, sizeof(reason), fmt, ap);
	va_end(ap);
	lua_pushnil(L);
	lua_pushstring(L, reason);
	return 2;
}

using quoted = tool::quoted_text<80>;

// Why there is no board description, as the command says it (without its
// "vostrel: " and the newline). The text is made before any Lua value.
struct unavailable_reason {
	char text[1400] = "no board description";

	explicit unavailable_reason(int status)
	{
		char line[sizeof(text)];
		FILE *f = fmemopen(line, sizeof(line), "w");
		if (!f)
			return;
		FILE *saved = tool::err;
		tool::err = f;
		tool::board_unavailable(status);
		tool::err = saved;
		const long n = std::ftell(f);
		std::fclose(f);
		if (n <= 0)
			return;
		line[static_cast<std::size_t>(n) < sizeof(line) ? n : sizeof(line) - 1] = '\0';
		const char *from = std::strncmp(line, "vostrel: ", 9) == 0 ? line + 9 : line;
		std::snprintf(text, sizeof(text), "%s", from);
		const std::size_t len = std::strlen(text);
		if (len && text[len - 1] == '\n')
			text[len - 1] = '\0';
	}
};

int unavailable(lua_State *L, int status)
{
	const unavailable_reason why(status);
	return fail(L, "%s", why.text);
}

// Argument n of the caller (1-based), as a body sees it: after the request.
constexpr int arg(int n) { return n + 1; }

// The caller's argument n is not of the type asked for.
int bad_argument(lua_State *L, const char *function, int n, const char *expected)
{
	return fail(L, "%s: bad argument #%d (%s expected, got %s)", function, n, expected,
		    luaL_typename(L, arg(n)));
}

// ---------------------------------------------------------------------------
// Lua values from a blobmsg value and from a json-c tree. Each level makes
// sure of its stack slots first: a document nested past what Lua's stack
// takes ends in an error, not a crash.

void need_stack(lua_State *L)
{
	if (!lua_checkstack(L, 3))
		luaL_error(L, "the value is nested too deeply for Lua");
}

std::uint64_t read_be(const void *data, std::size_t n)
{
	const auto *b = static_cast<const unsigned char *>(data);
	std::uint64_t v = 0;
	for (std::size_t i = 0; i < n; i++)
		v = v << 8 | b[i];
	return v;
}

void push_blob(lua_State *L, const blob_attr *attr);

// The members of a table (named) or the elements of an array. Members that
// are null are left out; null elements are vostrel.null.
void push_blob_members(lua_State *L, const blob_attr *container, bool named)
{
	lua_newtable(L);
	int index = 0;
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, container, rem)
	{
		const bool sound = vostrel::attr_is_sound(cur) && blob_is_extended(cur);
		if (named) {
			if (!sound)
				continue;
			push_blob(L, cur);
			if (lua_isnil(L, -1)) {
				lua_pop(L, 1);
				continue;
			}
			lua_setfield(L, -2, blobmsg_name(cur));
		} else {
			if (sound)
				push_blob(L, cur);
			else
				lua_pushnil(L);
			if (lua_isnil(L, -1)) {
				lua_pop(L, 1);
				lua_pushlightuserdata(L, &null_sentinel);
			}
			lua_rawseti(L, -2, ++index);
		}
	}
}

// One value; nil for a null, an unknown type or a malformed payload.
void push_blob(lua_State *L, const blob_attr *attr)
{
	need_stack(L);
	if (!blob_is_extended(attr)) {
		// A buffer head, as vostrel_get gives it: the table it holds.
		push_blob_members(L, attr, true);
		return;
	}
	const void *data = blobmsg_data(attr);
	const std::size_t len = blobmsg_data_len(attr);
	switch (blob_id(attr)) {
	case BLOBMSG_TYPE_TABLE:
		push_blob_members(L, attr, true);
		return;
	case BLOBMSG_TYPE_ARRAY:
		push_blob_members(L, attr, false);
		return;
	case BLOBMSG_TYPE_STRING:
		lua_pushlstring(L, static_cast<const char *>(data), strnlen(static_cast<const char *>(data), len));
		return;
	case BLOBMSG_TYPE_INT64:
		if (len == 8)
			return lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(read_be(data, 8))));
		break;
	case BLOBMSG_TYPE_INT32:
		if (len == 4)
			return lua_pushnumber(L, static_cast<std::int32_t>(read_be(data, 4)));
		break;
	case BLOBMSG_TYPE_INT16:
		if (len == 2)
			return lua_pushnumber(L, static_cast<std::int16_t>(read_be(data, 2)));
		break;
	case BLOBMSG_TYPE_BOOL:
		if (len == 1)
			return lua_pushboolean(L, *static_cast<const unsigned char *>(data) != 0);
		break;
	case BLOBMSG_TYPE_DOUBLE:
		if (len >= 8) {
			const std::uint64_t bits = read_be(data, 8);
			double value;
			std::memcpy(&value, &bits, sizeof(value));
			return lua_pushnumber(L, value);
		}
		break;
	default:
		break;
	}
	lua_pushnil(L);
}

void push_json(lua_State *L, json_object *value)
{
	need_stack(L);
	switch (json_object_get_type(value)) {
	case json_type_object: {
		lua_newtable(L);
		json_object_object_foreach(value, key, member)
		{
			if (!member)
				continue; // null: left out
			push_json(L, member);
			lua_setfield(L, -2, key);
		}
		return;
	}
	case json_type_array: {
		lua_newtable(L);
		const std::size_t n = json_object_array_length(value);
		for (std::size_t i = 0; i < n; i++) {
			json_object *element = json_object_array_get_idx(value, i);
			if (element)
				push_json(L, element);
			else
				lua_pushlightuserdata(L, &null_sentinel);
			lua_rawseti(L, -2, static_cast<int>(i + 1));
		}
		return;
	}
	case json_type_string:
		lua_pushlstring(L, json_object_get_string(value),
				static_cast<std::size_t>(json_object_get_string_len(value)));
		return;
	case json_type_int:
		lua_pushnumber(L, static_cast<lua_Number>(json_object_get_int64(value)));
		return;
	case json_type_double:
		lua_pushnumber(L, json_object_get_double(value));
		return;
	case json_type_boolean:
		lua_pushboolean(L, json_object_get_boolean(value));
		return;
	case json_type_null:
		break;
	}
	lua_pushnil(L);
}

// Runs print with a JSON writer over memory and parses what it wrote into
// r.tree. False when memory ran out.
template <typename Print>
bool print_json(request &r, Print print)
{
	FILE *f = open_memstream(&r.text, &r.text_len);
	if (!f)
		return false;
	print(f);
	if (std::fclose(f) != 0 || !r.text)
		return false;
	// Deep enough for any value the printers write (a modem's service modes
	// are a part of the document, printed to a depth of about 100).
	json_tokener *tok = json_tokener_new_ex(256);
	if (!tok)
		return false;
	r.tree = json_tokener_parse_ex(tok, r.text, static_cast<int>(r.text_len));
	json_tokener_free(tok);
	return r.tree != nullptr;
}

// print_json failed: memory ran out (or, which the printers never give,
// the text did not parse).
int out_of_memory(lua_State *L)
{
	return fail(L, "not enough memory");
}

// ---------------------------------------------------------------------------
// The functions. Each body runs in protected mode with the request as its
// first argument (a light userdata) and the caller's arguments after it.

request &the_request(lua_State *L)
{
	return *static_cast<request *>(lua_touserdata(L, 1));
}

int board_body(lua_State *L)
{
	request &r = the_request(L);
	refresh();
	std::memset(&record, 0, sizeof(record));
	const int status = vostrel_get_struct(&record);
	if (status != 0)
		return unavailable(L, status);
	// The document, for what show --json takes from it besides the record.
	if (vostrel_get(nullptr, &r.blob) != 0) {
		std::free(r.blob);
		r.blob = nullptr;
	}
	if (!print_json(r, [&r](FILE *f) { tool::show_json(f, record, r.blob); }))
		return out_of_memory(L);
	push_json(L, r.tree);
	return 1;
}

int raw_body(lua_State *L)
{
	request &r = the_request(L);
	const char *section = nullptr;
	if (!lua_isnoneornil(L, arg(1))) {
		if (lua_type(L, arg(1)) != LUA_TSTRING)
			return bad_argument(L, "raw", 1, "string");
		std::size_t len;
		section = lua_tolstring(L, arg(1), &len);
		if (std::strlen(section) != len)
			return fail(L, "raw: bad argument #1 (a section name holds no NUL)");
	}
	refresh();
	int status = vostrel_get(section, &r.blob);
	if (status == 0 && r.blob) {
		if (!section) {
			push_blob(L, r.blob);
			return 1;
		}
		// The member sits alone in an unnamed table.
		blob_attr *cur;
		std::size_t rem;
		blobmsg_for_each_attr(cur, r.blob, rem)
		{
			if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur))
				break;
			push_blob(L, cur);
			if (lua_isnil(L, -1)) {
				lua_pop(L, 1);
				return fail(L, "the member %s of the board description is null",
					    quoted(section).text);
			}
			return 1;
		}
		return fail(L, "the member %s of the board description cannot be read",
			    quoted(section).text);
	}
	std::free(r.blob);
	r.blob = nullptr;
	if (status == 3 && section) {
		// No such member, or no board description at all.
		status = vostrel_get(nullptr, &r.blob);
		std::free(r.blob);
		r.blob = nullptr;
		if (status == 0)
			return fail(L, "the board description has no top-level member %s",
				    quoted(section).text);
	}
	return unavailable(L, status);
}

int feature_body(lua_State *L)
{
	if (lua_type(L, arg(1)) != LUA_TSTRING)
		return bad_argument(L, "feature", 1, "string");
	std::size_t len;
	const char *name = lua_tolstring(L, arg(1), &len);
	if (std::strlen(name) != len)
		return fail(L, "feature: bad argument #1 (a feature name holds no NUL)");
	refresh();
	const int status = vostrel_get_hwinfo(name);
	if (status != 0 && status != 1)
		return unavailable(L, status);
	lua_pushboolean(L, status == 0);
	return 1;
}

// modem(), modem({id = ID}), modem({num = N}). The table is read with raw
// access, so that no metamethod of the caller's runs inside the lookup.
int modem_body(lua_State *L)
{
	request &r = the_request(L);
	const char *id = nullptr;
	bool by_num = false;
	int num = 0;
	if (!lua_isnoneornil(L, arg(1))) {
		if (!lua_istable(L, arg(1)))
			return bad_argument(L, "modem", 1, "table");
		lua_pushliteral(L, "id");
		lua_rawget(L, arg(1));
		lua_pushliteral(L, "num");
		lua_rawget(L, arg(1));
		const int id_at = lua_gettop(L) - 1, num_at = lua_gettop(L);
		if (!lua_isnil(L, id_at) && !lua_isnil(L, num_at))
			return fail(L, "modem: give id or num, not both");
		if (!lua_isnil(L, id_at)) {
			if (lua_type(L, id_at) != LUA_TSTRING)
				return fail(L, "modem: bad argument #1 (id: string expected, got %s)",
					    luaL_typename(L, id_at));
			std::size_t len;
			id = lua_tolstring(L, id_at, &len);
			if (std::strlen(id) != len)
				return fail(L, "modem: bad argument #1 (an id holds no NUL)");
		} else if (!lua_isnil(L, num_at)) {
			if (lua_type(L, num_at) != LUA_TNUMBER)
				return fail(L, "modem: bad argument #1 (num: number expected, got %s)",
					    luaL_typename(L, num_at));
			const lua_Number n = lua_tonumber(L, num_at);
			if (!(n >= -2147483648.0 && n <= 2147483647.0) || n != static_cast<int>(n))
				return fail(L, "modem: bad argument #1 (num: a whole number that fits an int)");
			num = static_cast<int>(n);
			by_num = true;
		}
		// Any other key is a mistake the caller would want to hear of.
		lua_pushnil(L);
		while (lua_next(L, arg(1))) {
			lua_pop(L, 1);
			const char *key = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
			if (!key || (std::strcmp(key, "id") != 0 && std::strcmp(key, "num") != 0)) {
				const bool text = key != nullptr;
				return fail(L, "modem: bad argument #1 (unknown key %s; id or num expected)",
					    text ? quoted(key).text : luaL_typename(L, -1));
			}
		}
	}
	refresh();
	vostrel_modem m;
	std::memset(&m, 0, sizeof(m));
	const int status = id ? vostrel_get_modem_by_id(id, &m)
			      : by_num ? vostrel_get_modem_by_num(num, &m)
				       : vostrel_get_default_modem(&m);
	if (status == 1) {
		if (id)
			return fail(L, "no modem with id %s", quoted(id).text);
		if (by_num)
			return fail(L, "no modem with num %d", num);
		return fail(L, "no modem marked as the default");
	}
	if (status != 0)
		return unavailable(L, status);
	if (!print_json(r, [&m](FILE *f) {
		    tool::json_writer w(f, false);
		    tool::json_modem(w, nullptr, m);
		    w.finish();
	    }))
		return out_of_memory(L);
	push_json(L, r.tree);
	return 1;
}

// The findings on the files the library reads, as `vostrel check --format
// json` lists them, and the linter's exit status (0 nothing to fix, 1
// errors, 3 no file can be read at all) as a second value.
int check_body(lua_State *L)
{
	request &r = the_request(L);
	int status = 0;
	if (!print_json(r, [&status](FILE *f) {
		    status = tool::check_json(f, nullptr, 0, tool::check_options{});
	    }))
		return out_of_memory(L);
	push_json(L, r.tree);
	lua_pushinteger(L, status);
	return 2;
}

// The entry point of each function: body in protected mode, the request
// released after it, and an error turned into nil and its message.
int call(lua_State *L)
{
	request r;
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	lua_pushlightuserdata(L, &r);
	lua_insert(L, 2);
	const int failed = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
	r.release();
	if (failed) {
		lua_pushnil(L);
		lua_insert(L, -2);
		return 2;
	}
	return lua_gettop(L);
}

// When the Lua state closes, what the library's cache holds goes back: the
// interpreter unloads the module after this, and the cache with it.
int release_cache(lua_State *)
{
	vostrel_free();
	return 0;
}

const luaL_Reg functions[] = {
	{"board", board_body},
	{"raw", raw_body},
	{"feature", feature_body},
	{"modem", modem_body},
	{"check", check_body},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vostrel(lua_State *L)
{
#ifdef VOSTREL_LUA_TEST_PATHS
	// The module the tests build reads the files they name; the installed
	// one reads only the library's own two paths.
	vostrel::paths.primary = std::getenv("VOSTREL_TEST_PRIMARY");
	vostrel::paths.fallback = std::getenv("VOSTREL_TEST_FALLBACK");
#endif
	lua_newuserdata(L, 1);
	lua_newtable(L);
	lua_pushcfunction(L, release_cache);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, "vostrel: release at close");

	lua_newtable(L);
	for (const luaL_Reg &f : functions) {
		lua_pushcfunction(L, f.func);
		lua_pushcclosure(L, call, 1);
		lua_setfield(L, -2, f.name);
	}
	lua_pushlightuserdata(L, &null_sentinel);
	lua_setfield(L, -2, "null");
	lua_pushliteral(L, VOSTREL_VERSION);
	lua_setfield(L, -2, "version");
	return 1;
}
