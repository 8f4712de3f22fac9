-- SPDX-License-Identifier: ISC
-- The Lua module on real board files: run by lua5.1 with the tests' build
-- of the module (it reads the files named by VOSTREL_TEST_PRIMARY and
-- VOSTREL_TEST_FALLBACK, which this script writes in WORK_DIR).
--
--     lua5.1 module_test.lua   with EXAMPLE_BOARD, VOSTREL_TOOL, WORK_DIR set

local vostrel = require "vostrel"

local work = assert(os.getenv("WORK_DIR"), "WORK_DIR is not set")
local primary = assert(os.getenv("VOSTREL_TEST_PRIMARY"))
local fallback = assert(os.getenv("VOSTREL_TEST_FALLBACK"))
local tool = assert(os.getenv("VOSTREL_TOOL"))
local example_path = assert(os.getenv("EXAMPLE_BOARD"))

local failures, current = 0, "?"

local function fail(fmt, ...)
	failures = failures + 1
	io.stderr:write(("FAIL [%s] " .. fmt .. "\n"):format(current, ...))
end

local function check(cond, fmt, ...)
	if not cond then fail(fmt, ...) end
	return cond
end

local function read(path)
	local f = assert(io.open(path, "rb"))
	local text = f:read("*a")
	f:close()
	return text
end

local function write(path, text)
	local f = assert(io.open(path, "wb"))
	assert(f:write(text))
	assert(f:close())
end

local function remove(path) os.remove(path) end

local function shell_quote(s) return "'" .. s:gsub("'", "'\\''") .. "'" end

-- Every member and element of a and b alike; the first difference by path.
local function diff(a, b, path)
	path = path or "$"
	if type(a) ~= type(b) then
		return ("%s: %s against %s"):format(path, type(a), type(b))
	end
	if type(a) ~= "table" then
		if a ~= b then return ("%s: %s against %s"):format(path, tostring(a), tostring(b)) end
		return nil
	end
	for k, v in pairs(a) do
		local d = diff(v, b[k], path .. "." .. tostring(k))
		if d then return d end
	end
	for k in pairs(b) do
		if a[k] == nil then return ("%s.%s: missing"):format(path, tostring(k)) end
	end
	return nil
end

-- A failure as the module gives it: nil, and a reason that matches pattern.
local function check_failure(what, pattern, ok, value, reason)
	if not check(ok, "%s raised: %s", what, tostring(value)) then return end
	if check(value == nil, "%s gave %s, not nil", what, tostring(value)) then
		check(type(reason) == "string" and reason:find(pattern),
		      "%s: reason %q does not match %q", what, tostring(reason), pattern)
	end
end

local example = read(example_path)
-- The same board without its "modems" member.
local no_modems = example:gsub('\n\t"modems": %b[],', "", 1)
assert(no_modems ~= example, "the example board's modems were not found")

-- Puts text (nil: no file) at the primary path and removes the fallback.
-- A new file is renamed over the old one, as OpenWrt replaces it: rewritten
-- in place within one tick of the clock, with the same size, a file would
-- keep its identity.
local function use(text)
	remove(fallback)
	if text then
		write(primary .. ".tmp", text)
		assert(os.rename(primary .. ".tmp", primary))
	else
		remove(primary)
	end
end

-- board() is the object `vostrel show --json` prints for the file at path
-- (board() as the caller got it, with that file in place). The command's
-- text is read back through raw(), an independent path (the board file's
-- reader and the blob), once given the member "network" the library
-- requires of a document, and "hwinfo" as an empty object where the view
-- shows it as null. The file each names under "source" is the one each
-- read. Leaves the file at path in place.
local function compare_with_show(path, board)
	local p = assert(io.popen(shell_quote(tool) .. " --file " .. shell_quote(path) ..
		" show --json 2>/dev/null"))
	local shown = p:read("*a")
	local shown_ok = p:close()
	if board == nil then
		check(shown == "", "board() gave nil, show --json printed the record")
		return
	end
	check(shown_ok, "vostrel show --json failed")
	local no_hwinfo
	shown, no_hwinfo = shown:gsub('\n  "hwinfo": null,', '\n  "hwinfo": {},', 1)
	use((shown:gsub("^%s*{", '{"network": {},', 1)))
	local printed = vostrel.raw()
	use(read(path))
	if check(type(printed) == "table", "show --json read back: %s", tostring(printed)) then
		printed.network = nil
		if no_hwinfo == 1 and check(next(printed.hwinfo) == nil, "hwinfo read back") then
			printed.hwinfo = nil
		end
		if type(board.source) == "table" and type(printed.source) == "table" then
			check(board.source.file == primary, "board() shows %s", tostring(board.source.file))
			board.source.file, printed.source.file = nil, nil
		end
		local d = diff(board, printed)
		check(d == nil, "board() and show --json differ at %s", tostring(d))
	end
end

-- ---------------------------------------------------------------------------
current = "example board"
use(example)
do
	local board = vostrel.board()
	if check(type(board) == "table", "board() gave %s", tostring(board)) then
		check(board.model.name == "Northwind NW-LTE4", "model name %s", tostring(board.model.name))
		check(#board.networks == 2 and board.networks[1] ~= nil and board.networks[0] == nil,
		      "networks are not a sequence from 1")
		check(board.modems[2].role == "secondary modem", "second modem's role")
		check(board.hwinfo.usb == true and board.hwinfo.poe == false, "hwinfo flags")
	end

	compare_with_show(example_path, board)

	local raw = vostrel.raw()
	check(type(raw) == "table" and raw.model.id == "northwind,nw-lte4", "raw() model id")
	check(raw.modems and #raw.modems == 2 and raw.modems[1].id == "1-1", "raw() modems")
	local bridge = vostrel.raw("bridge")
	check(type(bridge) == "table" and bridge.name == "br-lan", "raw(\"bridge\")")
	check(vostrel.raw("release_version") == raw.release_version, "raw of a string member")
	check_failure('raw("nosuch")', 'no top%-level member "nosuch"', pcall(vostrel.raw, "nosuch"))

	for _, case in ipairs {
		{"usb", true}, {"poe", false}, {"2_5_gigabit_port", false}, {"no_such_flag", false},
		{"", false},
	} do
		local value, reason = vostrel.feature(case[1])
		check(value == case[2], "feature(%q) gave %s (%s)", case[1], tostring(value), tostring(reason))
	end

	for _, case in ipairs {
		{"modem()", nil, "1-1", "primary modem"},
		{"modem({})", {}, "1-1", "primary modem"},
		{'modem({id = "1-1.2"})', {id = "1-1.2"}, "1-1.2", "secondary modem"},
		{"modem({num = 1})", {num = 1}, "1-1", "primary modem"},
		{"modem({num = 2})", {num = 2}, "1-1.2", "secondary modem"},
	} do
		local m, reason = vostrel.modem(case[2])
		if check(type(m) == "table", "%s gave %s (%s)", case[1], tostring(m), tostring(reason)) then
			check(m.id == case[3] and m.role == case[4], "%s gave %s, %s", case[1], tostring(m.id),
			      tostring(m.role))
		end
	end
	check_failure('modem({id = "9-9"})', 'no modem with id "9%-9"', pcall(vostrel.modem, {id = "9-9"}))
	check_failure("modem({num = 7})", "no modem with num 7", pcall(vostrel.modem, {num = 7}))

	local verdict = vostrel.check()
	check(type(verdict) == "table" and next(verdict.findings) == nil and verdict.status == 0 and
	      verdict.total == 0, "check() gave %s", tostring(verdict and verdict.status))
	-- The library's format writes ports as objects, which OpenWrt's
	-- readers do not take.
	local stock = vostrel.check({profile = "openwrt"})
	if check(type(stock) == "table", "check({profile = \"openwrt\"}) gave %s", tostring(stock)) then
		local rules = {}
		for _, f in ipairs(stock.findings) do rules[f.rule] = true end
		check(stock.status == 1 and stock.total == #stock.findings and rules["wrong-type"],
		      "check({profile = \"openwrt\"}): status %s, %s findings", tostring(stock.status),
		      tostring(stock.total))
	end
	check_failure('check("openwrt")', "table expected", pcall(vostrel.check, "openwrt"))
	check_failure('check({profile = "stock"})', '"library" or "openwrt" expected',
		      pcall(vostrel.check, {profile = "stock"}))
	check_failure("check({strict = true})", "unknown key", pcall(vostrel.check, {strict = true}))
end

-- Real boards, stock OpenWrt's among them, the shapes its generator writes
-- and the command's fixtures (broken ones among them): board()
-- is what the command shows, or nothing when the command shows nothing, and
-- no call raises.
local data_dir = assert(os.getenv("DATA_DIR"))
local listing = assert(io.popen("ls -d " .. shell_quote(data_dir) .. "/*.json " ..
	shell_quote(data_dir) .. "/boards/*.json " .. shell_quote(data_dir) .. "/shapes/*.json"))
for path in listing:lines() do
	current = path:match("[^/]*/[^/]*$")
	use(read(path))
	compare_with_show(path, vostrel.board())
	for _, call in ipairs {
		{vostrel.raw}, {vostrel.raw, "network"}, {vostrel.feature, "usb"}, {vostrel.modem},
		{vostrel.modem, {num = 1}}, {vostrel.check},
	} do
		local ok, err = pcall(call[1], call[2])
		check(ok, "a call raised: %s", tostring(err))
	end
end
listing:close()

-- ---------------------------------------------------------------------------
current = "board without modems"
use(no_modems)
do
	check(type(vostrel.board()) == "table" and vostrel.board().modems == nil, "board().modems is not absent")
	check_failure("modem()", "no modem marked as the default", pcall(vostrel.modem))
	check_failure("modem({num = 1})", "no modem with num 1", pcall(vostrel.modem, {num = 1}))
	check_failure('raw("modems")', 'no top%-level member "modems"', pcall(vostrel.raw, "modems"))
	check(vostrel.feature("usb") == true, "feature(\"usb\")")
end

-- ---------------------------------------------------------------------------
-- No board description: every function but check() gives nil and why.
for _, case in ipairs {
	{"rejected board", '{"model": {"id": "x", "name": "X"}, "hwinfo": {"usb": true} ',
	 "no board description: .*board%-primary%.json"},
	{"no board", nil, "no board description: .*No such file"},
} do
	current = case[1]
	use(case[2])
	check_failure("board()", case[3], pcall(vostrel.board))
	check_failure("raw()", case[3], pcall(vostrel.raw))
	check_failure('raw("model")', case[3], pcall(vostrel.raw, "model"))
	check_failure('feature("usb")', case[3], pcall(vostrel.feature, "usb"))
	check_failure("modem()", case[3], pcall(vostrel.modem))
	check_failure("modem({num = 1})", case[3], pcall(vostrel.modem, {num = 1}))
	local verdict = vostrel.check()
	check(type(verdict) == "table" and #verdict.findings > 0 and verdict.status ~= 0,
	      "check() gave status %s", tostring(verdict and verdict.status))
	local first = verdict.findings[1]
	check(first and type(first.file) == "string" and type(first.message) == "string" and
	      type(first.level) == "string", "a finding lacks its file, level or message")
end

-- The fallback file counts as the library counts it: the primary is
-- incomplete, the fallback is read.
current = "fallback"
use('{"model": {"name": "half"}}')
write(fallback, no_modems)
check(vostrel.feature("usb") == true, "the fallback was not read")
local fallback_verdict = vostrel.check()
check(fallback_verdict.status == 0 or fallback_verdict.status == 1, "check() on the pair: status %s",
      tostring(fallback_verdict.status))

-- ---------------------------------------------------------------------------
-- The file replaced by rename, as OpenWrt writes it: the next call answers
-- from the new file, in the same process.
current = "replaced by rename"
use(example)
do
	check(vostrel.feature("usb") == true, "before: feature(\"usb\")")
	check(vostrel.board().model.name == "Northwind NW-LTE4", "before: model name")
	local next_text = example:gsub('"usb": true', '"usb": false', 1)
		:gsub('"name": "Northwind NW%-LTE4"', '"name": "Northwind NW-LTE4 rev B"', 1)
	write(primary .. ".new", next_text)
	assert(os.rename(primary .. ".new", primary))
	check(vostrel.feature("usb") == false, "after: feature(\"usb\") still answers from the old file")
	local board = vostrel.board()
	check(board and board.model.name == "Northwind NW-LTE4 rev B", "after: model name %s",
	      tostring(board and board.model.name))
	check(vostrel.raw("model").name == "Northwind NW-LTE4 rev B", "after: raw(\"model\")")
	-- Replaced by no file, then by a file again.
	remove(primary)
	check(vostrel.feature("usb") == nil, "after removal: feature(\"usb\") answers")
	use(example)
	check(vostrel.feature("usb") == true, "after it came back: feature(\"usb\")")
end

-- ---------------------------------------------------------------------------
-- Bad arguments give nil and the reason; none raises.
current = "bad arguments"
use(example)
for _, case in ipairs {
	{"feature()", vostrel.feature, {}, "feature: bad argument #1 %(string expected, got no value%)", 0},
	{"feature(nil)", vostrel.feature, {nil}, "string expected, got nil"},
	{"feature(1)", vostrel.feature, {1}, "string expected, got number"},
	{"feature({})", vostrel.feature, {{}}, "string expected, got table"},
	{"feature(true)", vostrel.feature, {true}, "string expected, got boolean"},
	{'feature("usb\\0x")', vostrel.feature, {"usb\0x"}, "holds no NUL"},
	{"raw(1)", vostrel.raw, {1}, "raw: bad argument #1 %(string expected, got number%)"},
	{"raw({})", vostrel.raw, {{}}, "string expected, got table"},
	{"raw(print)", vostrel.raw, {print}, "string expected, got function"},
	{'raw("model\\0x")', vostrel.raw, {"model\0x"}, "holds no NUL"},
	{'modem("1-1")', vostrel.modem, {"1-1"}, "modem: bad argument #1 %(table expected, got string%)"},
	{"modem(2)", vostrel.modem, {2}, "table expected, got number"},
	{"modem({id = 1})", vostrel.modem, {{id = 1}}, "id: string expected, got number"},
	{'modem({num = "2"})', vostrel.modem, {{num = "2"}}, "num: number expected, got string"},
	{"modem({num = 1.5})", vostrel.modem, {{num = 1.5}}, "a whole number that fits an int"},
	{"modem({num = 2^31})", vostrel.modem, {{num = 2 ^ 31}}, "a whole number that fits an int"},
	{"modem({num = 0/0})", vostrel.modem, {{num = 0 / 0}}, "a whole number that fits an int"},
	{'modem({id = "1-1", num = 1})', vostrel.modem, {{id = "1-1", num = 1}}, "give id or num, not both"},
	{"modem({ID = \"1-1\"})", vostrel.modem, {{ID = "1-1"}}, 'unknown key "ID"'},
	{"modem({\"1-1\"})", vostrel.modem, {{"1-1"}}, "a key of type number"},
	{'modem({id = "1\\0"})', vostrel.modem, {{id = "1\0"}}, "holds no NUL"},
} do
	check_failure(case[1], case[4], pcall(case[2], unpack(case[3], 1, case[5] or 1)))
end
-- Arguments are read raw: a metatable of the caller's is not run.
do
	local called = false
	local args = setmetatable({}, {__index = function() called = true; return "1-1" end})
	local m = vostrel.modem(args)
	check(m and m.id == "1-1" and not called, "modem() ran the argument's __index")
end

-- A finalizer that calls the module while a call of it makes its values
-- (the collector runs at every allocation here) and replaces the file: the
-- inner call answers nil and why, the outer one its value.
current = "called from a finalizer"
do
	local inner = {}
	local function finalizer()
		-- A new file first: an inner call that went ahead would release the
		-- record under the outer call's walk.
		use(#inner % 2 == 0 and no_modems or example)
		local value, reason = vostrel.board()
		inner[#inner + 1] = value and "value" or reason
	end
	collectgarbage("setpause", 0)
	collectgarbage("setstepmul", 1000)
	for i = 1, 200 do
		local p = newproxy(true)
		getmetatable(p).__gc = finalizer
		p = nil
		local board, reason = vostrel.board()
		check(type(board) == "table", "board() gave %s", tostring(reason))
	end
	collectgarbage("setpause", 200)
	collectgarbage("setstepmul", 200)
	collectgarbage()
	local nested = 0
	for _, what in ipairs(inner) do
		if what ~= "value" then
			nested = nested + 1
			check(what:find("called from inside another of its calls"), "inner call: %s", what)
		end
	end
	check(nested > 0, "no finalizer ran inside a call (%d ran)", #inner)
end

-- ---------------------------------------------------------------------------
-- Values the document holds: JSON null, nesting, numbers, text.
current = "values"
do
	local doc = example:gsub("^{", [==[{
	"extra": {"gone": null, "list": [1, null, 3], "nested": [[[[[[[[[[[[[[[[[[[[[[[[[[[[["deep"]]]]]]]]]]]]]]]]]]]]]]]]]]]]],
		"big": 4294967296, "negative": -7, "real": 2.5, "text": "é\u0001\\\"", "empty": {}},
]==], 1)
	use(doc)
	local extra, reason = vostrel.raw("extra")
	if check(type(extra) == "table", "raw(\"extra\"): %s", tostring(reason)) then
		check(extra.gone == nil, "a null member is left out")
		local list = extra.list
		check(#list == 3 and list[1] == 1 and list[2] == vostrel.null and list[3] == 3,
		      "a null element is vostrel.null")
		local v = extra.nested
		for _ = 1, 29 do v = type(v) == "table" and v[1] or nil end
		check(v == "deep", "nested arrays")
		check(extra.big == 4294967296 and extra.negative == -7 and extra.real == 2.5, "numbers")
		check(extra.text == "\195\169\1\\\"", "text %q", tostring(extra.text))
		check(type(extra.empty) == "table" and next(extra.empty) == nil, "empty object")
	end
	check(type(vostrel.null) == "userdata", "vostrel.null is %s", type(vostrel.null))
end

-- Objects and arrays around the size at which the module makes a table
-- whole (32 members) and goes on member by member, with nulls among them:
-- every member and element where it belongs.
current = "container sizes"
do
	local sizes = {0, 1, 31, 32, 33, 64, 65, 100}
	local parts = {}
	for _, n in ipairs(sizes) do
		local members, elements = {}, {}
		for i = 1, n do
			local null = i % 3 == 0
			members[i] = ('"m%d": %s'):format(i, null and "null" or tostring(i))
			elements[i] = null and "null" or ('{"i": %d}'):format(i)
		end
		parts[#parts + 1] = ('"o%d": {%s}, "a%d": [%s]'):format(n, table.concat(members, ", "),
			n, table.concat(elements, ", "))
	end
	use(example:gsub("^{", '{\n\t"sizes": {' .. table.concat(parts, ", ") .. "},", 1))
	local got, reason = vostrel.raw("sizes")
	if check(type(got) == "table", "raw(\"sizes\"): %s", tostring(reason)) then
		for _, n in ipairs(sizes) do
			local o, a = got["o" .. n], got["a" .. n]
			local members = 0
			for k, v in pairs(o) do
				members = members + 1
				check(k == "m" .. v and v % 3 ~= 0, "o%d: member %s = %s", n, tostring(k), tostring(v))
			end
			check(members == n - math.floor(n / 3), "o%d: %d members", n, members)
			check(#a == n, "a%d: %d elements", n, #a)
			for i = 1, n do
				local e = a[i]
				if i % 3 == 0 then
					check(e == vostrel.null, "a%d[%d] is %s, not vostrel.null", n, i, tostring(e))
				else
					check(type(e) == "table" and e.i == i, "a%d[%d] is %s", n, i, tostring(e))
				end
			end
		end
	end
end

-- More findings than a reply holds: the first 1000 in file order, and how
-- many there were.
current = "many findings"
do
	local keys = {}
	for i = 1, 1500 do keys[#keys + 1] = ('"k%04d": "x"'):format(i) end
	use(example:gsub('"hwinfo": {', '"hwinfo": {' .. table.concat(keys, ",\n") .. ",\n", 1))
	local verdict = vostrel.check()
	if check(type(verdict) == "table", "check() gave %s", tostring(verdict)) then
		check(verdict.total == 1500 and #verdict.findings == 1000, "check(): %s findings of %s",
		      tostring(#verdict.findings), tostring(verdict.total))
		check(verdict.findings[1].path == "hwinfo.k0001" and verdict.findings[1000].path == "hwinfo.k1000",
		      "check() kept %s to %s", tostring(verdict.findings[1].path), tostring(verdict.findings[1000].path))
	end
end

-- A key longer than libubox's 65 535 bytes: the file is refused, the
-- fallback read.
current = "limits"
do
	local long = example:gsub("^{", '{"' .. ("k"):rep(65536) .. '": 1,', 1)
	use(long)
	check_failure("board()", "no board description", pcall(vostrel.board))
	local verdict = vostrel.check()
	check(#verdict.findings > 0, "check() has nothing to say on a long key")
	write(fallback, example)
	check(vostrel.feature("usb") == true, "the fallback was not read past a long key")
end

-- ---------------------------------------------------------------------------
-- file(PATH): this Lua state reads PATH alone, as `vostrel --file PATH`
-- does (no fallback); file() goes back to the board files.
current = "file(PATH)"
do
	use(no_modems)
	local alone = work .. "/alone.json"
	write(alone, example)
	check(vostrel.file(alone) == true, "file(PATH) does not answer true")
	local board = vostrel.board()
	check(board and #board.modems > 0, "board() is not PATH's: %s", tostring(board and #board.modems))
	check(vostrel.modem() ~= nil, "modem() is not PATH's")
	check(type(vostrel.raw("modems")) == "table", "raw(\"modems\") is not PATH's")
	local verdict = vostrel.check()
	local files = {}
	for _, f in ipairs(verdict.findings) do files[f.file] = true end
	check(verdict.status == 0 and not files[primary] and not files[fallback],
	      "check() looks beyond PATH: status %s", tostring(verdict.status))
	-- PATH gone: no fallback is read, and the reason names PATH alone.
	remove(alone)
	write(fallback, example)
	local ok, none, why = pcall(vostrel.board)
	check_failure("board() without PATH", "no board description", ok, none, why)
	check(type(why) == "string" and why:find(alone, 1, true) and not why:find(fallback, 1, true),
	      "the reason does not name PATH alone: %s", tostring(why))
	check(vostrel.file() == true, "file() does not answer true")
	board = vostrel.board()
	check(board and (board.modems == nil or #board.modems == 0), "file() did not go back to the board files")
	remove(fallback)
	for _, case in ipairs {
		{"a number", 1, "string expected, got number"},
		{"empty", "", "a path"},
		{"a NUL", "a\0b", "a path"},
		{"too long", ("x"):rep(5000), "at most 4095 bytes"},
	} do
		check_failure("file(" .. case[1] .. ")", case[3], pcall(vostrel.file, case[2]))
	end
	check(vostrel.board() ~= nil, "a refused file(PATH) changed what is read")
end

remove(primary)
remove(fallback)
if failures > 0 then
	io.stderr:write(("%d failures\n"):format(failures))
	os.exit(1)
end
print("module_test: all passed")
