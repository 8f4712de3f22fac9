#!/bin/sh
# SPDX-License-Identifier: ISC
# One race: a checker (race_test.uc or race_test.lua) calls the board's
# answers while board_writer rewrites the board file.
#
#   race.sh WRITER MODE PATH WORK -- CHECKER...
#
# Puts version A at PATH, starts CHECKER (which learns the quiet file's
# answers and prints "go"), then starts `WRITER MODE PATH` and lets the
# checker make its calls; stops the writer by its process id when the
# checker is done. The checker's exit status is the race's; it also fails
# when the writer wrote fewer than two versions (no race took place).
set -eu
writer=$1 mode=$2 path=$3 work=$4
shift 5

mkdir -p "$work"
"$writer" "$mode" "$path" 0 >/dev/null || { echo "FAIL: cannot write $path" >&2; exit 1; }
go=$work/go.$$
# A checker.out of an earlier race in the same folder holds its "go": gone
# before this checker starts, or the writer could start before it has read
# the quiet file.
rm -f "$go" "$work/checker.out"
mkfifo "$go"
exec 3<>"$go"
"$@" <"$go" >"$work/checker.out" 2>&1 &
checker=$!
writer_pid=""
# Whatever ends this script ends what it started, by their process ids.
trap 'kill $checker $writer_pid 2>/dev/null || true' EXIT
i=0
until grep -q '^go$' "$work/checker.out" 2>/dev/null; do
	if ! kill -0 "$checker" 2>/dev/null || [ "$i" -gt 600 ]; then
		cat "$work/checker.out" >&2
		kill "$checker" 2>/dev/null || true
		echo "FAIL: the checker did not start" >&2
		exit 1
	fi
	i=$((i + 1))
	sleep 0.05
done
# At most 60 s of writing, whatever happens to the checker.
"$writer" "$mode" "$path" 60 >"$work/writer.out" 2>&1 &
writer_pid=$!
sleep 0.05
started=$(date +%s%N)
echo >&3
status=0
wait "$checker" || status=$?
checker=""
ended=$(date +%s%N)
kill "$writer_pid" 2>/dev/null || true
wait "$writer_pid" || true
writer_pid=""
exec 3>&-
rm -f "$go"
grep -v '^go$' "$work/checker.out"
awk -v ns=$((ended - started)) 'BEGIN { printf "the calls took %.1f s\n", ns / 1e9 }'
cat "$work/writer.out"
versions=$(sed -n 's/^\([0-9]*\) versions written.*/\1/p' "$work/writer.out")
if [ "${versions:-0}" -lt 2 ]; then
	echo "FAIL: the writer wrote ${versions:-no} versions" >&2
	status=1
fi
exit "$status"
