#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds OpenWrt's web stack from the source tarballs into a staging root, for
# the browser test (scripts/luci-test.sh):
#
#   scripts/luci-stack.sh ROOT
#
# ROOT/usr gets libubox, ubus, uci, ucode, rpcd (with its ucode host and file
# plugin), uhttpd (ubus gateway and ucode handler), lucihttp, the ucode
# modules html and luci.core, LuCI's ucode dispatcher, its JavaScript, the
# bootstrap theme, and ROOT/etc/config/luci. Everything is built for the
# prefix /usr and installed with DESTDIR=ROOT, because LuCI, rpcd and ucode
# compile absolute paths in; the test lays ROOT over / in a private mount
# namespace.
#
# Built once: a stamp in ROOT/.built names the tarballs, the compiler and this
# script's own checksum; a second run with the same ones does nothing.
#
# The tarballs are looked up in $VOSTREL_DEPS (default: ../shared/deps beside
# the checkout). Exit status 77, with one line on stderr, when one is missing.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
deps=${VOSTREL_DEPS:-../shared/deps}
components="libubox ubus uci ucode rpcd uhttpd lucihttp luci"

tarball() {
	for t in "$deps/$1"-*.tar.gz; do
		[ -f "$t" ] && { echo "$t"; return 0; }
	done
	return 1
}
names=""
for c in $components; do
	t=$(tarball "$c") || {
		echo "luci-stack: no $c source tarball in $deps; the browser test is skipped" >&2
		exit 77
	}
	names="$names $(basename "$t" .tar.gz)"
done

./scripts/deps.sh libcrypt-dev >/dev/null

mkdir -p "$1"
root=$(cd "$1" && pwd)
cc=${CC:-cc}
want="$names cc=$cc script=$(cksum <"$0" | cut -d' ' -f1)"
stamp=$root/.built
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
	exit 0
fi
rm -rf "$root"
mkdir -p "$root"
src=$root/.src
mkdir -p "$src"
log=$src/build.log
: >"$log"
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

inc="-I$root/usr/include"
lib="-L$root/usr/lib -Wl,-rpath-link,$root/usr/lib"

# run WHAT COMMAND...: the command's output goes to the log; on failure the
# log's end goes to stderr.
run() {
	what=$1
	shift
	if ! "$@" >>"$log" 2>&1; then
		tail -n 40 "$log" >&2
		echo "luci-stack: $what failed (log: $log)" >&2
		exit 1
	fi
}

# cmake_part NAME CFLAGS OPTIONS...: configure, build and install one part.
cmake_part() {
	name=$1
	cflags=$2
	shift 2
	dir=$src/$(basename "$(tarball "$name")" .tar.gz)
	tar -xzf "$(tarball "$name")" -C "$src"
	echo "luci-stack: building $(basename "$dir")"
	run "configuring $name" cmake -S "$dir" -B "$dir/build" -DCMAKE_C_COMPILER="$cc" \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$root/usr" \
		-DCMAKE_FIND_ROOT_PATH="$root" \
		-DCMAKE_C_FLAGS="$inc $cflags" \
		-DCMAKE_EXE_LINKER_FLAGS="$lib" -DCMAKE_SHARED_LINKER_FLAGS="$lib" \
		-DCMAKE_MODULE_LINKER_FLAGS="$lib" \
		-DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF -DBUILD_STATIC=OFF -DUNIT_TESTING=OFF "$@"
	run "building $name" cmake --build "$dir/build" -j"$jobs"
	run "installing $name" env DESTDIR="$root" cmake --install "$dir/build"
}

# rpcd's headers define _GNU_SOURCE empty, and ucode's installed headers need
# it: defined empty the same way for every part built on ucode's headers,
# never for ucode itself.
gnu=-D_GNU_SOURCE=
cmake_part libubox ""
cmake_part ubus ""
cmake_part uci ""
cmake_part ucode "" -DNL80211_SUPPORT=OFF -DRTNL_SUPPORT=OFF -DUDEBUG_SUPPORT=OFF
cmake_part rpcd "$gnu" -DIWINFO_SUPPORT=OFF -DUCODE_SUPPORT=ON -DFILE_SUPPORT=ON \
	-DRPCSYS_SUPPORT=OFF
# gcc 12 reads a bounded copy in client.c as an overread; uhttpd builds with
# -Werror.
cmake_part uhttpd "$gnu -Wno-error=stringop-overread" -DTLS_SUPPORT=OFF -DLUA_SUPPORT=OFF \
	-DUBUS_SUPPORT=ON -DUCODE_SUPPORT=ON
cmake_part lucihttp "$gnu" -DBUILD_TESTS=OFF

# LuCI: two ucode modules of C, then its files.
luci=$src/$(basename "$(tarball luci)" .tar.gz)
tar -xzf "$(tarball luci)" -C "$src"
echo "luci-stack: building $(basename "$luci")"
base=$luci/modules/luci-base
theme=$luci/themes/luci-theme-bootstrap
mkdir -p "$root/usr/lib/ucode/luci" "$root/usr/share/ucode/luci/template" "$root/www" \
	"$root/usr/share/luci/menu.d" "$root/usr/share/rpcd/acl.d" "$root/usr/share/rpcd/ucode" \
	"$root/etc/config"
run "building the html module" "$cc" -O2 -shared -fPIC $gnu $inc -o "$root/usr/lib/ucode/html.so" \
	"$luci/contrib/package/ucode-mod-html/src/html.c" $lib
run "building luci.core" make -C "$base/src" core.so version.uc FPIC=-fPIC CC="$cc" \
	CFLAGS="-O2 $gnu $inc" LDFLAGS="$lib" LUCI_VERSION="$(basename "$luci" | sed 's/^luci-//')" \
	LUCI_GITBRANCH=vostrel-test
cp "$base/src/core.so" "$root/usr/lib/ucode/luci/core.so"
cp -R "$base/ucode/." "$root/usr/share/ucode/luci/"
cp "$base/src/version.uc" "$root/usr/share/ucode/luci/version.uc"
cp -R "$theme/ucode/template/." "$root/usr/share/ucode/luci/template/"
cp -R "$base/htdocs/." "$theme/htdocs/." "$root/www/"
cp "$base/root/www/index.html" "$root/www/"
cp "$base/root/usr/share/luci/menu.d/luci-base.json" "$root/usr/share/luci/menu.d/"
cp "$base/root/usr/share/rpcd/acl.d/luci-base.json" "$root/usr/share/rpcd/acl.d/"
cp "$base/root/usr/share/rpcd/ucode/luci" "$root/usr/share/rpcd/ucode/"
# What OpenWrt's rpcd package adds to its build: the access-list group of
# every session, logged in or not (session login and access).
cp "$src/$(basename "$(tarball rpcd)" .tar.gz)/unauthenticated.json" "$root/usr/share/rpcd/acl.d/"
# The one theme built here, in the section LuCI reads its themes from.
sed "/^config internal themes/a\\	option Bootstrap '/luci-static/bootstrap'" \
	"$base/root/etc/config/luci" >"$root/etc/config/luci"
grep -q "option Bootstrap" "$root/etc/config/luci" ||
	{ echo "luci-stack: LuCI's config has no themes section" >&2; exit 1; }

rm -rf "$src"
echo "$want" >"$stamp"
echo "luci-stack: the web stack is in $root"
