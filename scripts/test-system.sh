#!/bin/sh
# SPDX-License-Identifier: ISC
# Runs every test on the system backend against OpenWrt's own libubox: builds
# it from its source tarball into BUILD_DIR/openwrt (scripts/openwrt-deps.sh,
# with the same CC and CFLAGS, sanitizers included), then configures the
# project with -DVOSTREL_UBOX=system against it and runs scripts/test.sh.
# BUILD_DIR (default build-system), CMAKE_ARGS, CC, CXX, CFLAGS and CXXFLAGS
# are used as there. Without the tarball it says so and does nothing.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-system}
status=0
./scripts/openwrt-deps.sh "$build/openwrt" || status=$?
if [ "$status" -eq 77 ]; then
	echo "test-system: skipped, OpenWrt's libubox cannot be built here"
	exit 0
fi
[ "$status" -eq 0 ] || exit "$status"
prefix=$(cd "$build/openwrt" && pwd)
BUILD_DIR=$build CMAKE_ARGS="-DVOSTREL_UBOX=system -DCMAKE_PREFIX_PATH=$prefix ${CMAKE_ARGS:-}" \
	./scripts/test.sh
