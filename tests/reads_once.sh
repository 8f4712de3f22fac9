# SPDX-License-Identifier: ISC
# What the tests that count a command's opens of a board file share
# (sourced, with $src the source tree): strace or a skip (77), a work
# folder removed at the end, the boards they read (accepted.json,
# syntax.json, array.json, short.json), and opens_of FILE COMMAND...,
# which runs COMMAND under strace, sets $got to its exit status and $opens
# to how many times it opened FILE.
# shellcheck shell=sh disable=SC2154,SC2034 # $src is the caller's, $got is read by it
command -v strace >/dev/null 2>&1 || { echo "strace not found: skipped"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "strace may not trace here: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Accepted, refused at a syntax error, refused as no object, and read but
# short of a section the library needs.
cp "$src/examples/board.json" "$work/accepted.json"
printf '{"model": {"id": "a", "name": "A"},\n "network": {\n' >"$work/syntax.json"
printf '[1, 2]\n' >"$work/array.json"
printf '{"model": {"id": "a", "name": "A"}}\n' >"$work/short.json"

opens_of() {
	file=$1
	shift
	strace -f -e trace=open,openat -o "$work/trace" "$@" >/dev/null 2>&1
	got=$?
	opens=$(grep -c -F "\"$file\"" "$work/trace")
}

# The opens of the last opens_of, for a failure's message.
show_opens() {
	grep -F "\"$file\"" "$work/trace"
}
