#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs what is missing, then configures and builds everything with
# warnings as errors. BUILD_DIR (default build) and CMAKE_ARGS may be set from
# outside. Shared by scripts/run.sh and scripts/test.sh.
set -eu
cd "$(dirname "$0")/.."
./scripts/deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DVOSTREL_WERROR=ON ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
