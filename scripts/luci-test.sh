#!/bin/sh
# SPDX-License-Identifier: ISC
# The Status → Board page of luci-app-vostrel in a real browser: OpenWrt's
# web stack (scripts/luci-stack.sh) with vostrel installed into it, ubusd,
# rpcd and uhttpd in a private mount and PID namespace, and headless Chromium
# driven by puppeteer-core (tests/luci/browser.mjs) through a login with a
# password made for the run.
#
#   ./scripts/luci-test.sh
#
# BUILD_DIR (default build-luci) holds the stack (root/, built once), the
# project's build and install (vostrel/, stage/), puppeteer-core (node/) and
# the test's output (out/: a screenshot of each case, the daemons' logs).
# CHROMIUM names the browser (default: chromium or chromium-browser on PATH).
# VOSTREL_LUCI_DOCS names a folder (e.g. "$PWD/docs/screenshots") that gets
# the screenshots the docs show: the example board, a stock DSA board and a
# broken board, each at 1280 and 375 px wide.
#
# Exit status 77, with the reason, where the tarballs, root, namespaces,
# chromium or npm are missing.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=${BUILD_DIR:-build-luci}
mkdir -p "$build"
build=$(cd "$build" && pwd)
root=$build/root
stage=$build/stage
out=$build/out

skip() { echo "SKIP: $*"; exit 77; }

if [ "${VOSTREL_LUCI_INSIDE:-}" != 1 ]; then
	[ "$(id -u)" -eq 0 ] || skip "not root: the stack runs in a mount namespace of root's"
	unshare --mount --pid --fork --mount-proc true 2>/dev/null ||
		skip "no private mount and PID namespace here (unshare --mount --pid)"
	chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
	[ -n "$chromium" ] && [ -x "$chromium" ] ||
		skip "no chromium (apt-get install chromium, or set CHROMIUM)"
	command -v node >/dev/null && command -v npm >/dev/null || skip "no node and npm"
	command -v openssl >/dev/null || skip "no openssl (for the login's password hash)"

	status=0
	./scripts/luci-stack.sh "$root" || status=$?
	[ "$status" -eq 77 ] && skip "no source tarballs of OpenWrt's web stack"
	[ "$status" -eq 0 ] || exit "$status"

	# vostrel for /usr on the stack's libubox, with the LuCI application.
	flags="-I$root/usr/include"
	link="-L$root/usr/lib -Wl,-rpath-link,$root/usr/lib"
	cmake -S . -B "$build/vostrel" -DVOSTREL_WERROR=ON -DVOSTREL_UBOX=system \
		-DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_INSTALL_LIBDIR=lib -DBUILD_TESTING=OFF -DVOSTREL_INSTALL_LUCI=ON \
		-DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
		-DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
		-DCMAKE_MODULE_LINKER_FLAGS="$link" ${CMAKE_ARGS:-} >/dev/null
	cmake --build "$build/vostrel" -j"$(nproc)" >/dev/null
	rm -rf "$stage"
	DESTDIR=$stage cmake --install "$build/vostrel" >/dev/null
	[ -f "$stage/usr/lib/ucode/vostrel.so" ] && [ -f "$stage/usr/share/rpcd/ucode/vostrel.uc" ] || {
		echo "luci-test: the build has no ucode module or no vostrel object for rpcd's ucode host" >&2
		exit 1
	}
	# The test's stand-in for procd's "system" object.
	mkdir -p "$stage/usr/share/rpcd/ucode"
	cp tests/luci/system.uc "$stage/usr/share/rpcd/ucode/test-system.uc"

	# puppeteer-core as the lock file pins it, installed once per lock file.
	node=$build/node
	mkdir -p "$node"
	if ! cmp -s tests/luci/package-lock.json "$node/package-lock.json" ||
		[ ! -d "$node/node_modules/puppeteer-core" ]; then
		cp tests/luci/package.json tests/luci/package-lock.json "$node/"
		(cd "$node" && npm ci --no-audit --no-fund --loglevel=error) ||
			skip "npm could not install puppeteer-core"
	fi

	rm -rf "$out"
	mkdir -p "$out"
	# A password for this run only; its crypt hash goes to rpcd's logins.
	password=$(openssl rand -hex 12)
	CHROMIUM=$chromium VOSTREL_LUCI_PASSWORD=$password VOSTREL_LUCI_INSIDE=1 \
		exec unshare --mount --pid --fork --mount-proc --propagation private sh "$0" "$@"
fi

# Inside the namespace: LuCI's root over / and a private /etc, /run, /tmp.
scratch=$build/.ns
mkdir -p "$scratch"
mount -t tmpfs vostrel-luci "$scratch"
mkdir -p "$scratch/etc-upper" "$scratch/etc-work" "$scratch/www"
mount -t overlay overlay \
	-o "lowerdir=$root/etc:/etc,upperdir=$scratch/etc-upper,workdir=$scratch/etc-work" /etc
mount -t overlay overlay -o "lowerdir=$stage/usr:$root/usr:/usr" /usr
mount -t overlay overlay -o "lowerdir=$stage/www:$root/www" "$scratch/www"
mount -t tmpfs vostrel-run "$(readlink -f /var/run)"
mount -t tmpfs vostrel-tmp /tmp
rm -f /etc/board.json

# Two logins: one with the page's access-list group, one without it.
hash=$(openssl passwd -1 "$VOSTREL_LUCI_PASSWORD")
cat >/etc/config/rpcd <<EOF
config login
	option username 'viewer'
	option password '$hash'
	list read 'unauthenticated'
	list read 'luci-base'
	list read 'luci-app-vostrel'

config login
	option username 'other'
	option password '$hash'
	list read 'unauthenticated'
	list read 'luci-base'
EOF

VOSTREL_LUCI_SRC=$src VOSTREL_LUCI_OUT=$out VOSTREL_LUCI_DOCROOT=$scratch/www \
	VOSTREL_LUCI_NODE=$build/node exec node "$src/tests/luci/browser.mjs"
