#!/bin/sh
# SPDX-License-Identifier: ISC
# The command and the modules find every name of this project that they use
# in the private object libvostrel-tools.so.0 or among the internals that
# libvostrel.so.1 exports: each such name they leave undefined is bound to
# the version VOSTREL_TOOLS_0 or VOSTREL_PRIVATE_1. A module may keep
# undefined names (the interpreter provides its own), so its link does not
# catch a name an object keeps local; this does. The files after "--" (the
# private object and the modules) carry none of the command's own code: its
# commands and its report writers are the command's alone. Nor do they
# carry any of the library's own code: every name that the objects after
# "--library" define (the library's objects) is defined in libvostrel.so.1
# alone.
#   tools_link_test.sh BINARY... [-- FILE...] [--library OBJECT...]
set -eu
status=0
users=""
carriers=""
objects=""
part=users
for arg in "$@"; do
	case $arg in
	--) part=carriers ;;
	--library) part=objects ;;
	*) case $part in
	   users) users="$users $arg" ;;
	   carriers) carriers="$carriers $arg" ;;
	   objects) objects="$objects $arg" ;;
	   esac ;;
	esac
done
for file in $carriers; do
	if nm -C "$file" | grep -E 'show_command|get_command|check_command|write_sarif|write_github' >&2; then
		echo "$file carries the command's code (above)" >&2
		status=1
	fi
done
if [ -n "$objects" ]; then
	# The functions and data the library's objects define for the rest of
	# the library (not inline functions, which every user may hold), and
	# the tables they define inline (u, V), which a user reads through the
	# library's one copy (src/tables.h) rather than holding its own.
	library=$(mktemp)
	trap 'rm -f "$library"' EXIT
	# shellcheck disable=SC2086 # a list of files
	nm --defined-only $objects 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRuV]$/ { print $3 }' |
		sort -u >"$library"
	for file in $carriers; do
		held=$(nm --defined-only "$file" | awk 'NF == 3 { print $3 }' | sort -u | comm -12 - "$library")
		if [ -n "$held" ]; then
			echo "$file holds a copy of the library's code:" >&2
			echo "$held" | c++filt >&2
			status=1
		fi
	done
fi
for bin in $users; do
	# The mangled names in the namespaces tool and vostrel, and the short
	# C names the two objects' exports carry (vostrel_t_, vostrel_p_).
	unbound=$(nm -u "$bin" | awk '{ print $2 }' |
		grep -E '^(_ZN?K?(4tool|7vostrel)|vostrel_[pt]_)' |
		grep -v -e '@VOSTREL_TOOLS_0$' -e '@VOSTREL_PRIVATE_1$' || true)
	if [ -n "$unbound" ]; then
		echo "$bin: not found in libvostrel-tools.so.0 nor libvostrel.so.1:" >&2
		echo "$unbound" | c++filt >&2
		status=1
	else
		echo "$bin: $(nm -u "$bin" | grep -c '@VOSTREL_TOOLS_0$') names from libvostrel-tools.so.0," \
			"$(nm -u "$bin" | grep -c '@VOSTREL_PRIVATE_1$') private ones from libvostrel.so.1"
	fi
done
exit "$status"
