#!/bin/sh
# SPDX-License-Identifier: ISC
# The private memory a ucode process gains by reading the board description:
# through the module (require('vostrel').board()) and with
# json(fs.readfile()), each in a process of its own, as the growth of
# Private_Dirty in /proc/self/smaps_rollup from just before the read (fs
# loaded) to just after it.
#
#   bench/memory.sh UCODE_PREFIX MODULE_DIR [BOARD...]
#
# UCODE_PREFIX holds OpenWrt's ucode (bin/ucode, lib/ucode/fs.so), as
# scripts/openwrt-deps.sh builds it; MODULE_DIR the built vostrel.so, whose
# build holds the private object and the library two folders up (found there
# also in a build without run paths, as scripts/size-check.sh makes). The
# boards default to examples/board.json and the real boards with this
# firmware's "hwinfo" beside the checkout (../shared/boards/*.json but
# *.raw.json, or those in VOSTREL_BOARDS). Each board is shown at /etc/board.json
# in a private mount namespace (root).
set -eu
[ $# -ge 2 ] || { echo "usage: $0 UCODE_PREFIX MODULE_DIR [BOARD...]" >&2; exit 2; }
cd "$(dirname "$0")/.."
prefix=$(cd "$1" && pwd)
module=$(cd "$2" && pwd)
shift 2
if [ $# -eq 0 ]; then
	set -- examples/board.json
	for board in "${VOSTREL_BOARDS:-../shared/boards}"/*.json; do
		case $board in *.raw.json) ;; *) [ -f "$board" ] && set -- "$@" "$board" ;; esac
	done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/common.uc" <<'UC'
import * as fs from 'fs';
function dirty() {
	let m = match(fs.readfile('/proc/self/smaps_rollup'), /Private_Dirty:[ \t]*([0-9]+) kB/);
	return +m[1];
}
UC
{ cat "$work/common.uc"; cat <<'UC'; } >"$work/module.uc"
let before = dirty();
let b = require('vostrel').board();
let after = dirty();
print(b ? after - before : 'no board', '\n');
UC
{ cat "$work/common.uc"; cat <<'UC'; } >"$work/json.uc"
let before = dirty();
let b = json(fs.readfile('/etc/board.json'));
let after = dirty();
print(b ? after - before : 'no board', '\n');
UC

# Pages of a file written a moment ago (a fresh build) still count as dirty
# where a process maps them, until they are written back.
sync
echo "| board | bytes | module board() | json(readfile()) |"
echo "|---|---:|---:|---:|"
for board in "$@"; do
	mkdir -p "$work/etc"
	cp "$board" "$work/etc/board.json"
	for way in module json; do
		unshare --mount sh -c '
			mount -t overlay overlay -o "lowerdir=$1:/etc" /etc &&
			LD_LIBRARY_PATH=$2/lib:$3/../.. exec "$2/bin/ucode" -L "$3" -L "$2/lib/ucode" "$4"' \
			sh "$work/etc" "$prefix" "$module" "$work/$way.uc" >"$work/$way.out"
	done
	echo "| $(basename "$board") | $(stat -c %s "$board") | $(cat "$work/module.out") kB | $(cat "$work/json.out") kB |"
done
