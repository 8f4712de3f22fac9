#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds the stand-in libubox (ubox-standin/) and installs it into the prefix
# $VOSTREL_UBOX_PREFIX, for the system backend tests, when no other libubox
# is given for them.
. "$(dirname "$0")/lib.sh"
work standin
if [ "$VOSTREL_UBOX_KIND" != standin ]; then
	say "no stand-in needed: the system-backend tests use the libubox in $VOSTREL_UBOX_PREFIX"
	exit 0
fi
rm -rf "$VOSTREL_UBOX_PREFIX"
quiet "$work/configure.log" nested_cmake -S "$VOSTREL_TEST_DIR/ubox-standin" -B "$work/build" \
	"-DVOSTREL_UBOX_DIR=$VOSTREL_SOURCE_DIR/ubox" -DCMAKE_INSTALL_LIBDIR=lib
quiet "$work/build.log" cmake --build "$work/build" -j2
quiet "$work/install.log" cmake --install "$work/build" --prefix "$VOSTREL_UBOX_PREFIX"
say "stand-in libubox in $VOSTREL_UBOX_PREFIX:"
(cd "$VOSTREL_UBOX_PREFIX" && find . ! -type d | sed 's|^\./||' | sort)
