#!/bin/sh
# SPDX-License-Identifier: ISC
# The system calls one binding call makes while the primary board file
# serves: strace -f of lua5.1 running the Lua module that the tests build
# (it reads VOSTREL_TEST_PRIMARY, with VOSTREL_TEST_FALLBACK as its
# fallback), counted between two markers the script writes, for CALLS calls
# (default 1000) of each of feature("usb"), modem(), raw("bridge") and
# board() after a first read. The board file is examples/board.json, copied
# and left to age past the second of its change, as an installed board is.
#
#   bench/syscalls.sh BUILD_DIR      (needs strace and lua5.1)
set -eu
build=$1
calls=${CALLS:-1000}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/examples/board.json" "$work/board.json"
sleep 1.1 # older than the second it was written in: no racy snapshot
cat >"$work/calls.lua" <<'LUA'
local vostrel = require "vostrel"
local calls = tonumber(arg[1])
local methods = {
	{'feature("usb")', function() return vostrel.feature("usb") end},
	{"modem()", function() return vostrel.modem() end},
	{'raw("bridge")', function() return vostrel.raw("bridge") end},
	{"board()", function() return vostrel.board() end},
}
assert(vostrel.board(), "no board")
for _, m in ipairs(methods) do
	io.stderr:write("-- start " .. m[1] .. "\n")
	for _ = 1, calls do assert(m[2]() ~= nil) end
	io.stderr:write("-- end\n")
end
LUA
LUA_CPATH="$build/bindings/lua/test/?.so" VOSTREL_TEST_PRIMARY=$work/board.json \
	VOSTREL_TEST_FALLBACK=$work/fallback.json \
	strace -f -o "$work/trace" lua5.1 "$work/calls.lua" "$calls" 2>/dev/null
awk -v calls="$calls" -v fallback="$work/fallback.json" '
	/write\(2, "-- start / { name = $0; sub(/.*-- start /, "", name); sub(/\\n".*/, "", name); gsub(/\\"/, "\"", name); on = 1; n = 0; fb = 0; delete by; next }
	/write\(2, "-- end/ { on = 0; line = ""
		for (c in by) line = line " " c " " by[c]
		printf "%-16s %d calls: %.2f system calls a call (%s ), the fallback looked at %d times\n", name, calls, n / calls, line, fb
		next }
	on { n++; c = $2; sub(/\(.*/, "", c); by[c]++; if (index($0, fallback)) fb++ }' "$work/trace"
