#!/bin/sh
# Builds the stand-in libubox (ubox-standin/) and installs it into the prefix
# $VOSTREL_STANDIN, for the system backend tests.
. "$(dirname "$0")/lib.sh"
work standin
rm -rf "$VOSTREL_STANDIN"
quiet "$work/configure.log" nested_cmake -S "$VOSTREL_TEST_DIR/ubox-standin" -B "$work/build" \
	"-DVOSTREL_UBOX_DIR=$VOSTREL_SOURCE_DIR/ubox" -DCMAKE_INSTALL_LIBDIR=lib
quiet "$work/build.log" cmake --build "$work/build" -j2
quiet "$work/install.log" cmake --install "$work/build" --prefix "$VOSTREL_STANDIN"
say "stand-in libubox in $VOSTREL_STANDIN:"
(cd "$VOSTREL_STANDIN" && find . ! -type d | sed 's|^\./||' | sort)
