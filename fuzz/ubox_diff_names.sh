#!/bin/sh
# SPDX-License-Identifier: ISC
# Checks that the differential target's bundled side defines no C name of
# libubox's: every name it defines with external linkage is renamed
# (vostrel_bundled_...), mangled C++ (_Z...), or the compiler's and
# sanitizers' own (__...).
set -eu
left=$(nm -g --defined-only "$1" | awk 'NF == 3 { print $3 }' |
	grep -v -e '^vostrel_bundled_' -e '^_Z' -e '^__' || true)
if [ -n "$left" ]; then
	echo "ubox_diff: the bundled side defines names that are not renamed in ubox_diff_names.h:" >&2
	echo "$left" >&2
	exit 1
fi
