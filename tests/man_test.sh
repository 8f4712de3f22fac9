#!/bin/sh
# SPDX-License-Identifier: ISC
# The manual page's examples work as typed: a path with brackets is quoted,
# or the shell takes it for a pattern and may replace it with a file's name.
# Its SEE ALSO names no manual page that OpenWrt does not ship (OpenWrt
# ships none of jsonfilter, ubus or uci).
set -eu
page=$1
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$page")
[ -n "$examples" ] || { echo "$page has no EXAMPLES" >&2; exit 1; }
# What is left of each line once its single-quoted texts are taken out (a
# word inside "$(...)" is expanded as if it stood unquoted).
bare=$(printf '%s\n' "$examples" | sed -e "s/'[^']*'//g")
if printf '%s\n' "$bare" | grep -n '[A-Za-z0-9_.]\['; then
	echo "$page: an example leaves a path with brackets unquoted (above)" >&2
	exit 1
fi
if sed -n '/^\.SH SEE ALSO/,/^\.SH /p' "$page" | grep -n '([1-8])'; then
	echo "$page: SEE ALSO names a manual page (above)" >&2
	exit 1
fi
