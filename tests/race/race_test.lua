-- SPDX-License-Identifier: ISC
-- The Lua module's answers called again and again while
-- tests/race/board_writer.c rewrites the board file; as race_test.uc does for
-- ucode: a reply is one whole version of the board or nil and a reason,
-- anything else is torn.
--
--     lua5.1 race_test.lua CALLS MAY_FAIL [PATH]
--
-- With PATH the module reads that file alone (vostrel.file); without, the
-- files it reads anyway. The file must hold version A, quietly, when the
-- script starts; it prints "go" and waits for a line on standard input.
local vostrel = require "vostrel"

local calls, may_fail, path = tonumber(arg[1]), arg[2] == "1", arg[3]
if path then assert(vostrel.file(path)) end

-- The version letters of the tagged values in v (see race_test.uc).
local function tags(v, key, into)
	local t = type(v)
	if t == "table" then
		for k, member in pairs(v) do tags(member, k, into) end
	elseif t == "string" then
		local m = v:match("^race,([AB])$") or v:match("^Race board ([AB])$") or
			v:match("^br%-([AB])$") or v:match("^1%-([AB])$") or v:match("^eth([AB])$") or
			v:match("^00:11:22:33:44:0([AB])$") or v:match("^([AB])$") or
			v:match("^lan([AB])[12]$")
		if m then into[#into + 1] = m end
	elseif t == "boolean" then
		if key == "usb" then into[#into + 1] = v and "A" or "B" end
		if key == "wifi" then into[#into + 1] = v and "B" or "A" end
	end
	return into
end

local methods = {
	{"board", function() return vostrel.board() end},
	{"raw", function() return vostrel.raw() end},
	{"modem", function() return vostrel.modem() end},
	{"raw(network)", function() return vostrel.raw("network") end},
}

local expected = {}
for _, m in ipairs(methods) do
	local got, why = m[2]()
	local t = got and tags(got, nil, {}) or {}
	for _, x in ipairs(t) do
		if x ~= "A" then t = {} break end
	end
	if #t < 2 then
		print(("FAIL: %s on the quiet file: %s"):format(m[1], tostring(why)))
		os.exit(1)
	end
	expected[m[1]] = #t
end
print("go")
io.stdout:flush()
io.read("*l")

local torn, failed, answered, switches, last = 0, 0, 0, 0, nil
local reasons = {}
for i = 0, calls - 1 do
	local m = methods[i % #methods + 1]
	local got, why = m[2]()
	if got == nil then
		failed = failed + 1
		local r = tostring(why):gsub("%d+", "N")
		reasons[r] = (reasons[r] or 0) + 1
	else
		local t = tags(got, nil, {})
		local whole = #t == expected[m[1]]
		for _, x in ipairs(t) do
			if x ~= t[1] then whole = false end
		end
		if not whole then
			if torn < 5 then
				print(("TORN %s #%d: %d tagged values of %d: %s"):format(m[1], i, #t,
					expected[m[1]], table.concat(t)))
			end
			torn = torn + 1
		else
			answered = answered + 1
			if last and last ~= t[1] then switches = switches + 1 end
			last = t[1]
		end
	end
end
print(("lua: %d calls: %d whole, %d without an answer, %d torn; the version changed %d times between answers")
	:format(calls, answered, failed, torn, switches))
for r, n in pairs(reasons) do print(("  %d x %s"):format(n, r)) end
os.exit((torn == 0 and (may_fail or failed == 0) and switches > 0) and 0 or 1)
