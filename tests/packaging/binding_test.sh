#!/bin/sh
# SPDX-License-Identifier: ISC
# How the built libvostrel.so.1 binds names that a program shares with it:
# binding_test.sh LIBRARY.
#
# - A program that defines free_string and is_string_defined itself (each
#   aborting) runs every entry point on examples/board.json and releases:
#   the library's calls to its own functions never reach the program's.
# - A position-dependent program that reads g_board_cache holds a copy of
#   it (a copy relocation); the library fills and releases that one object.
# - No call of the library to an exported function of its own goes through
#   a PLT entry that a program could take over.
. "$(dirname "$0")/lib.sh"
lib=$1
[ -f "$lib" ] || fail "no library at $lib"
work "binding-$(basename "$(dirname "$lib")")"
need_board_files
libdir=$(cd "$(dirname "$lib")" && pwd)
board=$VOSTREL_SOURCE_DIR/examples/board.json
src=$VOSTREL_TEST_DIR/binding

# shellcheck disable=SC2086 # CFLAGS are words
quiet "$work/own_helpers.log" $CC $CFLAGS -Wall -Wextra -Werror \
	-I"$VOSTREL_SOURCE_DIR/include" -o "$work/own_helpers" "$src/own_helpers.c" \
	-L"$libdir" -lvostrel $(ubox_link_flags)
# shellcheck disable=SC2086
quiet "$work/cache_reader.log" $CC $CFLAGS -fno-pie -no-pie -Wall -Wextra -Werror \
	-I"$VOSTREL_SOURCE_DIR/include" -o "$work/cache_reader" "$src/cache_reader.c" \
	-L"$libdir" -lvostrel $(ubox_link_flags)
readelf -rW "$work/cache_reader" | grep -q '_COPY .* g_board_cache' ||
	fail "cache_reader holds no copy of g_board_cache: nothing to check"

export LD_LIBRARY_PATH="$libdir$(ubox_library_path)"
with_board_files "$board" - "$work/own_helpers" >"$work/own_helpers.out" 2>"$work/own_helpers.err" ||
	{ cat "$work/own_helpers.err" >&2; fail "own_helpers failed"; }
same_text own_helpers "$src/expected-own-helpers.txt" "$work/own_helpers.out"
with_board_files "$board" - "$work/cache_reader" >"$work/cache_reader.out" 2>"$work/cache_reader.err" ||
	{ cat "$work/cache_reader.err" >&2; fail "cache_reader failed"; }
say "$(cat "$work/cache_reader.out")"

# The other exported functions the library calls (vostrel_get,
# vostrel_parse_serial, ...) bind inside it too.
readelf -rW "$lib" >"$work/relocations"
if grep -E 'JUMP_SLOT' "$work/relocations" |
	grep -E ' (vostrel_[a-z_]+|free_string|is_string_defined)( |\+|$)' >&2; then
	fail "the library calls its own exported functions through the PLT (above)"
fi
say "binding test: passed"
