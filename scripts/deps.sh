#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs what building and testing vostrel needs, when it is missing:
# cmake, a C/C++ compiler, pkg-config, json-c, GoogleTest, busybox for the
# tests that run the command in its ash, and Lua 5.1 (its headers for the Lua
# module, its interpreter for the module's tests).
# Extra Debian package names may be given as arguments.
set -eu

need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
for pkg in cmake g++ make pkg-config libjson-c-dev libgtest-dev busybox liblua5.1-0-dev lua5.1 "$@"; do
	have_pkg "$pkg" || need="$need $pkg"
done
[ -z "$need" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
	sudo=""
elif command -v sudo >/dev/null 2>&1; then
	sudo="sudo"
else
	echo "deps.sh: missing packages:$need (run as root to install them)" >&2
	exit 1
fi
echo "deps.sh: installing$need"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $need
