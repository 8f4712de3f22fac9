#!/bin/sh
# SPDX-License-Identifier: ISC
# The command and the modules find every name of this project that they use
# in the private object libvostrel-tools.so.0: each such name they leave
# undefined is bound to its version VOSTREL_TOOLS_0. A module may keep
# undefined names (the interpreter provides its own), so its link does not
# catch a name the private object keeps local; this does. The files after
# "--" (the private object and the modules) carry none of the command's own
# code: its commands and its report writers are the command's alone.
#   tools_link_test.sh BINARY... [-- FILE...]
set -eu
status=0
users=""
carriers=""
for arg in "$@"; do
	case $arg in
	--) carriers=" " ;;
	*) if [ -n "$carriers" ]; then carriers="$carriers $arg"; else users="$users $arg"; fi ;;
	esac
done
for file in $carriers; do
	if nm -C "$file" | grep -E 'show_command|get_command|check_command|write_sarif|write_github' >&2; then
		echo "$file carries the command's code (above)" >&2
		status=1
	fi
done
for bin in $users; do
	# The mangled names in the namespaces tool and vostrel.
	unbound=$(nm -u "$bin" | awk '{ print $2 }' |
		grep -E '^_ZN?K?(4tool|7vostrel)' | grep -v '@VOSTREL_TOOLS_0$' || true)
	if [ -n "$unbound" ]; then
		echo "$bin: not found in libvostrel-tools.so.0:" >&2
		echo "$unbound" | c++filt >&2
		status=1
	else
		echo "$bin: $(nm -u "$bin" | grep -c '@VOSTREL_TOOLS_0$') names from libvostrel-tools.so.0"
	fi
done
exit "$status"
