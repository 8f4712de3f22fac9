#!/bin/sh
# SPDX-License-Identifier: ISC
# The system libubox backend, against the libubox in $VOSTREL_UBOX_PREFIX
# (OpenWrt's, or the stand-in of standin_setup.sh): configures the library with -DVOSTREL_UBOX=system,
# builds it with its tests and runs them, checks what the library links and
# exports, installs it with the static archive, and runs the consumers against
# the installed files, the static one included.
. "$(dirname "$0")/lib.sh"
work system
need_board_files
build=$work/build
stage=$work/stage

quiet "$work/configure.log" nested_cmake -S "$VOSTREL_SOURCE_DIR" -B "$build" \
	-DVOSTREL_UBOX=system "-DCMAKE_PREFIX_PATH=$VOSTREL_UBOX_PREFIX" \
	-DVOSTREL_WERROR=ON -DVOSTREL_INSTALL_STATIC=ON -DVOSTREL_PACKAGING_TESTS=OFF -DVOSTREL_BUS_TESTS=OFF \
	"-DVOSTREL_SANITIZE=$VOSTREL_SANITIZE"
grep -q 'libubox backend: system' "$work/configure.log" ||
	fail "-DVOSTREL_UBOX=system did not configure the system backend"
quiet "$work/build.log" cmake --build "$build" -j2

# The library links the stand-in's libubox, not its libblobmsg_json (the
# library converts JSON itself), and defines none of their names.
lib=$build/libvostrel.so.1
readelf -d "$lib" >"$work/dynamic"
grep -q "(NEEDED).*\[libubox\.so\]" "$work/dynamic" || fail "libvostrel.so.1 does not need libubox.so"
if grep "(NEEDED).*\[libblobmsg_json\.so\]" "$work/dynamic" >&2; then
	fail "libvostrel.so.1 needs libblobmsg_json.so (above), whose functions it does not call"
fi
if nm -D --defined-only "$lib" | grep -e ' blob_' -e ' blobmsg_'; then
	fail "the library defines libubox names itself (above)"
fi
if [ "$VOSTREL_SANITIZE" != ON ]; then
	sh "$VOSTREL_TEST_DIR/abi_test.sh" "$lib" || fail "abi test of the system build"
fi

# The soak test is left out: a long memory check that does not depend on the
# backend. A build under test that is itself on the system backend has just
# run the whole suite on this libubox.
if [ "$VOSTREL_UBOX_BACKEND" = system ]; then
	say "== the library's tests with the system backend: run by the build under test"
else
	ctest --test-dir "$build" -j2 -E '^Soak\.' >"$work/ctest.log" 2>&1 || {
		tail -n 40 "$work/ctest.log" >&2
		fail "the library's tests fail with the system backend (log: $work/ctest.log)"
	}
	say "== the library's tests with the system backend: $(grep 'tests passed' "$work/ctest.log")"
fi

# Installed: the .pc names libubox, which ships no .pc of its own.
quiet "$work/install.log" cmake --install "$build" --prefix "$stage"
[ -f "$stage/lib/libvostrel.a" ] || fail "VOSTREL_INSTALL_STATIC=ON installed no archive"
export PKG_CONFIG_PATH="$stage/lib/pkgconfig"
static_libs=$(pkg-config --static --libs vostrel)
say "== pkg-config --static --libs vostrel: $static_libs"
case " $static_libs " in
*" -lblobmsg_json "*) fail "Libs.private names -lblobmsg_json, which the archive does not need" ;;
*" -lubox "*) ;;
*) fail "Libs.private lacks -lubox" ;;
esac
if grep -q libubox "$build/install_manifest.txt"; then
	fail "libubox headers are installed with the library"
fi

# The linker looks for the library's own dependencies too: libubox lies in
# no folder it searches by itself.
rpath_link="-Wl,-rpath-link=$VOSTREL_UBOX_LIBDIR"
flags=$(pkg-config --cflags --libs vostrel)
# shellcheck disable=SC2086 # flags are words
quiet "$work/c-consumer.log" $CC $CFLAGS -Wall -Wextra -Werror \
	-o "$work/c-consumer" "$VOSTREL_TEST_DIR/consumer/consumer.c" $flags "$rpath_link"
quiet "$work/cmake-consumer.log" nested_cmake -S "$VOSTREL_TEST_DIR/consumer" \
	-B "$work/cmake-consumer" "-DCMAKE_PREFIX_PATH=$stage;$VOSTREL_UBOX_PREFIX" \
	"-DCMAKE_EXE_LINKER_FLAGS=$rpath_link"
quiet "$work/cmake-consumer-build.log" cmake --build "$work/cmake-consumer"
[ -x "$work/cmake-consumer/consumer_static" ] || fail "find_package gave no vostrel::vostrel_static"
if readelf -d "$work/cmake-consumer/consumer_static" | grep -q 'libvostrel'; then
	fail "consumer_static links libvostrel.so"
fi

export LD_LIBRARY_PATH="$stage/lib:$VOSTREL_UBOX_LIBDIR"
run_consumer c-consumer "$VOSTREL_TEST_DIR/expected-c.txt" "$work/c-consumer"
run_consumer cmake-consumer "$VOSTREL_TEST_DIR/expected-cpp.txt" "$work/cmake-consumer/consumer"
run_consumer cmake-consumer-static "$VOSTREL_TEST_DIR/expected-cpp.txt" \
	"$work/cmake-consumer/consumer_static"
say "system backend test: passed"
