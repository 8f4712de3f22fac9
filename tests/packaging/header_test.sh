#!/bin/sh
# SPDX-License-Identifier: ISC
# include/vostrel.h compiles on its own, without warnings, as strict C99, C11
# and C++11, with GCC and (when installed) clang. No libubox header is on the
# include path: the public header must not need one.
. "$(dirname "$0")/lib.sh"
work header
header_dir=$VOSTREL_SOURCE_DIR/include

# A caller that uses the types, the macros and the exported object; the
# header twice, to check its include guard.
cat >"$work/use.c" <<'EOF'
#include <vostrel.h>
#include <vostrel.h>

int use_header(void);

int use_header(void)
{
	static vostrel_board board;
	vostrel_serial serial[VOSTREL_MAX_SERIAL];
	board.hwinfo.usb = 1;
	return board.hwinfo.usb + (int)sizeof(serial) + g_board_cache.modem_count +
	       (vostrel_modem_type_itoa(VOSTREL_MODEM_PRIMARY) != 0);
}
EOF
cp "$work/use.c" "$work/use.cpp"

strict="-Wall -Wextra -pedantic -Werror"
checked=""
for case in "gcc c99 c" "gcc c11 c" "g++ c++11 cpp" \
	"clang c99 c" "clang c11 c" "clang++ c++11 cpp"; do
	# shellcheck disable=SC2086 # three words
	set -- $case
	compiler=$1 std=$2 ext=$3
	if ! command -v "$compiler" >/dev/null 2>&1; then
		case $compiler in
		clang*) continue ;; # optional
		*) fail "$compiler is not installed" ;;
		esac
	fi
	extra=""
	[ "$ext" = c ] && extra="-Wstrict-prototypes -Wmissing-prototypes"
	# shellcheck disable=SC2086 # flags are words
	if ! "$compiler" -std="$std" $strict $extra -I"$header_dir" \
		-c "$work/use.$ext" -o "$work/use-$compiler-$std.o"; then
		fail "vostrel.h does not compile cleanly with $compiler -std=$std"
	fi
	checked="$checked $compiler/$std"
done
say "vostrel.h compiles cleanly with:$checked"
