#!/bin/sh
# Builds vostrel with warnings as errors and runs every test.
# BUILD_DIR (default build) and CMAKE_ARGS may be set from outside.
#
# Where OpenWrt's libubox sources are at hand (scripts/openwrt-deps.sh), it is
# built into BUILD_DIR/openwrt first, and the packaging tests of the system
# backend build against it instead of a stand-in.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
ubox=""
status=0
./scripts/openwrt-deps.sh "$build/openwrt" || status=$?
case $status in
0) ubox="-DVOSTREL_TEST_UBOX_PREFIX=$(cd "$build/openwrt" && pwd)" ;;
77) ;;
*) exit "$status" ;;
esac
CMAKE_ARGS="$ubox ${CMAKE_ARGS:-}" ./scripts/build.sh
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
