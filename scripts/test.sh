#!/bin/sh
# Builds vostrel with warnings as errors and runs every test.
# BUILD_DIR (default build) and CMAKE_ARGS may be set from outside.
#
# Where OpenWrt's sources are at hand (scripts/openwrt-deps.sh), its libubox
# and ucode (with what ucode needs) are built into BUILD_DIR/openwrt first,
# with the build's compiler flags (sanitizers included): the packaging tests
# of the system backend build against that libubox instead of a stand-in, and
# the ucode module builds against that ucode and is tested with it.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
ubox=""
status=0
./scripts/openwrt-deps.sh "$build/openwrt" libubox ucode || status=$?
case $status in
0) openwrt=$(cd "$build/openwrt" && pwd)
   ubox="-DVOSTREL_TEST_UBOX_PREFIX=$openwrt -DVOSTREL_UCODE_PREFIX=$openwrt" ;;
77) ;;
*) exit "$status" ;;
esac
# The SARIF validator that the linter's SARIF test runs (from npm, once);
# without npm or the registry that one test is skipped and says why.
./scripts/sarif-validator.sh >/dev/null || [ $? -eq 77 ]
CMAKE_ARGS="$ubox ${CMAKE_ARGS:-}" ./scripts/build.sh
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
