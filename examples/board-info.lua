#!/usr/bin/lua
-- SPDX-License-Identifier: ISC
-- Prints what a Lua program on the router can learn of its board, with the
-- Lua module vostrel (package lua-vostrel): lua board-info.lua
local vostrel = require "vostrel"

local board, why = vostrel.board()
if not board then
	io.stderr:write("board-info: ", why, "\n")
	os.exit(3)
end
print(("%s (%s)"):format(board.model.name, board.model.id))
for _, net in ipairs(board.networks) do
	local ports = {}
	for _, port in ipairs(net.ports) do ports[#ports + 1] = port.name end
	print(("network %s: %s"):format(net.name, table.concat(ports, " ")))
end

if vostrel.feature("usb") then print("has USB") end

-- The default modem, then one by its number: nil and the reason when there
-- is none.
local modem, reason = vostrel.modem()
print("default modem: " .. (modem and modem.id .. ", " .. modem.role or reason))
modem, reason = vostrel.modem({num = 2})
print("modem 2: " .. (modem and modem.id .. ", " .. modem.role or reason))

-- One member of the document as it stands in the file.
local bridge = vostrel.raw("bridge")
if bridge then print("bridge " .. bridge.name .. " " .. bridge.macaddr) end

-- What the linter finds in the installed board files.
local verdict = vostrel.check()
print(("check: status %d, %d findings"):format(verdict.status, #verdict.findings))
for _, f in ipairs(verdict.findings) do
	print(("  %s:%s: %s: %s"):format(f.file, f.line or "-", f.level, f.message))
end
