#!/bin/sh
# SPDX-License-Identifier: ISC
# `vostrel raw` opens the board file once: when there is no document or no
# such member, what it says about the file comes from the same read that
# refused it, so a file rewritten meanwhile cannot be described by another
# version of it. The opens are counted with strace (skipped where it is
# missing or may not trace).
#
#   raw_reads_once_test.sh VOSTREL SOURCE_DIR
set -u
vostrel=$1
src=$2
. "$src/tests/reads_once.sh"

# file | arguments to raw | the exit status it gives
status=0
while IFS='|' read -r name args want; do
	file=$work/$name.json
	# shellcheck disable=SC2086 # args holds words
	opens_of "$file" "$vostrel" --file "$file" raw $args
	if [ "$got" -ne "$want" ] || [ "$opens" -ne 1 ]; then
		echo "FAIL: raw $args on $name.json: exit $got (want $want), opened $opens times:"
		show_opens
		status=1
	fi
done <<'CASES'
accepted|model|0
accepted|nosuch|1
syntax||3
syntax|model|3
array|model|3
short||3
short|model|0
short|nosuch|1
CASES
[ "$status" -eq 0 ] && echo "each file opened once"
exit "$status"
