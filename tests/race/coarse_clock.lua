-- SPDX-License-Identifier: ISC
-- The Lua module on a file rewritten in place, with the same size, right
-- after each read: every answer must be the version just written, never the
-- one before (run by coarse_clock.sh on a file system with whole-second
-- times, where the rewrite leaves the file's identity as it was).
--
--     lua5.1 coarse_clock.lua TRIES     with VOSTREL_TEST_PRIMARY set
local vostrel = require "vostrel"

local path = assert(os.getenv("VOSTREL_TEST_PRIMARY"))
local tries = tonumber(arg[1]) or 300

-- Versions of one size: only the tag differs.
local function board(tag)
	return ('{"model": {"id": "coarse,%s", "name": "Board %s"}, "network": {}, "hwinfo": {"usb": true}}\n')
		:format(tag, tag)
end

-- In place, as json_dump -o writes: truncated and written anew, same inode.
local function write(text)
	local f = assert(io.open(path, "w"))
	assert(f:write(text))
	assert(f:close())
end

local function name_of(b) return b and b.model and b.model.name or "nil" end

write(board("A"))
local stale, same_second = 0, 0
for i = 1, tries do
	local tag = i % 2 == 1 and "B" or "A"
	local previous = i % 2 == 1 and "A" or "B"
	local second = os.time()
	local before = vostrel.board()
	if name_of(before) ~= "Board " .. previous then
		stale = stale + 1
		if stale <= 5 then
			print(("STALE #%d before the rewrite: %s, want Board %s"):format(i, name_of(before), previous))
		end
	end
	write(board(tag))
	if os.time() == second then same_second = same_second + 1 end
	local after = vostrel.board()
	if name_of(after) ~= "Board " .. tag then
		stale = stale + 1
		if stale <= 5 then
			print(("STALE #%d after the rewrite: %s, want Board %s"):format(i, name_of(after), tag))
		end
	end
	-- raw() and board() answer from the same snapshot: they agree.
	local raw = vostrel.raw("model")
	if not raw or raw.name ~= name_of(after) then
		stale = stale + 1
		print(("DISAGREE #%d: raw %s, board %s"):format(i, raw and raw.name or "nil", name_of(after)))
	end
end
print(("coarse clock: %d rewrites in place (%d within the second of the read before), %d stale answers")
	:format(tries, same_second, stale))
os.exit(stale == 0 and same_second > 0 and 0 or 1)
