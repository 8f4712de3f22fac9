#!/bin/sh
# SPDX-License-Identifier: ISC
# Cross-builds json-c for big-endian 32-bit MIPS from Debian's source package
# of the json-c the host builds with, and installs it into a staging folder
# laid out like the target's root (STAGE/usr/lib, STAGE/usr/include), once.
#
#   scripts/mips-jsonc.sh BUILD STAGE
#
# BUILD holds the sources and the build. Shared, as on the target.
set -eu
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 BUILD STAGE" >&2; exit 2; }
build=$1
stage=$2
target=mips-linux-gnu
[ -f "$stage/usr/lib/pkgconfig/json-c.pc" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
mkdir -p "$build" "$stage"
build=$(cd "$build" && pwd)
stage=$(cd "$stage" && pwd)

quiet() {
	log=$build/jsonc-step.log
	"$@" >"$log" 2>&1 || { cat "$log"; echo "mips-jsonc: failed: $*" >&2; exit 1; }
}

./scripts/deps.sh g++-mips-linux-gnu dpkg-dev
if ! apt-cache showsrc json-c >/dev/null 2>&1; then
	echo "mips-jsonc: adding Debian's source packages to apt's sources"
	$sudo tee /etc/apt/sources.list.d/vostrel-deb-src.sources >/dev/null <<-EOS
	Types: deb-src
	URIs: http://deb.debian.org/debian
	Suites: bookworm bookworm-updates
	Components: main
	Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
	EOS
	$sudo apt-get update -qq
fi
rm -rf "$build/json-c-src" "$build/json-c"
mkdir -p "$build/json-c-src"
(cd "$build/json-c-src" && quiet apt-get source -q json-c)
jsonc_src=$(find "$build/json-c-src" -mindepth 1 -maxdepth 1 -type d -name 'json-c-*' | head -n 1)
quiet cmake -S "$jsonc_src" -B "$build/json-c" \
	-DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/openwrt-toolchain.cmake" \
	-DVOSTREL_TARGET=$target -DVOSTREL_STAGING_DIR="$stage" \
	-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	-DCMAKE_INSTALL_LIBDIR=lib \
	-DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF \
	-DBUILD_TESTING=OFF -DBUILD_APPS=OFF -DDISABLE_WERROR=ON
quiet cmake --build "$build/json-c" -j"$(nproc)"
quiet env DESTDIR="$stage" cmake --install "$build/json-c"
