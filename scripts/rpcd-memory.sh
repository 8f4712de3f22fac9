#!/bin/sh
# SPDX-License-Identifier: ISC
# rpcd's memory around calls of the object vostrel on hostile boards, on a
# private bus (as the bus test starts it): how much one call raises rpcd's
# peak (VmHWM, reset before the call through /proc/PID/clear_refs) and how
# much rpcd keeps afterwards (VmRSS once the example board is back and
# answered), each against rpcd's resident memory after a warm-up on the
# example board. Fails past the bounds:
#   peak   a call grows rpcd by at most 10 times the file's size
#   kept   rpcd keeps at most 4 MB more after the call
# for each case below; CHECK_PEAK=0 prints the peak of the `check` cases
# without judging it (the linter's bound: how much it holds while it
# reads), and still judges what rpcd keeps after them. As root (a private
# mount and PID namespace); exit status 77 (skipped, with the reason)
# without it or without OpenWrt's sources.
#
#   ./scripts/rpcd-memory.sh        BUILD_DIR=build-memory ./scripts/rpcd-memory.sh
#
# Builds vostrel in BUILD_DIR (default build) and OpenWrt's daemons into
# build-openwrt, as the bus test does.
set -eu
cd "$(dirname "$0")/.."
src=$(pwd)
build=${BUILD_DIR:-build}
prefix=$src/build-openwrt
work=$src/$build/rpcd-memory
stage=$work/stage
check_peak=${CHECK_PEAK:-1}
. "$src/tests/rpcd/bus-lib.sh"

if [ "${VOSTREL_BUS_INSIDE:-}" != 1 ]; then
	[ "$(id -u)" -eq 0 ] || skip "not root: the private bus needs a mount namespace of root's"
	mkdir -p "$prefix"
	status=0
	env -u CFLAGS -u LDFLAGS CC=cc flock "$prefix/.lock" \
		./scripts/openwrt-deps.sh "$prefix" libubox ubus uci ucode rpcd >/dev/null || status=$?
	[ "$status" -ne 77 ] || skip "no sources of OpenWrt's daemons (scripts/openwrt-deps.sh)"
	[ "$status" -eq 0 ] || exit "$status"
	CMAKE_ARGS="-DVOSTREL_UCODE_PREFIX=$prefix ${CMAKE_ARGS:-}" BUILD_DIR=$build \
		./scripts/build.sh >/dev/null
	rm -rf "$work"
	mkdir -p "$work"
	cmake --install "$build" --prefix "$stage" >/dev/null
	[ -f "$stage/lib/ucode/vostrel.so" ] || { echo "rpcd-memory: no ucode module was built" >&2; exit 1; }

	# The hostile boards, made once outside the namespace.
	example=$src/examples/board.json
	# 20 MB in one text: past the 16 MB a blob can hold, so refused.
	{
		sed '$ s/}[[:space:]]*$//' "$example"
		printf ', "vendor_blob": "'
		head -c 20000000 /dev/zero | tr '\0' x
		printf '"}\n'
	} >"$work/text-20mb.json"
	# 20 MB of small members: an array of 2.5 million numbers, refused too.
	{
		sed '$ s/}[[:space:]]*$//' "$example"
		printf ', "vendor_table": ['
		awk 'BEGIN { for (i = 0; i < 2500000; i++) printf "%s%d", (i ? "," : ""), 1000000 + i }'
		printf ']}\n'
	} >"$work/members-20mb.json"
	# 30 000 unknown hwinfo keys of the wrong type, about 470 kB: each a
	# finding of the linter.
	awk -v example="$example" 'BEGIN {
		while ((getline line < example) > 0) {
			if (line ~ /"hwinfo": \{/) {
				print line
				for (i = 0; i < 30000; i++) printf "\t\t\"vendor_flag_%05d\": \"on\",\n", i
				continue
			}
			print line
		}
	}' >"$work/check-30k.json"
	BUILD_DIR=$build CHECK_PEAK=$check_peak bus_enter "$0"
fi

bus_mounts
trap bus_stop EXIT
board "$src/examples/board.json" -
bus_start

status_kb() { sed -n "s/^$1:[[:space:]]*\([0-9]*\) kB/\1/p" "/proc/$rpcd_pid/status"; }
calls() { for m in board raw feature modem check; do
	args='{}'
	[ "$m" = feature ] && args='{"name": "usb"}'
	ubus call vostrel "$m" "$args" >/dev/null 2>&1 || true
done; }

say "== rpcd's memory around one call on a hostile board ($(uname -srm))"
i=0
while [ "$i" -lt 20 ]; do calls; i=$((i + 1)); done
failures=0

# measure LABEL FILE METHOD PEAK_JUDGED: one call of METHOD with FILE as
# /etc/board.json.
measure() {
	label=$1 file=$2 method=$3 peak_judged=$4
	board "$src/examples/board.json" -
	calls
	base=$(status_kb VmRSS)
	echo 5 >"/proc/$rpcd_pid/clear_refs"
	cp "$file" /etc/board.json.next
	mv /etc/board.json.next /etc/board.json
	ubus call vostrel "$method" '{}' >/dev/null 2>&1 || true
	peak=$(status_kb VmHWM)
	board "$src/examples/board.json" -
	calls
	after=$(status_kb VmRSS)
	size_kb=$(( $(wc -c <"$file") / 1024 ))
	grew=$((peak - base)) kept=$((after - base))
	verdict=ok bound=$((10 * size_kb))
	[ "$peak_judged" = 1 ] || bound="$bound, not judged"
	if { [ "$peak_judged" = 1 ] && [ "$grew" -gt $((10 * size_kb)) ]; } || [ "$kept" -gt 4096 ]; then
		verdict=FAIL
		failures=$((failures + 1))
	fi
	printf '%-4s %-28s %-6s file %6d kB: peak %+7d kB (bound %s), kept %+6d kB (bound 4096)\n' \
		"$verdict" "$label" "$method" "$size_kb" "$grew" "$bound" "$kept"
}

say "rpcd at the start of the cases: $(status_kb VmRSS) kB"
measure "20 MB text, refused" "$work/text-20mb.json" board 1
measure "20 MB text, refused" "$work/text-20mb.json" raw 1
measure "20 MB of members, refused" "$work/members-20mb.json" board 1
measure "20 MB of members, refused" "$work/members-20mb.json" raw 1
measure "30 000 mistyped hwinfo keys" "$work/check-30k.json" board 1
measure "30 000 mistyped hwinfo keys" "$work/check-30k.json" check "$check_peak"
measure "20 MB text, refused" "$work/text-20mb.json" check "$check_peak"
if kill -0 "$rpcd_pid" 2>/dev/null; then
	say "rpcd is still running: $(status_kb VmRSS) kB"
else
	fail "rpcd has ended"
fi
[ "$failures" -eq 0 ] || fail "$failures cases past their bound"
