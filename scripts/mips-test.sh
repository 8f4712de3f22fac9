#!/bin/sh
# SPDX-License-Identifier: ISC
# Cross-builds json-c (Debian's source package), GoogleTest (Debian's
# /usr/src/googletest), OpenWrt's libubox (its source tarball, through
# scripts/openwrt-deps.sh, when it is at hand), vostrel on the bundled layer
# and on the system backend, and their tests for big-endian 32-bit MIPS with
# Debian's mips-linux-gnu toolchain, and runs the tests under qemu-mips. The
# record layout, the hwinfo bit positions and the blob bytes are checked
# there by the same tests as on the host.
#
# BUILD_DIR (default build-mips) holds everything; json-c and GoogleTest are
# built once into its staging folder and reused.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=${BUILD_DIR:-build-mips}
mkdir -p "$build"
build=$(cd "$build" && pwd)
stage=$build/stage
target=mips-linux-gnu
jobs=${JOBS:-$(nproc)}
start=$(date +%s)

# Runs a step with its output in a log, shown only when the step fails.
quiet() {
	log=$build/step.log
	"$@" >"$log" 2>&1 || { cat "$log"; echo "mips-test: failed: $*" >&2; exit 1; }
}

./scripts/deps.sh g++-mips-linux-gnu qemu-user dpkg-dev googletest

toolchain="-DCMAKE_TOOLCHAIN_FILE=$src/cmake/openwrt-toolchain.cmake
	-DVOSTREL_TARGET=$target -DVOSTREL_STAGING_DIR=$stage"

# json-c, from the source package of the json-c that the host builds with.
# Shared, as on the target: the allocation-failure test counts only the
# allocations of vostrel's own objects, and a static json-c would be linked
# into them. The build tree's run path finds it under qemu.
if [ ! -f "$stage/usr/lib/pkgconfig/json-c.pc" ]; then
	rm -rf "$build"/vostrel*
	./scripts/mips-jsonc.sh "$build" "$stage"
fi

if [ ! -d "$stage/usr/lib/cmake/GTest" ]; then
	quiet cmake -S /usr/src/googletest -B "$build/googletest" $toolchain \
		-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_INSTALL_LIBDIR=lib -DBUILD_GMOCK=OFF
	quiet cmake --build "$build/googletest" -j"$jobs"
	quiet env DESTDIR="$stage" cmake --install "$build/googletest"
fi

# OpenWrt's libubox, cross-built from its source tarball into the staging
# folder, for a second run on the system backend; without the tarball that
# run is skipped.
backends=bundled
status=0
CC=$target-gcc CFLAGS="" OPENWRT_CMAKE_ARGS="$toolchain" \
	./scripts/openwrt-deps.sh "$stage/usr" >"$build/openwrt-deps.log" 2>&1 || status=$?
case $status in
0) backends="bundled system" ;;
77) cat "$build/openwrt-deps.log" ;;
*) cat "$build/openwrt-deps.log"; exit "$status" ;;
esac

# Not run here: the packaging checks, which install, build consumers and
# inspect binaries with the host's own compiler and tools.
skip='^packaging_'
echo "mips-test: not run under qemu: tests matching $skip"
failed=0
for backend in $backends; do
	dir=$build/vostrel-$backend
	quiet cmake -S . -B "$dir" $toolchain -DVOSTREL_UBOX=$backend \
		-DVOSTREL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	quiet cmake --build "$dir" -j"$jobs"

	# The library really is for big-endian 32-bit MIPS.
	header=$($target-readelf -h "$dir/libvostrel.so")
	for want in "ELF32" "big endian" "MIPS"; do
		echo "$header" | grep -q "$want" || {
			echo "mips-test: libvostrel.so is not a big-endian 32-bit MIPS library" >&2
			exit 1
		}
	done

	status=0
	ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900 \
		-E "$skip" >"$dir/ctest.log" 2>&1 || status=$?
	cat "$dir/ctest.log"
	[ "$status" -eq 0 ] || failed=1
	summary=$(grep -E "tests passed" "$dir/ctest.log" | tail -n 1)
	echo "== MIPS big-endian (qemu-mips), $backend libubox: ${summary:-no result}"
done
echo "== MIPS big-endian (qemu-mips): $(( $(date +%s) - start )) s"
exit "$failed"
