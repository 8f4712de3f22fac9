#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs the build into a staging prefix with `cmake --install`, checks the
# installed files, builds a C program and the example of examples/ with
# pkg-config and a C++ program with find_package against them, and runs them
# on a board description at the library's fixed paths.
. "$(dirname "$0")/lib.sh"
work install
need_board_files
stage=$work/stage
libdir=$(cache_value "$VOSTREL_BINARY_DIR" CMAKE_INSTALL_LIBDIR)
static=$(cache_value "$VOSTREL_BINARY_DIR" VOSTREL_INSTALL_STATIC)

quiet "$work/install.log" cmake --install "$VOSTREL_BINARY_DIR" --prefix "$stage"
say "== installed files:"
(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort) | tee "$work/files"

# --- What must be there, and what must not.
expect_file() { [ -f "$stage/$1" ] || fail "not installed: $1"; }
expect_link() {
	[ -L "$stage/$1" ] || fail "not a symbolic link: $1"
	[ "$(readlink "$stage/$1")" = "$2" ] || fail "$1 points to $(readlink "$stage/$1"), not $2"
}
expect_file "$libdir/libvostrel.so.$VOSTREL_VERSION"
expect_link "$libdir/libvostrel.so.1" "libvostrel.so.$VOSTREL_VERSION"
expect_link "$libdir/libvostrel.so" libvostrel.so.1
# The private object of the command and the modules, without a development
# link: nothing else is to link it.
expect_file "$libdir/libvostrel-tools.so.0"
[ ! -e "$stage/$libdir/libvostrel-tools.so" ] || fail "libvostrel-tools.so is installed"
cmp -s "$stage/include/vostrel.h" "$VOSTREL_SOURCE_DIR/include/vostrel.h" ||
	fail "include/vostrel.h is not the public header"
expect_file "$libdir/pkgconfig/vostrel.pc"
expect_file "$libdir/cmake/vostrel/vostrelConfig.cmake"
expect_file "$libdir/cmake/vostrel/vostrelConfigVersion.cmake"
if [ "$static" = ON ]; then
	expect_file "$libdir/libvostrel.a"
elif grep -q 'libvostrel\.a$' "$work/files"; then
	fail "the static archive is installed without VOSTREL_INSTALL_STATIC"
fi
if [ "$VOSTREL_HAVE_TOOL" = 1 ]; then
	expect_file bin/vostrel
	expect_file share/man/man1/vostrel.1
	grep -q "^\.TH VOSTREL 1 .* \"vostrel $VOSTREL_VERSION\"" "$stage/share/man/man1/vostrel.1" ||
		fail "the manual page does not name version $VOSTREL_VERSION"
	expect_file bin/vostrel-board-d
	expect_file share/man/man1/vostrel-board-d.1
	for part in boards.awk instrument.awk readers.sh report.awk run.sh trace.sh; do
		expect_file "share/vostrel/board-d/$part"
	done
	[ "$("$stage/bin/vostrel-board-d" --version)" = "vostrel-board-d (vostrel) $VOSTREL_VERSION" ] ||
		fail "the installed vostrel-board-d does not say version $VOSTREL_VERSION"
fi
if [ "$VOSTREL_HAVE_UCODE" = 1 ]; then
	expect_file lib/ucode/vostrel.so
	cmp -s "$stage/share/rpcd/ucode/vostrel.uc" \
		"$VOSTREL_SOURCE_DIR/share/rpcd/ucode/vostrel.uc" ||
		fail "share/rpcd/ucode/vostrel.uc is not the ubus object's script"
	cmp -s "$stage/share/rpcd/acl.d/vostrel.json" \
		"$VOSTREL_SOURCE_DIR/share/rpcd/acl.d/vostrel.json" ||
		fail "share/rpcd/acl.d/vostrel.json is not the ubus object's access list"
fi
if grep -q '^libexec/' "$work/files"; then
	fail "an rpcd exec plugin is installed beside the ucode host's object"
fi
if [ "$VOSTREL_HAVE_LUA" = 1 ]; then
	expect_file lib/lua/vostrel.so
elif grep -q '^lib/lua/' "$work/files"; then
	fail "a Lua module is installed, though none is built"
fi
if [ "$VOSTREL_UBOX_BACKEND" = bundled ] && grep -q libubox "$work/files"; then
	fail "the bundled libubox layer's headers are installed"
fi
# Nothing outside the known folders, and no headers but the public one.
if grep -v -e "^$libdir/" -e '^include/vostrel\.h$' -e '^bin/vostrel$' \
	-e '^bin/vostrel-board-d$' -e '^share/man/man1/vostrel-board-d\.1$' -e '^share/vostrel/board-d/[a-z]*\.\(awk\|sh\)$' \
	-e '^share/man/man1/vostrel\.1$' -e '^lib/ucode/vostrel\.so$' \
	-e '^share/rpcd/ucode/vostrel\.uc$' -e '^share/rpcd/acl\.d/vostrel\.json$' -e '^lib/lua/vostrel\.so$' "$work/files"; then
	fail "unexpected files installed (above)"
fi

# --- A C program built with pkg-config.
export PKG_CONFIG_PATH="$stage/$libdir/pkgconfig"
flags=$(pkg-config --cflags --libs vostrel) || fail "pkg-config does not find vostrel"
say "== pkg-config --cflags --libs vostrel: $flags"
case " $flags " in
*" -ljson-c "*) fail "json-c is in Libs; it belongs in Requires.private" ;;
esac
pkg-config --static --libs vostrel | grep -q -e '-ljson-c' ||
	fail "pkg-config --static does not bring json-c"
# shellcheck disable=SC2086 # flags are words
quiet "$work/c-consumer.log" $CC $CFLAGS -Wall -Wextra -Werror \
	-o "$work/c-consumer" "$VOSTREL_TEST_DIR/consumer/consumer.c" $flags $(ubox_link_flags)

# The example of examples/, built as its comment says.
# shellcheck disable=SC2086 # flags are words
quiet "$work/example.log" $CC $CFLAGS -Wall -Wextra -Werror \
	-o "$work/board-summary" "$VOSTREL_SOURCE_DIR/examples/board-summary.c" $flags $(ubox_link_flags)

# --- A C++ program built with find_package (CMake adds the run path).
quiet "$work/cmake-consumer.log" nested_cmake -S "$VOSTREL_TEST_DIR/consumer" \
	-B "$work/cmake-consumer" "-DCMAKE_PREFIX_PATH=$stage" \
	"-DCMAKE_EXE_LINKER_FLAGS=$(ubox_link_flags)"
quiet "$work/cmake-consumer-build.log" cmake --build "$work/cmake-consumer"

# Each loads the staged library, not one from somewhere else.
export LD_LIBRARY_PATH="$stage/$libdir$(ubox_library_path)"
for program in "$work/c-consumer" "$work/cmake-consumer/consumer" "$work/board-summary"; do
	loaded=$(ldd "$program" | sed -n 's/^[[:space:]]*libvostrel\.so\.1 => \([^ ]*\).*/\1/p')
	[ "$loaded" = "$stage/$libdir/libvostrel.so.1" ] ||
		fail "$(basename "$program") loads libvostrel.so.1 from '$loaded'"
done

run_consumer c-consumer "$VOSTREL_TEST_DIR/expected-c.txt" "$work/c-consumer"
run_consumer cmake-consumer "$VOSTREL_TEST_DIR/expected-cpp.txt" "$work/cmake-consumer/consumer"
run_consumer board-summary "$VOSTREL_TEST_DIR/expected-example.txt" \
	"$work/board-summary" usb wifi nosuch
# Its output cut by a full disk is a failure, not a summary.
if with_board_files "$VOSTREL_TEST_DIR/board.json" - sh -c '"$0" usb >/dev/full' \
	"$work/board-summary" 2>"$work/board-summary.full.err"; then
	fail "board-summary reports success when its output cannot be written"
fi
grep -q '^board-summary: the summary could not be written$' "$work/board-summary.full.err" ||
	{ cat "$work/board-summary.full.err" >&2; fail "board-summary does not say its output was lost"; }
# --- The installed Lua module reads the library's own paths.
if [ "$VOSTREL_HAVE_LUA" = 1 ] && [ "$VOSTREL_SANITIZE" != ON ] && command -v lua5.1 >/dev/null; then
	lua_script='local v = require "vostrel"
		local b, why = v.board()
		print(b and b.model.name or why, v.feature("usb"))'
	with_board_files "$VOSTREL_TEST_DIR/board.json" - env "LUA_CPATH=$stage/lib/lua/?.so" \
		lua5.1 -e "$lua_script" >"$work/lua.out" 2>&1 ||
		{ cat "$work/lua.out" >&2; fail "the installed Lua module fails"; }
	grep -q '^Packaging Test Router' "$work/lua.out" ||
		{ cat "$work/lua.out" >&2; fail "the installed Lua module does not read /etc/board.json"; }
	say "== the installed Lua module: $(cat "$work/lua.out")"
fi
say "install test: passed"
