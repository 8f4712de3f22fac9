#!/bin/sh
# SPDX-License-Identifier: ISC
# The system calls one binding call makes while the primary board file
# serves: strace -f of lua5.1 running the Lua module that the tests build
# (it reads VOSTREL_TEST_PRIMARY, with VOSTREL_TEST_FALLBACK as its
# fallback), counted between two markers the script writes, for CALLS calls
# (default 1000) of each of feature("usb"), modem(), raw("bridge") and
# board() after a first read. The board file is examples/board.json, copied
# and left to age past the second of its change, as an installed board is.
# Then the same for the ucode module, when the build has one and the ucode
# interpreter scripts/test.sh builds into BUILD_DIR/openwrt, on that file
# alone (file(PATH)).
#
#   bench/syscalls.sh BUILD_DIR      (needs strace, and lua5.1 or ucode)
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
# count LABEL: the calls between the markers of the trace, per method.
count() {
	awk -v calls="$calls" -v fallback="$work/fallback.json" -v label="$1" '
	/write\(2, "-- start / { name = $0; sub(/.*-- start /, "", name); sub(/\\n".*/, "", name); gsub(/\\"/, "\"", name); on = 1; n = 0; fb = 0; delete by; next }
	/write\(2, "-- end/ { on = 0; line = ""
		for (c in by) line = line " " c " " by[c]
		printf "%-5s %-16s %d calls: %.2f system calls a call (%s ), the fallback looked at %d times\n", label, name, calls, n / calls, line, fb
		next }
	on { n++; c = $2; sub(/\(.*/, "", c); by[c]++; if (index($0, fallback)) fb++ }' "$work/trace"
}

if command -v lua5.1 >/dev/null 2>&1 && [ -f "$build/bindings/lua/test/vostrel.so" ]; then
	LUA_CPATH="$build/bindings/lua/test/?.so" VOSTREL_TEST_PRIMARY=$work/board.json \
		VOSTREL_TEST_FALLBACK=$work/fallback.json \
		strace -f -o "$work/trace" lua5.1 "$work/calls.lua" "$calls" 2>/dev/null
	count lua
fi

ucode=$build/openwrt/bin/ucode
if [ -x "$ucode" ] && [ -f "$build/bindings/ucode/vostrel.so" ]; then
	cat >"$work/calls.uc" <<'UC'
import * as vostrel from 'vostrel';
import { stderr } from 'fs';
const calls = +ARGV[1];
vostrel.file(ARGV[0]);
const methods = [
	[ 'feature("usb")', () => vostrel.feature('usb') ],
	[ 'modem()', () => vostrel.modem() ],
	[ 'raw("bridge")', () => vostrel.raw('bridge') ],
	[ 'board()', () => vostrel.board() ],
];
if (vostrel.board() == null)
	die('no board');
for (let m in methods) {
	stderr.write(`-- start ${m[0]}\n`);
	stderr.flush();
	for (let i = 0; i < calls; i++)
		m[1]();
	stderr.write('-- end\n');
	stderr.flush();
}
UC
	LD_LIBRARY_PATH=$build/openwrt/lib strace -f -o "$work/trace" "$ucode" \
		-L "$(cd "$build/bindings/ucode" && pwd)/*.so" "$work/calls.uc" "$work/board.json" "$calls" 2>/dev/null
	count ucode
fi
