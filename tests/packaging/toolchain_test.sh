#!/bin/sh
# SPDX-License-Identifier: ISC
# cmake/openwrt-toolchain.cmake on this host, with the host's own triplet as
# the "target" (no other cross compiler is needed) and a staging dir laid out
# the OpenWrt way holding json-c (the host's files, with a .pc that says
# prefix /usr): the build is a cross build that takes <triplet>-gcc and
# <triplet>-g++, finds json-c in the staging dir and builds the library.
# Given an empty staging dir, it must not find the host's json-c.
. "$(dirname "$0")/lib.sh"
work toolchain
toolchain=$VOSTREL_SOURCE_DIR/cmake/openwrt-toolchain.cmake
triplet=$(gcc -dumpmachine)
command -v "$triplet-gcc" >/dev/null && command -v "$triplet-g++" >/dev/null ||
	skip "no $triplet-gcc and $triplet-g++ on this host"

# The compilers come from the toolchain file, not from CC and CXX.
cross_cmake() {
	env -u CC -u CXX cmake "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "-DVOSTREL_TARGET=$triplet" \
		"-DCMAKE_C_FLAGS=$CFLAGS" "-DCMAKE_CXX_FLAGS=$CXXFLAGS" \
		"-DCMAKE_BUILD_TYPE=$VOSTREL_BUILD_TYPE" -DBUILD_TESTING=OFF "$@"
}

staging=$work/staging
mkdir -p "$staging/usr/include" "$staging/usr/lib/pkgconfig"
ln -s "$(pkg-config --variable includedir json-c)/json-c" "$staging/usr/include/json-c"
ln -s "$(pkg-config --variable libdir json-c)/libjson-c.so" "$staging/usr/lib/libjson-c.so"
cat >"$staging/usr/lib/pkgconfig/json-c.pc" <<EOF
prefix=/usr
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: json-c
Description: the host's json-c, staged
Version: $(pkg-config --modversion json-c)
Libs: -L\${libdir} -ljson-c
Cflags: -I\${includedir} -I\${includedir}/json-c
EOF

quiet "$work/configure.log" cross_cmake -S "$VOSTREL_SOURCE_DIR" -B "$work/build" \
	"-DVOSTREL_STAGING_DIR=$staging"
grep -q 'set(CMAKE_CROSSCOMPILING "TRUE")' "$work"/build/CMakeFiles/*/CMakeSystem.cmake ||
	fail "the toolchain file does not make a cross build"
for lang in C CXX; do
	compiler=$(sed -n "s/^set(CMAKE_${lang}_COMPILER \"\(.*\)\")$/\1/p" \
		"$work"/build/CMakeFiles/*/CMake${lang}Compiler.cmake)
	case $compiler in
	*/"$triplet"-gcc | */"$triplet"-g++) ;;
	*) fail "CMAKE_${lang}_COMPILER is $compiler, not the $triplet compiler" ;;
	esac
done
quiet "$work/build.log" cmake --build "$work/build" --target vostrel -j2
[ -f "$work/build/libvostrel.so.1" ] || fail "the cross build made no libvostrel.so.1"
jsonc=$(cache_value "$work/build" pkgcfg_lib_JSONC_json-c)
[ "$jsonc" = "$staging/usr/lib/libjson-c.so" ] || fail "json-c was not taken from the staging dir: $jsonc"

mkdir -p "$work/empty-staging"
if cross_cmake -S "$VOSTREL_SOURCE_DIR" -B "$work/confined" \
	"-DVOSTREL_STAGING_DIR=$work/empty-staging" >"$work/confined.log" 2>&1; then
	fail "with an empty staging dir the cross build still found json-c (the host's)"
fi
grep -q "json-c" "$work/confined.log" ||
	{ tail -n 20 "$work/confined.log" >&2; fail "the confined configure failed, not for json-c"; }
say "toolchain test: passed ($triplet cross build against a staging dir; an empty one finds no json-c)"
