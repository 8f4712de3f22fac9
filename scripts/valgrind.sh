#!/bin/sh
# SPDX-License-Identifier: ISC
# Runs the whole test suite with every test program under valgrind memcheck:
# zero errors and zero bytes definitely or indirectly lost, or it fails.
#
# The build (BUILD_DIR, default build-valgrind) sets valgrind as the test
# programs' launcher (CMake's CROSSCOMPILING_EMULATOR, which CTest and
# GoogleTest's discovery honour), so each test case runs in a process of its
# own under memcheck; the programs those tests start (the vostrel command)
# are traced too. Shell-script tests run as they are.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh valgrind
build=${BUILD_DIR:-build-valgrind}
mkdir -p "$build"
build=$(cd "$build" && pwd)
logs=$build/valgrind-logs
start=$(date +%s)

vg="valgrind;--error-exitcode=99;--leak-check=full"
vg="$vg;--show-leak-kinds=definite,indirect;--errors-for-leak-kinds=definite,indirect"
vg="$vg;--trace-children=yes;--trace-children-skip=/bin/*,/usr/bin/*,/usr/sbin/*"
vg="$vg;--log-file=$logs/%p.log"

rm -rf "$logs"
mkdir -p "$logs"
cmake -S . -B "$build" -DVOSTREL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	"-DCMAKE_CROSSCOMPILING_EMULATOR=$vg" >/dev/null
cmake --build "$build" -j"$(nproc)"

# The soak's leak check is exact here: a few hundred cycles do.
status=0
VOSTREL_SOAK_CYCLES=300 ctest --test-dir "$build" --output-on-failure \
	-j"$(nproc)" --timeout 1800 || status=$?

# Every process's summary: errors, and bytes lost for good.
sum() {
	sed -n "s/.*$1: *\([0-9,]*\) bytes.*/\1/p; s/.*$1: *\([0-9,]*\) errors.*/\1/p" \
		"$logs"/*.log | tr -d , | awk '{ s += $1 } END { print s + 0 }'
}
programs=$(ls "$logs" | wc -l)
errors=$(sum "ERROR SUMMARY")
definite=$(sum "definitely lost")
indirect=$(sum "indirectly lost")
if [ "$errors" -ne 0 ] || [ "$definite" -ne 0 ] || [ "$indirect" -ne 0 ]; then
	grep -l -E "ERROR SUMMARY: [1-9]|(definitely|indirectly) lost: [1-9]" \
		"$logs"/*.log | head -n 5 | xargs cat
	status=1
fi
echo "== valgrind: $programs processes, $errors errors, bytes lost: $definite definitely, $indirect indirectly, $(( $(date +%s) - start )) s"
exit "$status"
