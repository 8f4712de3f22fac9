#!/bin/sh
# SPDX-License-Identifier: ISC
# The vostrel command needs no C++ runtime: neither libstdc++ nor libgcc_s is
# among the libraries it is linked against.
set -eu
tool=$1
needed=$(readelf -d "$tool" | grep NEEDED) || { echo "no NEEDED entries in $tool" >&2; exit 1; }
echo "$needed"
if echo "$needed" | grep -E 'libstdc\+\+|libgcc_s'; then
	echo "$tool needs a C++ runtime" >&2
	exit 1
fi
