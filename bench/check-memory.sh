#!/bin/sh
# SPDX-License-Identifier: ISC
# What a check of a hostile board costs in memory: a board of about 480 kB
# whose "hwinfo" holds 30 000 unknown keys of another type than a flag (each
# one a finding). Prints the peak resident set of
#   - `vostrel check --format json` on it (the command holds every finding),
#   - a ucode process that calls the module's check() on it, against the same
#     process that only imports the module,
# with the growth of each, and the growth against the file's size.
#
# bench/check-memory.sh BUILD_DIR [UCODE_PREFIX]
# (UCODE_PREFIX: where ucode is installed, default BUILD_DIR/openwrt). The
# ucode part runs as root in a private mount namespace, with the board bound
# over /etc/board.json; it is left out, saying so, where that cannot be had.
set -eu
build=$(cd "$1" && pwd)
prefix=${2:-$build/openwrt}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
board=$work/board.json
{
	printf '{\n\t"model": {"id": "m", "name": "M"},\n\t"network": {"lan": {"device": "br-lan"}},\n\t"hwinfo": {\n'
	i=0
	while [ $i -lt 29999 ]; do
		printf '\t"k%05d": "x",\n' $i
		i=$((i + 1))
	done
	printf '\t"k%05d": "x"\n\t}\n}\n' $i
} >"$board"
size=$(wc -c <"$board")
echo "board: $size bytes, 30000 findings"

# The peak resident set of a command, in kB.
peak() {
	/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

base=$(peak "$build/tools/vostrel" --version)
full=$(peak "$build/tools/vostrel" check --format json "$board" || true)
echo "vostrel check --format json: peak $full kB, $((full - base)) kB over --version ($base kB)"

ucode=$prefix/bin/ucode
module=$build/bindings/ucode
if [ ! -x "$ucode" ] || [ ! -f "$module/vostrel.so" ]; then
	echo "ucode part left out: no $ucode or no $module/vostrel.so"
	exit 0
fi
if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
	echo "ucode part left out: needs root and a private mount namespace"
	exit 0
fi
check='import * as vostrel from "vostrel"; const r = vostrel.check(); print(length(r.findings), " findings in the reply, status ", r.status, "\n");'
idle='import * as vostrel from "vostrel"; vostrel.feature("usb");'
# Runs ucode on CODE with the board as the library's file, in a private mount
# namespace: bound over /etc/board.json where that exists, else as
# /tmp/board.json on a private tmpfs (nothing outside the namespace changes).
run_ucode() {
	unshare --mount sh -c '
		prefix=$1 module=$2 code=$3
		if [ -e /etc/board.json ]; then
			mount --bind /dev/stdin /etc/board.json 2>/dev/null || exit 1
		else
			mount -t tmpfs vostrel-check /tmp && cat >/tmp/board.json && chmod 644 /tmp/board.json
		fi
		LD_LIBRARY_PATH="$prefix/lib" exec /usr/bin/time -f %M "$prefix/bin/ucode" -L "$module" -e "$code"
	' sh "$prefix" "$module" "$1" <"$board" 2>&1
}
idle_kb=$(run_ucode "$idle" | tail -1)
out=$(run_ucode "$check")
checked_kb=$(echo "$out" | tail -1)
echo "$out" | head -1
echo "ucode check(): peak $checked_kb kB, $((checked_kb - idle_kb)) kB over a process that reads the board's feature ($idle_kb kB)"
echo "growth against the file: $(( (checked_kb - idle_kb) * 1024 / size )).$(( (checked_kb - idle_kb) * 10240 / size % 10 )) times"
