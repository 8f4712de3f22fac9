# SPDX-License-Identifier: ISC
# A private ubus with rpcd serving the object vostrel on its ucode host
# (sourced, POSIX sh).
# Shared by the bus test (tests/rpcd/bus_test.sh) and the load measurement
# (scripts/rpcd-load.sh).
#
# The caller sets:
#   prefix   OpenWrt's libubox, ubus, uci, ucode and rpcd, as
#            scripts/openwrt-deps.sh builds them (rpcd runs the scripts in
#            PREFIX/share/rpcd/ucode, which find ucode's modules in
#            PREFIX/lib/ucode, and reads access lists from PREFIX/share/rpcd/acl.d)
#   stage    a `cmake --install` of vostrel (lib/ucode/vostrel.so,
#            share/rpcd/ucode/vostrel.uc, share/rpcd/acl.d/vostrel.json,
#            bin/vostrel)
#   work     a folder for logs
#   rpcd_bin (optional) another rpcd binary to run instead of the prefix's
#   preload  (optional) what rpcd runs with in LD_PRELOAD: the sanitizers'
#            runtimes, for a module built with them (LeakSanitizer off:
#            rpcd ends by a signal, and what it holds then is no leak)
#
# bus_enter re-runs the calling script inside a private mount and PID
# namespace (as root). There, bus_mounts lays a writable layer on a private
# tmpfs over /etc and /tmp (so board files and rpcd's logins go there, never
# on the machine), a tmpfs over /run (rpcd keeps its state in /var/run/rpcd),
# the staged scripts and access lists over rpcd's folders of the prefix, the
# staged module beside ucode's own, and an empty exec plugin folder. When the
# script ends, the kernel ends whatever it started.
set -eu

say() { printf '%s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
skip() { printf 'SKIP: %s\n' "$*"; exit 77; }

sock=/run/vostrel-bus/ubus.sock
ubus() { "$prefix/bin/ubus" -s "$sock" "$@"; }

# bus_enter SCRIPT ARGS...: runs SCRIPT ARGS in the namespace (once).
bus_enter() {
	if [ "${VOSTREL_BUS_INSIDE:-}" = 1 ]; then
		return 0
	fi
	[ "$(id -u)" -eq 0 ] || skip "not root: the private bus needs a mount namespace of root's"
	unshare --mount --pid --fork --mount-proc true 2>/dev/null ||
		skip "no private mount and PID namespace here (unshare --mount --pid)"
	VOSTREL_BUS_INSIDE=1 exec unshare --mount --pid --fork --mount-proc \
		--propagation private sh "$@"
}

bus_mounts() {
	scratch=$work/.ns
	mkdir -p "$scratch" "$prefix/libexec/rpcd" "$prefix/share/rpcd/acl.d" \
		"$prefix/share/rpcd/ucode" "$prefix/lib/ucode"
	mount -t tmpfs vostrel-bus "$scratch"
	mkdir "$scratch/no-plugins"
	for dir in etc tmp; do
		mkdir "$scratch/$dir-upper" "$scratch/$dir-work"
	done
	mkdir -p "$scratch/etc-upper/config"
	for dir in etc tmp; do
		mount -t overlay overlay \
			-o "lowerdir=/$dir,upperdir=$scratch/$dir-upper,workdir=$scratch/$dir-work" "/$dir"
	done
	mount -t tmpfs vostrel-run "$(readlink -f /var/run)"
	mkdir -p "$(dirname "$sock")"
	mount --bind "$scratch/no-plugins" "$prefix/libexec/rpcd"
	mount --bind "$stage/share/rpcd/acl.d" "$prefix/share/rpcd/acl.d"
	mount --bind "$stage/share/rpcd/ucode" "$prefix/share/rpcd/ucode"
	mount -t overlay overlay -o "lowerdir=$stage/lib/ucode:$prefix/lib/ucode" "$prefix/lib/ucode"
	# rpcd's logins: only what the caller writes, never the machine's.
	: >/etc/config/rpcd
	rm -f /etc/board.json /tmp/board.json
}

# board ETC TMP: the board files the library reads ("-": none).
board() {
	rm -f /etc/board.json /tmp/board.json
	[ "$1" = - ] || install -m 0644 "$1" /etc/board.json
	[ "$2" = - ] || install -m 0644 "$2" /tmp/board.json
}

ubusd_pid=""
rpcd_pid=""

# Starts ubusd and rpcd and waits until the object vostrel is on the bus.
bus_start() {
	rm -f "$sock" # a socket left by an earlier ubusd
	"$prefix/sbin/ubusd" -s "$sock" >"$work/ubusd.log" 2>&1 &
	ubusd_pid=$!
	i=0
	until [ -S "$sock" ]; do
		i=$((i + 1))
		[ "$i" -le 100 ] || fail "ubusd does not come up (log: $work/ubusd.log)"
		sleep 0.05
	done
	# The staged module shows among ucode's modules through the overlay:
	# its private object libvostrel-tools.so.0 stays in the staged lib
	# folder, which its run path does not reach from there.
	if [ -n "${preload:-}" ]; then
		LD_LIBRARY_PATH=$stage/lib LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 \
			"${rpcd_bin:-$prefix/sbin/rpcd}" -s "$sock" >"$work/rpcd.log" 2>&1 &
	else
		LD_LIBRARY_PATH=$stage/lib \
			"${rpcd_bin:-$prefix/sbin/rpcd}" -s "$sock" >"$work/rpcd.log" 2>&1 &
	fi
	rpcd_pid=$!
	i=0
	until ubus list vostrel >/dev/null 2>&1; do
		i=$((i + 1))
		[ "$i" -le 100 ] || fail "rpcd does not serve the vostrel object (log: $work/rpcd.log)"
		sleep 0.05
	done
}

# Stops both daemons by their process ids; runs on every exit.
bus_stop() {
	for pid in $rpcd_pid $ubusd_pid; do
		kill "$pid" 2>/dev/null || true
	done
	for pid in $rpcd_pid $ubusd_pid; do
		wait "$pid" 2>/dev/null || true
	done
	[ -z "$rpcd_pid$ubusd_pid" ] || say "== stopped rpcd ($rpcd_pid) and ubusd ($ubusd_pid)"
	rpcd_pid=""
	ubusd_pid=""
}

# rss PID: the resident memory of a process, in kB.
rss() {
	sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$1/status"
}
