#!/bin/sh
# SPDX-License-Identifier: ISC
# Installs the SARIF validator the tests run on `vostrel check --format sarif`:
# Microsoft's SARIF multitool, from the npm registry, into a prefix (default
# .cache/sarif-multitool beside the checkout), once per version. Prints the
# path of its `sarif-multitool` program on stdout.
#
# Exit status 77, with one line on stderr, when npm or the package cannot be
# had: the validation test is skipped then.
set -eu
cd "$(dirname "$0")/.."
version=5.7.0
prefix=${1:-.cache/sarif-multitool}
tool="$prefix/node_modules/.bin/sarif-multitool"
stamp="$prefix/.installed-$version"
if [ -f "$stamp" ] && [ -x "$tool" ]; then
	echo "$(cd "$(dirname "$tool")" && pwd)/sarif-multitool"
	exit 0
fi
command -v npm >/dev/null 2>&1 || ./scripts/deps.sh npm >&2 || true
if ! command -v npm >/dev/null 2>&1; then
	echo "sarif-validator.sh: npm is not available: the SARIF validation is skipped" >&2
	exit 77
fi
mkdir -p "$prefix"
if ! npm install --prefix "$prefix" --no-audit --no-fund --loglevel=error \
	"@microsoft/sarif-multitool@$version" >&2 || ! [ -x "$tool" ]; then
	echo "sarif-validator.sh: @microsoft/sarif-multitool@$version could not be installed: the SARIF validation is skipped" >&2
	exit 77
fi
touch "$stamp"
echo "$(cd "$(dirname "$tool")" && pwd)/sarif-multitool"
