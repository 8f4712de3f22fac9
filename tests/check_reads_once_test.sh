#!/bin/sh
# SPDX-License-Identifier: ISC
# `vostrel check` opens each board file it checks once: the library's
# verdict, where a refused file stops and the positions of the findings all
# come from that one read, so a file rewritten while it is checked cannot
# give findings from two versions of it. The opens are counted with strace
# (skipped where it is missing or may not trace).
#
#   check_reads_once_test.sh VOSTREL SOURCE_DIR
set -u
vostrel=$1
src=$2
command -v strace >/dev/null 2>&1 || { echo "strace not found: skipped"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "strace may not trace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Accepted, accepted with findings, refused at a syntax error, refused as
# no object, and read but short of a section the library needs.
cp "$src/examples/board.json" "$work/accepted.json"
printf '{"model": {"id": "a", "name": "A", "extra": 1}, "network": {}, "hwinfo": {"usb": "yes"}}\n' \
	>"$work/findings.json"
printf '{"model": {"id": "a", "name": "A"},\n "network": {\n' >"$work/syntax.json"
printf '[1, 2]\n' >"$work/array.json"
printf '{"model": {"id": "a", "name": "A"}}\n' >"$work/short.json"

status=0
for name in accepted findings syntax array short; do
	file=$work/$name.json
	for profile in library openwrt; do
		strace -f -e trace=open,openat -o "$work/trace" \
			"$vostrel" check --profile "$profile" "$file" >/dev/null 2>&1
		opens=$(grep -c -F "\"$file\"" "$work/trace")
		if [ "$opens" -ne 1 ]; then
			echo "FAIL: check --profile $profile $name.json opened it $opens times:"
			grep -F "\"$file\"" "$work/trace"
			status=1
		fi
	done
done
[ "$status" -eq 0 ] && echo "each file opened once"
exit "$status"
