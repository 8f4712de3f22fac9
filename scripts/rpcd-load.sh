#!/bin/sh
# SPDX-License-Identifier: ISC
# The object vostrel under load on a private bus: CALLS calls (default 1000)
# of "board" and of "feature" in a row on one connection, then the same from
# CLIENTS clients at once (default 8, each making CALLS calls). Prints calls
# per second and the slowest call of each run, and the resident memory of
# ubusd and rpcd at the start, after a warm-up of 20 calls and after the load.
# A measurement, not a test; as root (it uses a private mount and PID
# namespace, like the bus test).
#
#   ./scripts/rpcd-load.sh            CALLS=200 CLIENTS=4 ./scripts/rpcd-load.sh
#   EXEC_PLUGIN=836cf3e ./scripts/rpcd-load.sh
#
# It measures the object on rpcd's ucode host, as this tree installs it. With
# EXEC_PLUGIN set to a commit of this repository that still has the exec
# plugin (tools/rpcd.cpp; 836cf3e is the last), it builds that commit's
# plugin too and measures it first, on the same rpcd, board and machine, in
# the same run. Builds vostrel in BUILD_DIR (default build) and OpenWrt's
# daemons into build-openwrt, as the bus test does; the client,
# bench/ubus_load.c, is built against that libubus. RPCD names another rpcd
# binary to measure (built for the same prefix). Each client line counts the
# calls that failed by ubus status (4 not found once rpcd is gone, 5 no data,
# 7 timeout).
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
calls=${CALLS:-1000}
rpcd_bin=${RPCD:-}
clients=${CLIENTS:-8}
build=${BUILD_DIR:-build}
exec_commit=${EXEC_PLUGIN:-}
prefix=$src/build-openwrt
work=$src/$build/rpcd-load
stage=$work/stage
. "$src/tests/rpcd/bus-lib.sh"

if [ "${VOSTREL_BUS_INSIDE:-}" != 1 ]; then
	mkdir -p "$prefix"
	env -u CFLAGS -u LDFLAGS CC=cc flock "$prefix/.lock" \
		./scripts/openwrt-deps.sh "$prefix" libubox ubus uci ucode rpcd >/dev/null
	CMAKE_ARGS="-DVOSTREL_UCODE_PREFIX=$prefix ${CMAKE_ARGS:-}" BUILD_DIR=$build \
		./scripts/build.sh >/dev/null
	rm -rf "$work"
	mkdir -p "$work"
	cmake --install "$build" --prefix "$stage" >/dev/null
	[ -f "$stage/lib/ucode/vostrel.so" ] || { echo "rpcd-load: no ucode module was built" >&2; exit 1; }
	if [ -n "$exec_commit" ]; then
		# That commit's plugin, from its own tree, into exec/libexec/rpcd.
		mkdir -p "$work/exec-src" "$work/exec/libexec/rpcd"
		git archive "$exec_commit" | tar -x -C "$work/exec-src"
		cmake -S "$work/exec-src" -B "$work/exec-build" -DBUILD_TESTING=OFF \
			-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
		cmake --build "$work/exec-build" -j"$(nproc)" --target vostrel_rpcd >/dev/null
		cp "$work/exec-build/tools/rpcd/vostrel" "$work/exec/libexec/rpcd/vostrel"
	fi
	cc -O2 -Wall -Wextra -Werror -I"$prefix/include" -o "$work/ubus_load" bench/ubus_load.c \
		-L"$prefix/lib" -Wl,-rpath,"$prefix/lib" -lubus -lubox -lblobmsg_json -ljson-c
	CALLS=$calls CLIENTS=$clients BUILD_DIR=$build RPCD=$rpcd_bin EXEC_PLUGIN=$exec_commit \
		bus_enter "$0"
fi

bus_mounts
trap bus_stop EXIT
board "$src/examples/board.json" -

memory() {
	if kill -0 "$rpcd_pid" 2>/dev/null; then
		printf '%-22s ubusd %5s kB   rpcd %5s kB\n' "$1" "$(rss "$ubusd_pid")" "$(rss "$rpcd_pid")"
		return
	fi
	ended=0
	wait "$rpcd_pid" || ended=$?
	[ "$ended" -gt 128 ] && ended="killed by signal $((ended - 128))"
	printf '%-22s ubusd %5s kB   rpcd has ended (%s)\n' "$1" "$(rss "$ubusd_pid")" "$ended"
	rpcd_pid=""
}
load() { "$work/ubus_load" "$sock" vostrel "$@"; }

# measure NAME: the figures of the object as rpcd now serves it.
measure() {
bus_start
say "== $1, rpcd: ${rpcd_bin:-$prefix/sbin/rpcd}"

say "== $(nproc) cores, $(uname -srm); board: examples/board.json"
memory "at the start"
load board '{}' 10 >/dev/null
load feature '{"name": "usb"}' 10 >/dev/null
memory "after 20 calls"

# rate N SECONDS: calls per second.
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", n / s }'; }

args_of() { if [ "$1" = feature ]; then echo '{"name": "usb"}'; else echo '{}'; fi; }

for method in board feature; do
	set -- $(load "$method" "$(args_of "$method")" "$calls" || true)
	say "$method, $calls in a row: $(rate "$2" "$6") calls/s, slowest $8 ms, failed $4 ${9:-}"
done
memory "after the calls in a row"

for method in board feature; do
	if ! kill -0 "$rpcd_pid" 2>/dev/null; then
		say "$method, $clients clients at once: not measured, rpcd has ended"
		continue
	fi
	start=$(date +%s.%N)
	i=0
	pids=""
	while [ "$i" -lt "$clients" ]; do
		load "$method" "$(args_of "$method")" "$calls" >"$work/client.$i" &
		pids="$pids $!"
		i=$((i + 1))
	done
	for pid in $pids; do
		wait "$pid" || true
	done
	end=$(date +%s.%N)
	cat "$work"/client.* | awk -v clients="$clients" -v start="$start" -v end="$end" -v m="$method" '
		{ n += $2; failed += $4; if ($8 > slowest) slowest = $8
		  for (i = 9; i <= NF; i++) { split($i, kv, "="); by[kv[1]] += kv[2] } }
		END { printf "%s, %d clients x %d at once: %.0f calls/s, slowest %.1f ms, failed %d",
			m, clients, n / clients, n / (end - start), slowest, failed
		      for (k in by) printf " %s=%d", k, by[k]; printf "\n" }'
	rm -f "$work"/client.*
done
memory "after the load"
bus_stop
}

if [ -n "$exec_commit" ]; then
	# The exec plugin alone: its folder for rpcd's plugins, no ucode script.
	mount --bind "$work/exec/libexec/rpcd" "$prefix/libexec/rpcd"
	mount --bind "$work/.ns/no-plugins" "$prefix/share/rpcd/ucode"
	measure "exec plugin of $exec_commit"
	umount "$prefix/share/rpcd/ucode"
	umount "$prefix/libexec/rpcd"
fi
measure "ucode host"
