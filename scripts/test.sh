#!/bin/sh
# Builds vostrel with warnings as errors and runs every test.
# BUILD_DIR (default build) and CMAKE_ARGS may be set from outside.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)"
