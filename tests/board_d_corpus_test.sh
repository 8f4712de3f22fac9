#!/bin/sh
# SPDX-License-Identifier: ISC
# Every board description of a corpus (vostrel-board-d's output, as
# scripts/board-d-test.sh keeps it in BUILD_DIR/board-d/corpus/TARGET/)
# through the command: `show` and `show --json` (status 0, the JSON one
# valid) and `check --profile openwrt` (status 0 or 1: a verdict, never a
# usage error or a crash).
#
#   board_d_corpus_test.sh VOSTREL CORPUS_DIR JSHN_PREFIX
#
# Stock OpenWrt boards carry no "hwinfo": a vostrel that shows only what the
# library's record accepts refuses them all. Such a vostrel is named and its
# show checks are not run (the document view shows them); the check is run
# whatever.
set -eu
vostrel=$1 corpus=$2 prefix=$3
jshn() { LD_LIBRARY_PATH=$prefix/lib "$prefix/bin/jshn" "$@"; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '{"model": {"id": "acme,probe", "name": "Probe"}, "network": {"lan": {"device": "eth0"}}}\n' >"$work/probe.json"
show=1
if ! "$vostrel" --file "$work/probe.json" show >/dev/null 2>&1; then
	show=0
	echo "board_d_corpus_test: NOT RUN: show and show --json on the corpus: this vostrel refuses a board without \"hwinfo\" (it needs the document view)"
fi

failed=0 boards=0
for f in "$corpus"/*/*.json; do
	[ -f "$f" ] || continue
	boards=$((boards + 1))
	if [ "$show" -eq 1 ]; then
		s=0; "$vostrel" --file "$f" show >"$work/show" 2>&1 || s=$?
		[ "$s" -eq 0 ] && [ -s "$work/show" ] || { echo "$f: show: status $s"; failed=$((failed + 1)); }
		s=0; "$vostrel" --file "$f" show --json >"$work/show.json" 2>"$work/err" || s=$?
		[ "$s" -eq 0 ] && jshn -R "$work/show.json" >/dev/null 2>&1 ||
			{ echo "$f: show --json: status $s, or no JSON"; failed=$((failed + 1)); }
	fi
	s=0; "$vostrel" check --profile openwrt "$f" >"$work/check" 2>&1 || s=$?
	[ "$s" -le 1 ] || { echo "$f: check --profile openwrt: status $s"; head -3 "$work/check"; failed=$((failed + 1)); }
done
[ "$boards" -gt 0 ] || { echo "board_d_corpus_test: no board in $corpus" >&2; exit 1; }
[ "$failed" -eq 0 ] || { echo "board_d_corpus_test: $failed failures on $boards boards" >&2; exit 1; }
echo "board_d_corpus_test: $boards boards passed"
