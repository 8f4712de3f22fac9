-- SPDX-License-Identifier: ISC
-- The Lua module's calls, each in a loop, on the board file named by
-- VOSTREL_TEST_PRIMARY (the module build that reads it: bindings/lua/test).
-- The fastest of ROUNDS rounds counts: a shared machine only ever adds time.
--
--     LUA_CPATH='BUILD/bindings/lua/test/?.so' VOSTREL_TEST_PRIMARY=board.json \
--         lua5.1 bench/lua_module.lua
local vostrel = require "vostrel"
local rounds = tonumber(os.getenv("ROUNDS")) or 5

local function measure(name, call, runs)
	assert(call() ~= nil, name .. " gives nothing on this board")
	local best = math.huge
	for _ = 1, rounds do
		local start = os.clock()
		for _ = 1, runs do call() end
		best = math.min(best, (os.clock() - start) / runs)
	end
	print(("%-24s %9.1f us a call"):format(name, best * 1e6))
end

print(("Lua module on %s:"):format(os.getenv("VOSTREL_TEST_PRIMARY")))
measure('feature("usb")', function() return vostrel.feature("usb") end, 20000)
measure("modem({num = 2})", function() return vostrel.modem({num = 2}) end, 20000)
measure('raw("bridge")', function() return vostrel.raw("bridge") end, 20000)
measure("raw()", function() return vostrel.raw() end, 2000)
measure("board()", function() return vostrel.board() end, 2000)
measure("check()", function() return vostrel.check() end, 500)
