#!/bin/sh
# SPDX-License-Identifier: ISC
# The library's source files call one another without a circle: each object
# file leads to the objects that define what it leaves undefined, and these
# edges must put the files in an order (tsort finds no loop). So the section
# steps never call back into the cache that calls them.
#   layers_test.sh OBJECT...
set -eu
export LC_ALL=C
[ $# -ge 2 ] || { echo "usage: $0 OBJECT..." >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name() { basename "$1" | sed 's/\..*//'; }
# Strong definitions only: inline functions and templates that several files
# define (weak, W and V) say nothing of who calls whom.
for o in "$@"; do
	nm --defined-only "$o" | awk -v f="$(name "$o")" '$2 ~ /^[TDBR]$/ { print $3, f }'
done | sort >"$work/defined"
for o in "$@"; do
	nm --undefined-only "$o" | awk -v f="$(name "$o")" '{ print $2, f }'
done | sort >"$work/undefined"
# "caller callee" for every symbol one file takes from another.
join "$work/undefined" "$work/defined" | awk '$2 != $3 { print $2, $3 }' | sort -u >"$work/edges"
cat "$work/edges"
if ! tsort "$work/edges" >/dev/null 2>"$work/loops"; then
	cat "$work/loops" >&2
	echo "the library's source files call one another in a circle (above)" >&2
	exit 1
fi
echo "no call circle among $# object files"
