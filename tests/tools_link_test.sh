#!/bin/sh
# SPDX-License-Identifier: ISC
# The command and the modules find every name of this project that they use
# in the private object libvostrel-tools.so.0: each such name they leave
# undefined is bound to its version VOSTREL_TOOLS_0. A module may keep
# undefined names (the interpreter provides its own), so its link does not
# catch a name the private object keeps local; this does.
#   tools_link_test.sh BINARY...
set -eu
status=0
for bin in "$@"; do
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
