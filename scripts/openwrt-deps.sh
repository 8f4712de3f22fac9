#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds OpenWrt's own libubox (and, on request, ubus, uci, ucode and rpcd)
# from the upstream source tarballs into a prefix, for tests against the real
# thing.
#
#   scripts/openwrt-deps.sh PREFIX                 libubox and libblobmsg_json
#                                                  (with jshn, bin/jshn and
#                                                  share/libubox/jshn.sh)
#   scripts/openwrt-deps.sh PREFIX libubox ubus uci ucode rpcd
#
# The tarballs are looked up in $VOSTREL_DEPS (default: ../shared/deps beside
# the checkout), one per component, named COMPONENT-COMMIT.tar.gz. A component
# is built once per tarball and per compiler and flags (CC, CFLAGS, LDFLAGS,
# as the caller sets them, sanitizers included); a stamp in PREFIX/.built
# records what was built. A component needs the ones before it in the order
# libubox, ubus, uci, ucode, rpcd, and they are built first. rpcd is built
# with its ucode host (lib/rpcd/ucode.so, serving share/rpcd/ucode/*.uc), so
# it brings ucode; ucode is built with its ubus, uci and uloop modules.
#
# OPENWRT_CMAKE_ARGS, when set, go to each component's configure step (a cross
# build's toolchain file, for instance) and count as flags for the stamp.
#
# Exit status 77, with one line on stderr, when a tarball is missing: callers
# skip their stages against the real libraries then.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 PREFIX [libubox|ubus|uci|ucode|rpcd]..." >&2; exit 2; }
prefix=$1
shift
wanted=${*:-libubox}
deps=${VOSTREL_DEPS:-../shared/deps}

# Every component brings those it needs, in build order.
order=""
for c in libubox ubus uci ucode rpcd; do
	for w in $wanted; do
		case "$c:$w" in
		libubox:*|ubus:ubus|ubus:ucode|ubus:rpcd|uci:uci|uci:ucode|uci:rpcd|ucode:ucode|ucode:rpcd|rpcd:rpcd)
			case " $order " in *" $c "*) ;; *) order="$order $c" ;; esac ;;
		esac
	done
done
for w in $wanted; do
	case "$w" in libubox|ubus|uci|ucode|rpcd) ;; *) echo "$0: unknown component: $w" >&2; exit 2 ;; esac
done

tarball() {
	for t in "$deps/$1"-*.tar.gz; do
		[ -f "$t" ] && { echo "$t"; return 0; }
	done
	return 1
}
for c in $order; do
	tarball "$c" >/dev/null || {
		echo "openwrt-deps: no $c source tarball in $deps; stages against OpenWrt's $c are skipped" >&2
		exit 77
	}
done

extra=""
case " $order " in *" rpcd "*) extra="libcrypt-dev" ;; esac
./scripts/deps.sh $extra

mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
src=$prefix/.src
mkdir -p "$src" "$prefix/.built"
cc=${CC:-cc}
flags="cc=$cc cflags=${CFLAGS:-} ldflags=${LDFLAGS:-} cmake=${OPENWRT_CMAKE_ARGS:-}"

for c in $order; do
	t=$(tarball "$c")
	name=$(basename "$t" .tar.gz)
	stamp=$prefix/.built/$name
	case "$c" in
	# ucode's installed util.h needs _GNU_SOURCE, which rpcd's own headers
	# define empty: defined empty on the command line, both agree.
	rpcd) opts="-DIWINFO_SUPPORT=OFF -DUCODE_SUPPORT=ON -DFILE_SUPPORT=OFF -DRPCSYS_SUPPORT=OFF"
	      cflags="${CFLAGS:-} -D_GNU_SOURCE=" ;;
	# Only the modules the tests use (fs, ubus, uci, uloop and the
	# built-in ones); the netlink, zlib and digest ones need more libraries.
	ucode) opts="-DRTNL_SUPPORT=OFF -DNL80211_SUPPORT=OFF -DZLIB_SUPPORT=OFF -DDIGEST_SUPPORT=OFF"
	       cflags=${CFLAGS:-} ;;
	*) opts="" cflags=${CFLAGS:-} ;;
	esac
	if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$flags $opts" ]; then
		continue
	fi
	rm -rf "$src/$name"
	tar -xzf "$t" -C "$src"
	[ -d "$src/$name" ] || { echo "openwrt-deps: $t does not unpack into $name/" >&2; exit 1; }
	log=$src/$name.log
	echo "openwrt-deps: building $name into $prefix"
	# shellcheck disable=SC2086 # opts are words
	if ! { cmake -S "$src/$name" -B "$src/$name/build" -DCMAKE_C_COMPILER="$cc" \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_LUA=OFF -DBUILD_EXAMPLES=OFF \
		-DBUILD_STATIC=OFF -DUNIT_TESTING=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
		-DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" \
		-DCMAKE_INSTALL_RPATH="$prefix/lib" -DCMAKE_C_FLAGS="$cflags" $opts ${OPENWRT_CMAKE_ARGS:-} &&
		cmake --build "$src/$name/build" -j"$(nproc)" &&
		cmake --install "$src/$name/build"; } >"$log" 2>&1; then
		tail -n 40 "$log" >&2
		echo "openwrt-deps: building $name failed (log: $log)" >&2
		exit 1
	fi
	echo "$flags $opts" >"$stamp"
done
echo "openwrt-deps: $(echo $order) in $prefix"
