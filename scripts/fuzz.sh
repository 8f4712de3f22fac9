#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time.
#
#   scripts/fuzz.sh                    60 s per target, bundled libubox layer (CI)
#   scripts/fuzz.sh 3600               an hour per target, by hand
#   scripts/fuzz.sh 600 board          one target only
#   BACKEND=system scripts/fuzz.sh 60  against OpenWrt's own libubox
#
# Backends (BACKEND, default bundled):
#   bundled  the library with its own libubox layer (ubox/)
#   system   the library with OpenWrt's libubox, built from the source tarball
#            by scripts/openwrt-deps.sh into BUILD_DIR/libubox with the same
#            sanitizer and coverage flags. Without a tarball the run prints one
#            line and ends with status 0: it is skipped, never failed.
#
# Targets: a target NAME is fuzz/NAME_fuzz.cpp, built by fuzz/CMakeLists.txt.
# The default list of each backend is below; the targets that need both
# layers in one binary (ubox_diff, ubox_parse_diff) exist on the system
# backend only. Add a new target to the lists, and to max_len and seeds
# below when its inputs are larger or it takes other targets' seeds.
bundled_targets="board serial blobmsg"
system_targets="board serial blobmsg ubox_diff ubox_parse_diff reader_diff"
#
# Each target starts from its seeds in fuzz/corpus/NAME/ (ubox_diff: every
# folder of fuzz/corpus/, as all of them hold documents or bytes worth
# converting; ubox_parse_diff: the raw blobs of blobmsg and serial;
# reader_diff: its own and the board files), uses the
# dictionary fuzz/NAME.dict when there is one, and keeps what it finds in
# BUILD_DIR/corpus/NAME (BUILD_DIR default build-fuzz, or build-fuzz-system
# for the system backend) for later runs; the seeds are never written. Any
# finding (crash, sanitizer report, leak, timeout, out of memory) makes the
# run end with a non-zero status; the input is kept in BUILD_DIR/findings/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
backend=${BACKEND:-bundled}
case "$backend" in
bundled) default_targets=$bundled_targets; build=${BUILD_DIR:-build-fuzz} ;;
system) default_targets=$system_targets; build=${BUILD_DIR:-build-fuzz-system} ;;
*) echo "fuzz: BACKEND must be bundled or system, not $backend" >&2; exit 2 ;;
esac
targets=${*:-$default_targets}
start=$(date +%s)

# Board files are a few KB; blobs as big as a board's are worth trying. The
# differential target also takes keys around the 65 535-byte name limit, and
# reader_diff numbers whose exponent the reader cuts after six digits, which
# a fraction of some 100 000 leading zeros brings back into range (its seed
# exponent-past-six-digits).
max_len() {
	case "$1" in
	ubox_diff) echo 81920 ;;
	reader_diff) echo 131072 ;;
	*) echo 16384 ;;
	esac
}

seeds() {
	case "$1" in
	ubox_diff) echo fuzz/corpus/*/ ;;
	ubox_parse_diff) echo fuzz/corpus/blobmsg fuzz/corpus/serial ;;
	reader_diff) echo fuzz/corpus/reader_diff fuzz/corpus/board ;;
	*) echo "fuzz/corpus/$1" ;;
	esac
}

./scripts/deps.sh clang libclang-rt-14-dev

san="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
backend_args="-DVOSTREL_UBOX=bundled"
if [ "$backend" = system ]; then
	status=0
	CC=clang CFLAGS="$san" ./scripts/openwrt-deps.sh "$build/libubox" || status=$?
	if [ "$status" -eq 77 ]; then
		echo "fuzz: no libubox source tarball; the system-backend fuzzing is skipped"
		exit 0
	fi
	[ "$status" -eq 0 ] || exit "$status"
	backend_args="-DVOSTREL_UBOX=system -DCMAKE_PREFIX_PATH=$(cd "$build/libubox" && pwd)"
fi

# shellcheck disable=SC2086 # backend_args are words
CC=clang CXX=clang++ CFLAGS="$san" CXXFLAGS="$san" cmake -S . -B "$build" \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTREL_WERROR=ON $backend_args \
	-DVOSTREL_SANITIZE=ON -DVOSTREL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(for t in $targets; do echo "${t}_fuzz"; done)

mkdir -p "$build/findings"
summary=""
failed=0
for t in $targets; do
	corpus=$build/corpus/$t
	log=$build/$t.log
	mkdir -p "$corpus"
	echo "== fuzzing $t ($backend libubox) for $seconds s"
	dict=""
	[ -f "fuzz/$t.dict" ] && dict="-dict=fuzz/$t.dict"
	status=0
	"$build/fuzz/${t}_fuzz" $dict -max_total_time="$seconds" -timeout=10 \
		-rss_limit_mb=2048 -max_len="$(max_len "$t")" -print_final_stats=1 \
		-artifact_prefix="$build/findings/$t-" \
		"$corpus" $(seeds "$t") >"$log" 2>&1 || status=$?
	execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
	if [ "$status" -ne 0 ]; then
		failed=1
		tail -n 60 "$log"
		echo "fuzz: $t found a fault (status $status); inputs in $build/findings/" >&2
	fi
	summary="$summary $t: ${execs:-?} executions;"
done
echo "== fuzz executions ($backend libubox):$summary $(( $(date +%s) - start )) s"
exit "$failed"
