#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds the benchmarks (Release, in build-bench/) and runs them: the table,
# the ratios against their goals, the heap allocations of one cold build,
# which boards the library's reader takes itself (those of the project and
# of VOSTREL_BOARDS, by default ../shared/boards), then the stripped size of
# libvostrel.so.1. Arguments go to the benchmark
# binary (for instance --benchmark_filter=cold_build). BUILD_DIR and
# CMAKE_ARGS may be set from outside.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh libbenchmark-dev binutils
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVOSTREL_BENCH=ON \
	-DBUILD_TESTING=OFF ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)" --target bench
# The reader's share is also shown for the shared real boards, when present.
VOSTREL_BOARDS=${VOSTREL_BOARDS:-$(pwd)/../shared/boards} "$build/bench/vostrel_bench" "$@"

so=$(mktemp)
trap 'rm -f "$so"' EXIT
cp "$build/libvostrel.so.1" "$so"
strip "$so"
echo
echo "Stripped size of libvostrel.so.1: $(wc -c <"$so") bytes"

echo
./bench/command.sh "$build"

# The Lua module, when Lua 5.1 is at hand (bench/lua_module.lua).
if command -v lua5.1 >/dev/null &&
	cmake --build "$build" -j"$(nproc)" --target vostrel_lua_test >/dev/null 2>&1; then
	echo
	LUA_CPATH="$build/bindings/lua/test/?.so" VOSTREL_TEST_PRIMARY=$(pwd)/examples/board.json \
		VOSTREL_TEST_FALLBACK=/nonexistent lua5.1 bench/lua_module.lua
fi
