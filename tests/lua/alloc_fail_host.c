// SPDX-License-Identifier: ISC
/*
 * The Lua module when Lua runs out of memory: a Lua state whose allocator
 * fails on request runs each call of the module with its Nth allocation
 * failing (once, and from then on), for every N until the call no longer
 * reaches N. Each run must answer as it answers with enough memory, or give
 * nil and "not enough memory" (from the module, or raised by Lua around
 * it); never crash, never anything else. Under ASan and LSan this also
 * shows that what a call holds is released when Lua's error unwinds it.
 *
 *     alloc_fail_host MODULE_DIR      (reads VOSTREL_TEST_PRIMARY)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

struct budget {
	long count;   /* allocations since armed */
	long fail_at; /* 0: none fails */
	int sticky;   /* every allocation from fail_at on fails */
	int hit;
};

static void *allocate(void *ud, void *ptr, size_t old_size, size_t new_size)
{
	struct budget *b = ud;
	(void)old_size;
	if (new_size == 0) {
		free(ptr);
		return NULL;
	}
	if (b->fail_at > 0 && new_size > old_size) {
		b->count++;
		if (b->count == b->fail_at || (b->sticky && b->count > b->fail_at)) {
			b->hit = 1;
			return NULL;
		}
	}
	return realloc(ptr, new_size);
}

/* Each case is a chunk that calls the module and returns what it gives. */
static const char *const cases[] = {
	"return vostrel.board()",
	"return vostrel.raw()",
	"return vostrel.raw('modems')",
	"return vostrel.raw('nosuch')",
	"return vostrel.feature('usb')",
	"return vostrel.feature(1)",
	"return vostrel.modem()",
	"return vostrel.modem({id = '1-1.2'})",
	"return vostrel.modem({num = 7})",
	"return vostrel.modem({nope = 1})",
	"return vostrel.check()",
};

/* Turns every value a call gave into one text: tables in key order. */
static const char describe_source[] =
	"local function d(v)\n"
	"  if type(v) ~= 'table' then return type(v) .. ':' .. tostring(v) end\n"
	"  local keys = {}\n"
	"  for k in pairs(v) do keys[#keys + 1] = k end\n"
	"  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)\n"
	"  local out = {}\n"
	"  for _, k in ipairs(keys) do out[#out + 1] = tostring(k) .. '=' .. d(v[k]) end\n"
	"  return '{' .. table.concat(out, ',') .. '}'\n"
	"end\n"
	"return function(...)\n"
	"  local out = {}\n"
	"  for i = 1, select('#', ...) do out[i] = d((select(i, ...))) end\n"
	"  return table.concat(out, ' ')\n"
	"end\n";

/* Runs the chunk at the top of the stack with the budget armed; leaves the
 * description of its outcome on the stack and returns it. */
static const char *run(lua_State *L, struct budget *b, long fail_at, int sticky)
{
	const int base = lua_gettop(L) - 2; /* describe, chunk */
	lua_pushvalue(L, -1);
	b->count = 0;
	b->hit = 0;
	b->sticky = sticky;
	b->fail_at = fail_at;
	const int status = lua_pcall(L, 0, LUA_MULTRET, 0);
	b->fail_at = 0;
	if (status != 0) {
		lua_pushfstring(L, "raised:%s", lua_tostring(L, -1));
		lua_replace(L, base + 3);
		lua_settop(L, base + 3);
		return lua_tostring(L, -1);
	}
	const int results = lua_gettop(L) - (base + 2);
	lua_pushvalue(L, base + 1);
	lua_insert(L, base + 3);
	if (lua_pcall(L, results, 1, 0) != 0) {
		fprintf(stderr, "describe failed: %s\n", lua_tostring(L, -1));
		exit(1);
	}
	return lua_tostring(L, -1);
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: alloc_fail_host MODULE_DIR\n");
		return 2;
	}
	struct budget b = {0, 0, 0, 0};
	lua_State *L = lua_newstate(allocate, &b);
	if (!L)
		return 1;
	luaL_openlibs(L);
	lua_pushfstring(L, "package.cpath = '%s/?.so'\nvostrel = require 'vostrel'", argv[1]);
	if (luaL_dostring(L, lua_tostring(L, -1)) != 0) {
		fprintf(stderr, "cannot load the module: %s\n", lua_tostring(L, -1));
		return 1;
	}
	lua_settop(L, 0);
	if (luaL_loadstring(L, describe_source) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		return 1;
	}

	int failures = 0;
	long runs = 0;
	const char *const oom = "nil:nil string:not enough memory";
	for (size_t c = 0; c < sizeof(cases) / sizeof(cases[0]); c++) {
		if (luaL_loadstring(L, cases[c]) != 0) {
			fprintf(stderr, "%s\n", lua_tostring(L, -1));
			return 1;
		}
		char expected[8192];
		snprintf(expected, sizeof(expected), "%s", run(L, &b, 0, 0));
		lua_pop(L, 1);
		for (int sticky = 0; sticky <= 1; sticky++) {
			for (long n = 1;; n++) {
				const char *got = run(L, &b, n, sticky);
				runs++;
				const int hit = b.hit;
				if (strcmp(got, expected) != 0 && strcmp(got, oom) != 0 &&
				    strcmp(got, "raised:not enough memory") != 0) {
					fprintf(stderr, "FAIL %s, allocation %ld failing%s:\n  got      %.300s\n  expected %.300s\n",
						cases[c], n, sticky ? " on" : "", got, expected);
					failures++;
				}
				lua_pop(L, 1);
				lua_gc(L, LUA_GCCOLLECT, 0);
				if (!hit)
					break;
			}
		}
		lua_pop(L, 1);
	}
	lua_close(L);
	printf("alloc_fail_host: %ld runs, %d failures\n", runs, failures);
	return failures ? 1 : 0;
}
