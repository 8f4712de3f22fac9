#!/bin/sh
# Builds vostrel with warnings as errors and runs every test.
# BUILD_DIR (default build) and CMAKE_ARGS may be set from outside.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DVOSTREL_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
