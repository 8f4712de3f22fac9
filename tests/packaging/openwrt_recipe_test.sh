#!/bin/sh
# SPDX-License-Identifier: ISC
# The OpenWrt recipe, openwrt/Makefile, outside the SDK: GNU make reads it with
# stand-ins for OpenWrt's include files (openwrt-stub/) and runs its Prepare
# step (the source copy), the CMake invocation of OpenWrt's cmake.mk with the
# recipe's CMAKE_OPTIONS, `make install DESTDIR=...` as PKG_INSTALL does, the
# packages' install steps and InstallDev. Then a C program is built against
# the staged files with pkg-config the OpenWrt way (a .pc with prefix /usr
# under a sysroot) and run against the packaged library, and the packaged
# command shows the board file.
#
# Two cases: the recipe's options as they are (-DVOSTREL_UBOX=system, with
# the libubox of $VOSTREL_UBOX_PREFIX: OpenWrt's, or a stand-in for it), and
# the same with the bundled backend.
. "$(dirname "$0")/lib.sh"
work openwrt
need_board_files
recipe() {
	make -s -C "$VOSTREL_SOURCE_DIR/openwrt" "TOPDIR=$VOSTREL_TEST_DIR/openwrt-stub" "$@"
}

options=$(recipe print-CMAKE_OPTIONS)
say "== recipe CMAKE_OPTIONS: $options"
case " $options " in
*" -DVOSTREL_UBOX=system "*) ;;
*) fail "the recipe does not build with the system libubox" ;;
esac
[ "$(recipe print-VOSTREL_SRC)" = "$(cd "$VOSTREL_SOURCE_DIR" && pwd -P)" ] ||
	fail "the recipe does not build the tree it belongs to"
[ "$(recipe print-PKG_VERSION)" = "$VOSTREL_VERSION" ] ||
	fail "PKG_VERSION $(recipe print-PKG_VERSION) is not the project's $VOSTREL_VERSION"
# Feeds name the licence and the file that states it, which Prepare copies.
[ "$(recipe print-PKG_LICENSE)" = ISC ] ||
	fail "PKG_LICENSE is '$(recipe print-PKG_LICENSE)', not ISC"
for file in $(recipe print-PKG_LICENSE_FILES); do
	[ -f "$VOSTREL_SOURCE_DIR/$file" ] || fail "PKG_LICENSE_FILES names $file, which is not there"
done
[ -n "$(recipe print-PKG_LICENSE_FILES)" ] || fail "no PKG_LICENSE_FILES"
# Release builds take link-time optimisation from the build flag alone.
case " $(recipe print-PKG_BUILD_FLAGS) " in
*" lto "*) ;;
*) fail "PKG_BUILD_FLAGS '$(recipe print-PKG_BUILD_FLAGS)' leaves out lto" ;;
esac
# Each package's dependencies; those of the binaries are also checked
# against what they link, below.
while read -r package depends; do
	[ "$(recipe print-STUB_DEPENDS_$package)" = "$depends" ] ||
		fail "$package DEPENDS: '$(recipe print-STUB_DEPENDS_$package)', not '$depends'"
done <<'EOF'
libvostrel +libubox +libjson-c
libvostrel-tools +libvostrel +libubox +libjson-c
vostrel +libvostrel-tools +libvostrel
ucode-mod-vostrel +libucode +libvostrel-tools
vostrel-rpcd +rpcd +rpcd-mod-ucode +ucode-mod-vostrel
lua-vostrel +liblua +libvostrel-tools
luci-app-vostrel +luci-base +vostrel-rpcd
EOF

# The OpenWrt package that ships a shared object, by its SONAME; the C
# library comes with every image, and a sanitizer build's runtimes are the
# build host's.
package_of() {
	case $1 in
	libasan.so.*|libubsan.so.*) ;;
	libvostrel.so.1) echo libvostrel ;;
	libvostrel-tools.so.0) echo libvostrel-tools ;;
	libubox.so) echo libubox ;;
	libblobmsg_json.so) echo libblobmsg-json ;;
	libjson-c.so.*) echo libjson-c ;;
	libucode.so.*) echo libucode ;;
	libc.so.*|ld-*|libm.so.*) ;;
	*) echo "unknown:$1" ;;
	esac
}

# The scripts of the ubus object's and the page's packages reload rpcd on a
# running system, once, and leave it alone while an image is being built
# (IPKG_INSTROOT set); the page's also drop LuCI's menu cache there. They run
# with a stand-in /etc/init.d/rpcd in the private namespace.
for case in "vostrel-rpcd kept" "luci-app-vostrel removed"; do
	set -- $case
	package=$1 cache=$2
	for script in postinst postrm; do
		quiet "$work/$script.log" recipe "stub-$script-$package" "STUB_SCRIPT=$work/$script"
		sh -n "$work/$script" || fail "$package $script is no shell script"
		with_board_files - - sh -c '
			mkdir -p /etc/init.d
			printf "#!/bin/sh\necho \"rpcd \$*\" >>/tmp/rpcd-calls\n" >/etc/init.d/rpcd
			chmod +x /etc/init.d/rpcd
			cached() { if [ -e /tmp/luci-indexcache.json ]; then echo "cache kept"; else echo "cache removed"; fi; }
			: >/tmp/luci-indexcache.json
			IPKG_INSTROOT=/image sh "$1" || exit 1
			echo "-- image built, $(cached)" >>/tmp/rpcd-calls
			sh "$1" && cat /tmp/rpcd-calls && cached' sh "$work/$script" >"$work/$script.out" 2>&1 ||
			{ cat "$work/$script.out" >&2; fail "$package $script fails"; }
		printf '%s\n' "-- image built, cache kept" "rpcd reload" "cache $cache" |
			diff -u - "$work/$script.out" >&2 ||
			fail "$package $script: not rpcd reloaded once (cache $cache) on the running system only"
		say "== $package $script reloads rpcd on a running system only"
	done
done

# The host build (vostrel and vostrel-board-d for the build host): the
# bundled layer, no tests; its Prepare copies what Build/Prepare does.
host_options=$(recipe print-CMAKE_HOST_OPTIONS)
for want in -DVOSTREL_UBOX=bundled -DBUILD_TESTING=OFF; do
	case " $host_options " in
	*" $want "*) ;;
	*) fail "the host build's CMAKE_HOST_OPTIONS lack $want: $host_options" ;;
	esac
done
quiet "$work/host-prepare.log" recipe stub-host-prepare "HOST_BUILD_DIR=$work/host-src"
[ -f "$work/host-src/tools/board-d/vostrel-board-d.in" ] && [ -f "$work/host-src/CMakeLists.txt" ] ||
	fail "the host build's Prepare does not copy the sources with vostrel-board-d"
say "== host build: $host_options"

packages="libvostrel libvostrel-tools luci-app-vostrel"
[ "$VOSTREL_HAVE_TOOL" = 1 ] && packages="$packages vostrel"
[ "$VOSTREL_HAVE_LUA" = 1 ] && packages="$packages lua-vostrel"

for backend in system bundled; do
	b=$work/$backend
	mkdir -p "$b"
	quiet "$b/prepare.log" recipe stub-prepare "PKG_BUILD_DIR=$b/src"
	for file in $(recipe print-PKG_LICENSE_FILES); do
		[ -f "$b/src/$file" ] || fail "Prepare does not copy $file"
	done

	# What OpenWrt's cmake.mk passes that matters on the host (no cross
	# compiler here), then the recipe's options.
	# shellcheck disable=SC2086 # options are words
	quiet "$b/configure.log" nested_cmake -S "$b/src" -B "$b/build" \
		-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_RPATH=TRUE \
		"-DCMAKE_PREFIX_PATH=$VOSTREL_UBOX_PREFIX" \
		$(printf '%s\n' $options | sed "s/^-DVOSTREL_UBOX=system$/-DVOSTREL_UBOX=$backend/")
	grep -q "libubox backend: $backend" "$b/configure.log" ||
		fail "the recipe's build did not configure the $backend backend"
	# The ucode module and the ubus object come with ucode's headers, where
	# the SDK's staging dir (here: the prefix) has them.
	ucode=0
	grep -q "vostrel: ucode module" "$b/configure.log" && ucode=1
	quiet "$b/build.log" cmake --build "$b/build" -j2
	quiet "$b/install.log" env "DESTDIR=$b/ipkg-install" cmake --install "$b/build"

	with_ucode=$packages
	[ "$ucode" = 1 ] && with_ucode="$packages ucode-mod-vostrel vostrel-rpcd"
	for package in $with_ucode; do
		quiet "$b/install-$package.log" recipe "stub-install-$package" \
			"PKG_INSTALL_DIR=$b/ipkg-install" "STUB_ROOT=$b/ipkg"
	done
	quiet "$b/installdev.log" recipe stub-installdev \
		"PKG_INSTALL_DIR=$b/ipkg-install" "STUB_DEV=$b/staging"
	say "== $backend backend: packages and staged files:"
	(cd "$b" && find ipkg staging ! -type d | sort) | tee "$b/files"
	sort >"$b/expected" <<-EOF
		ipkg/libvostrel/usr/lib/libvostrel.so.1
		ipkg/libvostrel/usr/lib/libvostrel.so.$VOSTREL_VERSION
		ipkg/libvostrel-tools/usr/lib/libvostrel-tools.so.0
		ipkg/luci-app-vostrel/usr/share/luci/menu.d/luci-app-vostrel.json
		ipkg/luci-app-vostrel/usr/share/rpcd/acl.d/luci-app-vostrel.json
		ipkg/luci-app-vostrel/www/luci-static/resources/view/status/vostrel.js
		staging/usr/include/vostrel.h
		staging/usr/lib/libvostrel.so
		staging/usr/lib/libvostrel.so.1
		staging/usr/lib/libvostrel.so.$VOSTREL_VERSION
		staging/usr/lib/pkgconfig/vostrel.pc
		$([ "$VOSTREL_HAVE_TOOL" = 1 ] && echo ipkg/vostrel/usr/bin/vostrel)
		$([ "$ucode" = 1 ] && echo ipkg/ucode-mod-vostrel/usr/lib/ucode/vostrel.so)
		$([ "$ucode" = 1 ] && echo ipkg/vostrel-rpcd/usr/share/rpcd/ucode/vostrel.uc)
		$([ "$ucode" = 1 ] && echo ipkg/vostrel-rpcd/usr/share/rpcd/acl.d/vostrel.json)
		$([ "$VOSTREL_HAVE_LUA" = 1 ] && echo ipkg/lua-vostrel/usr/lib/lua/vostrel.so)
	EOF
	sed -i '/^$/d' "$b/expected"
	grep -v '^staging/usr/lib/cmake/vostrel/' "$b/files" >"$b/files-but-cmake"
	if ! diff -u "$b/expected" "$b/files-but-cmake" >&2; then
		fail "$backend: the packages and the staging dir differ from the expected files"
	fi
	[ -f "$b/staging/usr/lib/cmake/vostrel/vostrelConfig.cmake" ] ||
		fail "$backend: InstallDev stages no CMake package"

	# Every package depends on the packages of what its binaries link.
	for file in $(cd "$b/ipkg" && find . -type f \( -name '*.so*' -o -path '*/bin/*' \)); do
		file=${file#./}
		package=${file%%/*}
		for needed in $(readelf -d "$b/ipkg/$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
			wanted=$(package_of "$needed")
			[ -n "$wanted" ] || continue
			case " $(recipe print-STUB_DEPENDS_$package) " in
			*" +$wanted "*) ;;
			*) fail "$backend: $file links $needed, but $package does not depend on $wanted" ;;
			esac
		done
	done

	readelf -d "$b/ipkg/libvostrel/usr/lib/libvostrel.so.1" >"$b/dynamic"
	if [ "$backend" = system ]; then
		grep -q '(NEEDED).*\[libubox\.so\]' "$b/dynamic" || fail "system: libubox.so is not needed"
	elif grep -q '(NEEDED).*libubox' "$b/dynamic"; then
		fail "bundled: the library needs a libubox"
	fi

	# pkg-config the OpenWrt way: the staged .pc says prefix=/usr, and the
	# sysroot maps it into the staging dir. json-c is the host's here.
	grep -q '^prefix=/usr$' "$b/staging/usr/lib/pkgconfig/vostrel.pc" ||
		fail "$backend: the staged vostrel.pc does not say prefix=/usr"
	flags=$(PKG_CONFIG_SYSROOT_DIR=$b/staging \
		PKG_CONFIG_LIBDIR=$b/staging/usr/lib/pkgconfig:$(pkg-config --variable pc_path pkg-config) \
		pkg-config --cflags --libs vostrel) || fail "$backend: pkg-config does not find the staged vostrel"
	case " $flags " in
	*" -I$b/staging/usr/include "*" -L$b/staging/usr/lib "*) ;;
	*) fail "$backend: pkg-config flags do not point into the staging dir: $flags" ;;
	esac
	# The linker looks for the library's own dependencies too; on OpenWrt,
	# libubox's lie in the same staging dir.
	# shellcheck disable=SC2086 # flags are words
	quiet "$b/c-consumer.log" $CC $CFLAGS -Wall -Wextra -Werror \
		-o "$b/c-consumer" "$VOSTREL_TEST_DIR/consumer/consumer.c" $flags \
		"-Wl,-rpath-link=$VOSTREL_UBOX_LIBDIR"
	export LD_LIBRARY_PATH="$b/ipkg/libvostrel/usr/lib:$b/ipkg/libvostrel-tools/usr/lib:$VOSTREL_UBOX_LIBDIR"
	run_consumer "c-consumer-$backend" "$VOSTREL_TEST_DIR/expected-c.txt" "$b/c-consumer"
	if [ "$VOSTREL_HAVE_TOOL" = 1 ]; then
		with_board_files "$VOSTREL_TEST_DIR/board.json" - "$b/ipkg/vostrel/usr/bin/vostrel" show \
			>"$b/command.out" 2>&1 || { cat "$b/command.out" >&2; fail "$backend: the packaged command fails"; }
		grep -q 'Packaging Test Router' "$b/command.out" ||
			{ cat "$b/command.out" >&2; fail "$backend: the packaged command does not show the board"; }
	fi
	unset LD_LIBRARY_PATH
done
say "openwrt recipe test: passed"
