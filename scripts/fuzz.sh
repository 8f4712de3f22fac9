#!/bin/sh
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time.
#
#   scripts/fuzz.sh            60 s per target (CI)
#   scripts/fuzz.sh 3600       an hour per target, by hand
#   scripts/fuzz.sh 600 board  one target only
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (and uses the
# dictionary fuzz/<target>.dict when there is one) plus what earlier
# runs found in BUILD_DIR (default build-fuzz); the seeds are never written.
# Any finding (crash, sanitizer report, leak, timeout, out of memory) stops
# the run with a non-zero status; the input is kept in BUILD_DIR/findings/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift $(( $# > 0 ? 1 : 0 ))
targets=${*:-board serial blobmsg}
build=${BUILD_DIR:-build-fuzz}
start=$(date +%s)

./scripts/deps.sh clang libclang-rt-14-dev

san="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ CFLAGS="$san" CXXFLAGS="$san" cmake -S . -B "$build" \
	-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTREL_WERROR=ON \
	-DVOSTREL_UBOX=bundled -DVOSTREL_SANITIZE=ON -DVOSTREL_FUZZ=ON \
	-DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(for t in $targets; do echo "${t}_fuzz"; done)

mkdir -p "$build/findings"
summary=""
failed=0
for t in $targets; do
	corpus=$build/corpus/$t
	log=$build/$t.log
	mkdir -p "$corpus"
	echo "== fuzzing $t for $seconds s"
	dict=""
	[ -f "fuzz/$t.dict" ] && dict="-dict=fuzz/$t.dict"
	status=0
	# Board files are a few KB; blobs as big as a board's are worth trying.
	"$build/fuzz/${t}_fuzz" $dict -max_total_time="$seconds" -timeout=10 \
		-rss_limit_mb=2048 -max_len=16384 -print_final_stats=1 \
		-artifact_prefix="$build/findings/$t-" \
		"$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
	execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
	if [ "$status" -ne 0 ]; then
		failed=1
		tail -n 60 "$log"
		echo "fuzz: $t found a fault (status $status); inputs in $build/findings/" >&2
	fi
	summary="$summary $t: ${execs:-?} executions;"
done
echo "== fuzz executions:$summary $(( $(date +%s) - start )) s"
exit "$failed"
