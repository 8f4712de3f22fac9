#!/bin/sh
# SPDX-License-Identifier: ISC
# The ucode module loads into any ucode process (rpcd among them): it needs
# no C++ runtime and exports its entry points alone, so that none of the
# library's, the command's or the bundled libubox layer's names can meet
# another copy's in the same process.
set -eu
module=$1
needed=$(readelf -d "$module" | grep NEEDED) || { echo "no NEEDED entries in $module" >&2; exit 1; }
echo "$needed"
if echo "$needed" | grep -E 'libstdc\+\+|libgcc_s'; then
	echo "$module needs a C++ runtime" >&2
	exit 1
fi
exports=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort | tr '\n' ' ')
echo "exports: $exports"
[ "$exports" = "uc_module_entry uc_module_init " ] ||
	{ echo "$module exports more or other names than its entry points" >&2; exit 1; }
