#!/bin/sh
# SPDX-License-Identifier: ISC
# boards.awk on the labels of tests/board-d/labels/ (continued, quoted,
# spaced, inline, glob, nested and one-line cases, a second script), with
# every awk at hand: the ids and patterns it finds are those of
# tests/board-d/labels.expected.
#
#   board_d_labels_test.sh SOURCE_DIR
set -eu
src=$1
cd "$src/tests/board-d/labels"
failed=0 tried=0
for awk in awk mawk gawk "busybox awk" original-awk; do
	command -v "${awk%% *}" >/dev/null 2>&1 || continue
	[ "$awk" != "busybox awk" ] || busybox awk 'BEGIN {}' 2>/dev/null || continue
	tried=$((tried + 1))
	if ! $awk -f "$src/tools/board-d/boards.awk" 01_first 02_second | diff -u ../labels.expected - >&2; then
		echo "board_d_labels_test: $awk finds other labels (above)" >&2
		failed=1
	fi
done
[ "$failed" -eq 0 ] || exit 1
echo "board_d_labels_test: $tried awks find the expected labels"
