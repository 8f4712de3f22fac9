#!/bin/sh
# SPDX-License-Identifier: ISC
# The flash an OpenWrt image gives vostrel: builds the library, the command
# and both modules as an OpenWrt package does (-DCMAKE_BUILD_TYPE=MinSizeRel,
# the system backend on OpenWrt's own libubox, stripped), and beside them
# OpenWrt's libubox, libblobmsg_json, jshn and ucode's modules built the same
# way, from their source tarballs (scripts/openwrt-deps.sh). Prints the table
# of sizes and fails when a budget is passed:
#
#   - library + private object + command + both modules at most twice
#     libubox.so + libblobmsg_json.so + jshn. Met on x86-64 (1.88 times),
#     not yet on MIPS (2.09 times, see docs/performance.md): while a target
#     is past it, its sum may not grow past what it is now (together_pinned
#     below, per target; lower the figure whenever the sum comes down), and
#     the ratio is printed;
#   - each module at most ucode's own fs.so;
#   - the library at most the size it had when the budgets were set
#     (lib_budget below, per target).
#
#   scripts/size-check.sh [x86-64] [mips]     (default: both)
#
# Without run paths, as OpenWrt's cmake.mk builds (CMAKE_SKIP_RPATH): a build
# tree's run path would make each file as much larger as the folder's name is
# long. A program run from these builds finds the private object and the
# library through LD_LIBRARY_PATH (bench/memory.sh sets it).
#
# BUILD_DIR (default build-size) holds everything; SIZE_EXTRA, more CMake
# arguments for vostrel's builds (to measure a flag: CXXFLAGS=... works too,
# or -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF). mips is big-endian 32-bit
# MIPS through Debian's mips-linux-gnu cross toolchain and
# cmake/openwrt-toolchain.cmake, as scripts/mips-test.sh builds it. Without
# OpenWrt's source tarballs it says so and exits 77.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=${BUILD_DIR:-build-size}
targets=${*:-x86-64 mips}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=6

# The library's stripped size in bytes when the budgets were set.
lib_budget() {
	case $1 in
	x86-64) echo 51424 ;;
	mips) echo 49912 ;;
	esac
}

# The sum's stripped size in bytes now: while it is past twice OpenWrt's, it
# may come down, not grow.
together_pinned() {
	case $1 in
	x86-64) echo 183464 ;;
	mips) echo 183292 ;;
	esac
}

quiet() {
	log=$build/step.log
	"$@" >"$log" 2>&1 || { cat "$log"; echo "size-check: failed: $*" >&2; exit 1; }
}

# The size of a file once stripped as OpenWrt strips what it packages.
stripped_size() {
	out=$build/strip.tmp
	"$strip" --strip-all -R .comment -R .note -o "$out" "$1"
	stat -c %s "$out"
}

kb() { awk -v b="$1" 'BEGIN { printf "%.1f kB", b / 1000 }'; }

./scripts/deps.sh liblua5.1-0-dev
failed=0
for t in $targets; do
	case $t in
	x86-64)
		cc=${CC:-cc}
		strip=strip
		toolchain=""
		stage=""
		prefix=$build/x86-64/openwrt
		lua="-DLUA_INCLUDE_DIR=$stage/usr/include/lua5.1"
		;;
	mips)
		./scripts/deps.sh g++-mips-linux-gnu
		cc=mips-linux-gnu-gcc
		strip=mips-linux-gnu-strip
		stage=$build/mips/stage
		./scripts/mips-jsonc.sh "$build/mips" "$stage"
		toolchain="-DCMAKE_TOOLCHAIN_FILE=$src/cmake/openwrt-toolchain.cmake
			-DVOSTREL_TARGET=mips-linux-gnu -DVOSTREL_STAGING_DIR=$stage"
		prefix=$stage/usr
		# Lua's headers are the same on every target but for Debian's
		# multiarch name, which only the interpreter's search path uses;
		# the module does not link liblua.
		mkdir -p "$stage/usr/include/lua5.1"
		cp /usr/include/lua5.1/*.h "$stage/usr/include/lua5.1/"
		printf '#define DEB_HOST_MULTIARCH "mips-linux-gnu"\n' \
			>"$stage/usr/include/lua5.1/lua5.1-deb-multiarch.h"
		lua="-DLUA_INCLUDE_DIR=$stage/usr/include/lua5.1"
		;;
	*) echo "usage: $0 [x86-64] [mips]" >&2; exit 2 ;;
	esac

	status=0
	CC=$cc CFLAGS="" LDFLAGS="" OPENWRT_CMAKE_ARGS="$toolchain -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_SKIP_RPATH=ON" \
		./scripts/openwrt-deps.sh "$prefix" ucode >"$build/openwrt-deps-$t.log" 2>&1 || status=$?
	case $status in
	0) ;;
	77) cat "$build/openwrt-deps-$t.log" >&2; echo "size-check: skipped"; exit 77 ;;
	*) cat "$build/openwrt-deps-$t.log" >&2; exit "$status" ;;
	esac

	dir=$build/$t/vostrel
	# shellcheck disable=SC2086 # toolchain and lua are words
	quiet cmake -S . -B "$dir" $toolchain $lua -DVOSTREL_UBOX=system ${SIZE_EXTRA:-} \
		-DCMAKE_PREFIX_PATH="$prefix" -DVOSTREL_UCODE_PREFIX="$prefix" \
		-DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=OFF -DVOSTREL_WERROR=ON \
		-DCMAKE_SKIP_RPATH=ON
	quiet cmake --build "$dir" -j"$jobs"

	lib=$(stripped_size "$dir/libvostrel.so")
	private=0
	[ -f "$dir/libvostrel-tools.so" ] && private=$(stripped_size "$dir/libvostrel-tools.so")
	cmd=$(stripped_size "$dir/tools/vostrel")
	ucode=$(stripped_size "$dir/bindings/ucode/vostrel.so")
	lua_mod=$(stripped_size "$dir/bindings/lua/module/vostrel.so")
	ours=$((lib + private + cmd + ucode + lua_mod))
	ubox=$(stripped_size "$prefix/lib/libubox.so")
	bjson=$(stripped_size "$prefix/lib/libblobmsg_json.so")
	jshn=$(stripped_size "$prefix/bin/jshn")
	theirs=$((ubox + bjson + jshn))
	fs=$(stripped_size "$prefix/lib/ucode/fs.so")
	uci=$(stripped_size "$prefix/lib/ucode/uci.so")
	pinned=$(lib_budget "$t")

	echo
	echo "## $t ($("$cc" -dumpmachine), -Os, stripped)"
	echo
	echo "| file | bytes | size | budget |"
	echo "|---|---:|---:|---|"
	row() { echo "| $1 | $2 | $(kb "$2") | $3 |"; }
	row "libvostrel.so.1" "$lib" "at most $pinned"
	[ "$private" -eq 0 ] || row "libvostrel-tools.so.0" "$private" ""
	row "vostrel (command)" "$cmd" ""
	row "ucode module vostrel.so" "$ucode" "at most fs.so, $fs"
	row "Lua module vostrel.so" "$lua_mod" "at most fs.so, $fs"
	row "**together**" "$ours" "at most $((2 * theirs))"
	row "libubox.so" "$ubox" ""
	row "libblobmsg_json.so" "$bjson" ""
	row "jshn" "$jshn" ""
	row "libubox.so + libblobmsg_json.so + jshn" "$theirs" ""
	row "ucode's fs.so" "$fs" ""
	row "ucode's uci.so" "$uci" ""
	awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "\ntogether: %.2f times libubox + libblobmsg_json + jshn\n", a / b }'

	over() { echo "size-check: $t: $1" >&2; failed=1; }
	# Twice OpenWrt's is not met yet (docs/performance.md says by how
	# much): the sum is held at its pinned size meanwhile.
	if [ "$ours" -gt $((2 * theirs)) ]; then
		echo "size-check: $t: together $ours bytes, past twice OpenWrt's $theirs (held at $(together_pinned "$t") meanwhile)" >&2
		[ "$ours" -le "$(together_pinned "$t")" ] ||
			over "together $ours bytes, past the $(together_pinned "$t") it is held at"
	fi
	[ "$ucode" -le "$fs" ] || over "the ucode module is $ucode bytes, past fs.so's $fs"
	[ "$lua_mod" -le "$fs" ] || over "the Lua module is $lua_mod bytes, past fs.so's $fs"
	[ "$lib" -le "$pinned" ] || over "the library is $lib bytes, past its $pinned"
done
rm -f "$build/strip.tmp"
exit "$failed"
