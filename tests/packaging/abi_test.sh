#!/bin/sh
# SPDX-License-Identifier: ISC
# The binary interface of a built libvostrel.so.1: abi_test.sh LIBRARY.
# Exactly the public names are exported (the linker's version script pins
# them); the soname is libvostrel.so.1; neither the C++ runtime nor
# libgcc_s is needed, and no C++ runtime symbol is left undefined.
. "$(dirname "$0")/lib.sh"
lib=$1
if [ "$VOSTREL_SANITIZE" = ON ]; then
	skip "sanitizer builds link their runtimes into the library"
fi
[ -f "$lib" ] || fail "no library at $lib"
work "abi-$(basename "$(dirname "$lib")")"

# The interface of include/vostrel.h, and nothing else.
sort >"$work/expected" <<'EOF'
free_string
g_board_cache
is_string_defined
vostrel_free
vostrel_get
vostrel_get_default_modem
vostrel_get_hwinfo
vostrel_get_modem_by_id
vostrel_get_modem_by_num
vostrel_get_struct
vostrel_modem_type_itoa
vostrel_parse_serial
EOF

# A named version node would show as an absolute symbol: not an export.
nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' | sed 's/@.*//' |
	sort >"$work/actual"
if ! diff -u "$work/expected" "$work/actual" >&2; then
	fail "exported symbols differ from the public interface (- missing, + extra)"
fi

readelf -d "$lib" >"$work/dynamic"
soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' "$work/dynamic")
[ "$soname" = libvostrel.so.1 ] || fail "SONAME is '$soname', not libvostrel.so.1"
if grep '(NEEDED)' "$work/dynamic" | grep -e libstdc++ -e libgcc_s >&2; then
	fail "the library needs the C++ runtime or libgcc_s"
fi

# __cxa_finalize and __cxa_atexit are the C library's (versioned GLIBC_*).
nm -D --undefined-only "$lib" | awk '{ print $2 }' | grep -v '@GLIBC_' >"$work/undefined" || true
if grep -e '^_Z' -e '^__cxa_' -e '^__gxx_personality' -e '^_Unwind_' "$work/undefined" >&2; then
	fail "C++ runtime symbols are left undefined (above)"
fi

say "exported: $(tr '\n' ' ' <"$work/actual")"
say "needed: $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/dynamic" | tr '\n' ' ')"
say "abi test: passed"
