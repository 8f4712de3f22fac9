-- SPDX-License-Identifier: ISC
-- The Lua module's calls, each in a loop, on the board file named by
-- VOSTREL_TEST_PRIMARY (the module build that reads it: bindings/lua/test).
-- The fastest of ROUNDS rounds counts: a shared machine only ever adds time.
-- Where lua-cjson is installed (Debian's lua-cjson), board() and raw() are
-- set beside cjson.decode of the same file: of its text in memory, and with
-- the file read and closed first.
--
--     LUA_CPATH='BUILD/bindings/lua/test/?.so' VOSTREL_TEST_PRIMARY=board.json \
--         lua5.1 bench/lua_module.lua
local vostrel = require "vostrel"
local rounds = tonumber(os.getenv("ROUNDS")) or 5

local function measure(name, call, runs)
	if call() == nil then
		print(("%-24s gives nothing on this board"):format(name))
		return nil
	end
	local best = math.huge
	for _ = 1, rounds do
		local start = os.clock()
		for _ = 1, runs do call() end
		best = math.min(best, (os.clock() - start) / runs)
	end
	print(("%-24s %9.1f us a call"):format(name, best * 1e6))
	return best
end

print(("Lua module on %s:"):format(os.getenv("VOSTREL_TEST_PRIMARY")))
measure('feature("usb")', function() return vostrel.feature("usb") end, 20000)
measure("modem({num = 2})", function() return vostrel.modem({num = 2}) end, 20000)
measure('raw("bridge")', function() return vostrel.raw("bridge") end, 20000)
local raw = measure("raw()", function() return vostrel.raw() end, 2000)
local board = measure("board()", function() return vostrel.board() end, 2000)
measure("check()", function() return vostrel.check() end, 500)

local found, cjson = pcall(require, "cjson")
if not found then
	print("lua-cjson not installed: no side-by-side")
	return
end
local path = os.getenv("VOSTREL_TEST_PRIMARY")
local function read_file()
	local f = assert(io.open(path, "rb"))
	local text = f:read("*a")
	f:close()
	return text
end
local text = read_file()
local decode = measure("cjson.decode(text)", function() return cjson.decode(text) end, 2000)
local read_decode = measure("read, cjson.decode", function() return cjson.decode(read_file()) end, 2000)
print(("board() / cjson.decode %.2f, / read and decode %.2f; raw() / cjson.decode %.2f, / read and decode %.2f")
	:format(board / decode, board / read_decode, raw / decode, raw / read_decode))
