#!/bin/sh
# SPDX-License-Identifier: ISC
# Builds everything (the same build as scripts/test.sh, in the same folder)
# and shows the example board description as the library reads it.
# BUILD_DIR (default build) and CMAKE_ARGS may be set from outside.
set -eu
cd "$(dirname "$0")/.."
./scripts/build.sh
"${BUILD_DIR:-build}/tools/vostrel" --file examples/board.json show
