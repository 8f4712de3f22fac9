// SPDX-License-Identifier: ISC
// The Lua 5.1 module "vostrel": the board description inside a Lua program.
//
//     local vostrel = require "vostrel"
//     vostrel.board()            the record, as `vostrel show --json` prints it
//     vostrel.raw([section])     the document, or the value of one top-level member
//     vostrel.feature(name)      true or false
//     vostrel.modem([{id = ID} | {num = N}])  the default modem or the one found
//     vostrel.check([{profile = "openwrt"}])  {status = N, total = N, findings = {...}},
//                                the linter's verdict and its first 1000 findings
//     vostrel.file(PATH)         this Lua state reads PATH alone (as `vostrel
//                                --file PATH`); vostrel.file() the board files
//
// Every function answers nil and a reason when it has nothing to give (no
// board description, no such member or modem, a bad argument) and never
// raises for them; running out of memory gives nil and Lua's own message.
// Each call answers from the board files as they are now (fresh.h).
//
// JSON values become Lua values: objects tables with string keys, arrays
// sequences from 1, strings, numbers (doubles, as every Lua 5.1 number) and
// booleans. JSON null has no Lua value: a member that is null is left out of
// its table, and an element that is null is vostrel.null (a light userdata)
// so that the elements after it keep their positions.
//
// Lua reports errors with longjmp. Everything that holds memory (the
// linter's findings) is therefore held
// by the entry point's own request, outside the protected call that makes
// the Lua values, and released after it whether that succeeded or not; the
// snapshot a call answers from belongs to the shared layer. The
// library and the linter run before any Lua value is made; only the record
// walker calls out to Lua as it goes, and its frames own nothing.

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <libubox/blobmsg.h>

#include "answer.h"
#include "internal.h"
#include "output.h"
#include "vostrel.h"

namespace {

// What one call holds while Lua values are made from it. The entry point
// owns it and releases it after the protected call, also on an error.
struct request {
	tool::kept_findings kept;    // the linter's findings (check())
	bool linted = false;         // the linter ran (check())

	void release()
	{
		kept.release();
	}
};

// The sentinel for a JSON null inside an array: its address is unique.
char null_sentinel;

using quoted = tool::quoted_text<80>;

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

int out_of_memory(lua_State *L)
{
	return fail(L, "not enough memory");
}

// The caller's argument n is not of the type asked for.
int bad_argument(lua_State *L, const char *function, int n, const char *expected)
{
	return fail(L, "%s: bad argument #%d (%s expected, got %s)", function, n, expected,
		    luaL_typename(L, n));
}

// A string argument holds no NUL: the library would read only what comes
// before it.
bool has_nul(const char *s, std::size_t len)
{
	return std::memchr(s, '\0', len) != nullptr;
}

// ---------------------------------------------------------------------------
// Lua values from the record walker's stream. A container's first members
// wait on the stack (an object's as key and value, an array's as values) and
// its table is made when it closes, or when held members reach
// held_members, with room for all of them: a table filled one member at a
// time is grown and rehashed at every power of two. After that its members
// go into the table as they come, the table on the stack with its key below
// it inside an object. The outermost value stays on the stack.

struct builder {
	static constexpr int max_depth = 160; // past the walker's own limit
	// Members held on the stack at most before the table is made: a wide
	// object does not take more of Lua's stack than a narrow one.
	static constexpr int held_members = 32;
	struct level {
		bool array;
		bool made;  // the table is made, at base
		int base;   // stack index of its first held value, or of its table
		int held;   // members waiting on the stack
		int count;  // elements of an array so far
	};
	lua_State *L;
	int depth = 0;
	level open_levels[max_depth];

	explicit builder(lua_State *state) : L(state) {}

	// Before a value: room on the stack for it and its key, and its key
	// when the container is an object.
	void begin(const char *key)
	{
		if (depth == 0)
			return;
		if (!lua_checkstack(L, 4))
			luaL_error(L, "the value is nested too deeply for Lua");
		if (!open_levels[depth - 1].array)
			lua_pushstring(L, key ? key : "");
	}

	// The held members of c into a new table with room for at least
	// more, which takes their place on the stack.
	void make(level &c, int more)
	{
		// The table and a member's key and value above the held ones.
		if (!lua_checkstack(L, 3))
			luaL_error(L, "the value is nested too deeply for Lua");
		const int held = c.held;
		if (c.array)
			lua_createtable(L, held + more, 0);
		else
			lua_createtable(L, 0, held + more);
		const int t = lua_gettop(L);
		for (int i = 0; i < held; i++) {
			if (c.array) {
				lua_pushvalue(L, c.base + i);
				lua_rawseti(L, t, ++c.count);
			} else {
				lua_pushvalue(L, c.base + 2 * i);
				lua_pushvalue(L, c.base + 2 * i + 1);
				lua_rawset(L, t);
			}
		}
		if (held > 0) { // else the table is at base already
			lua_replace(L, c.base);
			lua_settop(L, c.base);
		}
		c.held = 0;
		c.made = true;
	}

	// After a value: held, or into its container's table.
	void end()
	{
		if (depth == 0)
			return;
		level &c = open_levels[depth - 1];
		if (!c.made) {
			if (++c.held == held_members)
				make(c, held_members);
			return;
		}
		if (c.array)
			lua_rawseti(L, -2, ++c.count);
		else
			lua_rawset(L, -3);
	}

	static builder &of(void *ctx) { return *static_cast<builder *>(ctx); }

	static void open(void *ctx, const char *key, bool is_array)
	{
		builder &b = of(ctx);
		if (b.depth >= max_depth)
			luaL_error(b.L, "the value is nested too deeply for Lua");
		b.begin(key);
		b.open_levels[b.depth] = level{is_array, false, lua_gettop(b.L) + 1, 0, 0};
		b.depth++;
	}
	static void close(void *ctx, bool)
	{
		builder &b = of(ctx);
		level &c = b.open_levels[b.depth - 1];
		if (!c.made)
			b.make(c, 0);
		b.depth--;
		b.end();
	}
	static void text(void *ctx, const char *key, const char *value, std::size_t len)
	{
		builder &b = of(ctx);
		b.begin(key);
		lua_pushlstring(b.L, value, len);
		b.end();
	}
	static void real(void *ctx, const char *key, double value)
	{
		builder &b = of(ctx);
		b.begin(key);
		lua_pushnumber(b.L, value);
		b.end();
	}
	// Every Lua 5.1 number is a double.
	static void number(void *ctx, const char *key, long long value)
	{
		real(ctx, key, static_cast<lua_Number>(value));
	}
	static void boolean(void *ctx, const char *key, bool value)
	{
		builder &b = of(ctx);
		b.begin(key);
		lua_pushboolean(b.L, value);
		b.end();
	}
	// Left out of an object; vostrel.null in an array; nil on its own.
	static void null(void *ctx, const char *)
	{
		builder &b = of(ctx);
		if (b.depth == 0) {
			lua_pushnil(b.L);
		} else if (b.open_levels[b.depth - 1].array) {
			b.begin(nullptr);
			lua_pushlightuserdata(b.L, &null_sentinel);
			b.end();
		}
	}

	vostrel::record_emitter emitter()
	{
		return vostrel::record_emitter{this, open, close, text, number, boolean, null, real};
	}
};

// ---------------------------------------------------------------------------
// The functions. Each body runs in protected mode with the caller's
// arguments; the request of the call is the entry point's (call()).

// A call of the module is running. Lua may run a finalizer (a __gc of the
// caller's) while a call makes its values, and that finalizer may call the
// module again: that inner call would release or rebuild the record the
// outer one is walking. It answers nil and a reason instead.
bool busy;

// The request of the running call: there is one at a time (busy).
request *running;

constexpr const char *file_key = "vostrel: file";

int file_body(lua_State *L)
{
	if (lua_isnoneornil(L, 1)) {
		lua_pushnil(L);
	} else {
		if (lua_type(L, 1) != LUA_TSTRING)
			return bad_argument(L, "file", 1, "string");
		std::size_t len;
		const char *path = lua_tolstring(L, 1, &len);
		if (len == 0 || has_nul(path, len))
			return fail(L, "file: bad argument #1 (a path, not empty, without NUL)");
		if (len > vostrel::fresh_path_max)
			return fail(L, "file: bad argument #1 (a path of at most %zu bytes)",
				    vostrel::fresh_path_max);
		lua_pushvalue(L, 1);
	}
	lua_setfield(L, LUA_REGISTRYINDEX, file_key);
	lua_pushboolean(L, 1);
	return 1;
}

// The two board files: the library's (NULL), or those the tests' build
// names (set when the module is opened, so that loading it runs no
// constructor).
const vostrel::board_paths *board_files = nullptr;
#ifdef VOSTREL_LUA_TEST_PATHS
vostrel::board_paths test_files;
#endif

// q asked of the shared layer on the files this state reads (given with
// every question: another state of the process may have chosen
// otherwise); the chosen file's name stays on the stack below the value.
// One value, or nil and the reason. The snapshot it answers from stays
// valid until the layer's next call, which only this module makes (see
// busy).
int ask(lua_State *L, vostrel::question &q)
{
	lua_getfield(L, LUA_REGISTRYINDEX, file_key);
	q.file = lua_tostring(L, -1);
	q.board_files = board_files;
	builder out(L);
	const vostrel::reply r = vostrel::ask_board(q, out.emitter());
	switch (r.outcome) {
	case vostrel::answer::given:
		return 1;
	case vostrel::answer::no_member:
		return fail(L, "the board description has no top-level member %s", quoted(q.name).text);
	case vostrel::answer::no_modem:
		if (q.name)
			return fail(L, "no modem with id %s", quoted(q.name).text);
		if (q.by_num)
			return fail(L, "no modem with num %d", q.num);
		return fail(L, "no modem marked as the default");
	case vostrel::answer::no_memory:
		return out_of_memory(L);
	default: // no board description (status 2 or 3), and the layer's reason
		lua_pushnil(L);
		lua_pushstring(L, r.why);
		return 2;
	}
}

// The document view, as `vostrel show --json` prints it.
int board_body(lua_State *L)
{
	vostrel::question q{vostrel::ask::board};
	return ask(L, q);
}

int raw_body(lua_State *L)
{
	const char *section = nullptr;
	if (!lua_isnoneornil(L, 1)) {
		if (lua_type(L, 1) != LUA_TSTRING)
			return bad_argument(L, "raw", 1, "string");
		std::size_t len;
		section = lua_tolstring(L, 1, &len);
		if (has_nul(section, len))
			return fail(L, "raw: bad argument #1 (a section name holds no NUL)");
	}
	vostrel::question q{vostrel::ask::raw};
	q.name = section;
	const int results = ask(L, q);
	if (results == 1 && lua_isnil(L, -1))
		return fail(L, "the member %s of the board description is null",
			    quoted(section).text);
	return results;
}

int feature_body(lua_State *L)
{
	if (lua_type(L, 1) != LUA_TSTRING)
		return bad_argument(L, "feature", 1, "string");
	std::size_t len;
	const char *name = lua_tolstring(L, 1, &len);
	if (has_nul(name, len))
		return fail(L, "feature: bad argument #1 (a feature name holds no NUL)");
	vostrel::question q{vostrel::ask::feature};
	q.name = name;
	return ask(L, q);
}

// Reads {id = ID} or {num = N} (or nothing) with raw access, so that no
// metamethod of the caller's runs. 0 when the query is sound, else the
// results of the failure it pushed.
int read_modem_query(lua_State *L, vostrel::question &q)
{
	if (lua_isnoneornil(L, 1))
		return 0;
	if (!lua_istable(L, 1))
		return bad_argument(L, "modem", 1, "table");
	lua_pushnil(L);
	while (lua_next(L, 1)) {
		const char *key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
		if (!key)
			return fail(L, "modem: bad argument #1 (a key of type %s; id or num expected)",
				    luaL_typename(L, -2));
		const bool id = std::strcmp(key, "id") == 0;
		if (!id && std::strcmp(key, "num") != 0)
			return fail(L, "modem: bad argument #1 (unknown key %s; id or num expected)",
				    quoted(key).text);
		// id takes a string, num a number.
		const int wanted = id ? LUA_TSTRING : LUA_TNUMBER;
		if (lua_type(L, -1) != wanted)
			return fail(L, "modem: bad argument #1 (%s: %s expected, got %s)", key,
				    lua_typename(L, wanted), luaL_typename(L, -1));
		if (id) {
			std::size_t len;
			q.name = lua_tolstring(L, -1, &len); // the table keeps it alive
			if (has_nul(q.name, len))
				return fail(L, "modem: bad argument #1 (an id holds no NUL)");
		} else {
			const lua_Number n = lua_tonumber(L, -1);
			if (!(n >= -2147483648.0 && n <= 2147483647.0) || n != static_cast<int>(n))
				return fail(L, "modem: bad argument #1 (num: a whole number that fits an int)");
			q.num = static_cast<int>(n);
			q.by_num = true;
		}
		lua_pop(L, 1);
	}
	if (q.name && q.by_num)
		return fail(L, "modem: give id or num, not both");
	return 0;
}

int modem_body(lua_State *L)
{
	vostrel::question q{vostrel::ask::modem};
	if (const int results = read_modem_query(L, q))
		return results;
	return ask(L, q);
}

// check() or check({profile = "openwrt"}): the argument, nothing or a table
// with a profile; 0 when it is sound, else the results of the failure.
int read_check_options(lua_State *L, vostrel::question &q)
{
	if (lua_isnoneornil(L, 1))
		return 0;
	if (!lua_istable(L, 1))
		return bad_argument(L, "check", 1, "table");
	lua_pushnil(L);
	while (lua_next(L, 1)) {
		if (lua_type(L, -2) != LUA_TSTRING || std::strcmp(lua_tostring(L, -2), "profile") != 0)
			return fail(L, "check: bad argument #1 (unknown key; profile expected)");
		if (lua_type(L, -1) != LUA_TSTRING || !tool::find_profile(lua_tostring(L, -1), &q.profile))
			return fail(L, "check: bad argument #1 (profile: \"library\" or \"openwrt\" expected)");
		lua_pop(L, 1);
	}
	return 0;
}

// The linter on the files the library reads: {status = N, total = N,
// findings = {...}} with its exit status (0 nothing to fix, 1 errors, 3 no
// file can be read at all), how many findings there were, and the first
// 1000 of them as `vostrel check --format json` lists them.
int check_body(lua_State *L)
{
	vostrel::question q{vostrel::ask::check};
	if (const int results = read_check_options(L, q))
		return results;
	request &r = *running;
	r.linted = true;
	q.kept = &r.kept;
	return ask(L, q);
}

// The entry point of each function: body in protected mode, the request
// released after it, and an error turned into nil and its message.
int call(lua_State *L)
{
	if (busy)
		return fail(L, "vostrel: called from inside another of its calls (a finalizer?)");
	busy = true;
	request r;
	running = &r;
	lua_pushvalue(L, lua_upvalueindex(1));
	lua_insert(L, 1);
	const int failed = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
	const bool linted = r.linted;
	r.release();
	if (linted) // the linter's reading and parse of the files are gone
		vostrel::fresh_give_back();
	running = nullptr;
	busy = false;
	if (failed) {
		lua_pushnil(L);
		lua_insert(L, -2);
		return 2;
	}
	return lua_gettop(L);
}

// When the Lua state closes, what the shared layer and the library's cache
// hold goes back: the interpreter unloads the module after this.
int release_cache(lua_State *)
{
	vostrel::fresh_release();
	return 0;
}

const luaL_Reg functions[] = {
	{"board", board_body},
	{"raw", raw_body},
	{"feature", feature_body},
	{"modem", modem_body},
	{"check", check_body},
	{"file", file_body},
};

} // namespace

extern "C" __attribute__((visibility("default"))) int luaopen_vostrel(lua_State *L)
{
#ifdef VOSTREL_LUA_TEST_PATHS
	// The module the tests build reads the files they name; the installed
	// one reads only the library's own two paths.
	test_files = {std::getenv("VOSTREL_TEST_PRIMARY"), std::getenv("VOSTREL_TEST_FALLBACK")};
	board_files = &test_files;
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
