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
. "$src/tests/reads_once.sh"
# Accepted with findings too.
printf '{"model": {"id": "a", "name": "A", "extra": 1}, "network": {}, "hwinfo": {"usb": "yes"}}\n' \
	>"$work/findings.json"

status=0
for name in accepted findings syntax array short; do
	file=$work/$name.json
	for profile in library openwrt; do
		opens_of "$file" "$vostrel" check --profile "$profile" "$file"
		if [ "$opens" -ne 1 ]; then
			echo "FAIL: check --profile $profile $name.json opened it $opens times:"
			show_opens
			status=1
		fi
	done
done
[ "$status" -eq 0 ] && echo "each file opened once"
exit "$status"
