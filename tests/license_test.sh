#!/bin/sh
# SPDX-License-Identifier: ISC
# Every source file of the project names its licence in an SPDX line near its
# top, so that a file copied out of the tree still says what it is under.
# Data (JSON, fixtures, fuzz seeds), prose and pictures carry none.
#   license_test.sh SOURCE_DIR
set -eu
cd "${1:?usage: license_test.sh SOURCE_DIR}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
	list() { git ls-files; }
else
	list() { find . -type f ! -path './build*' ! -path './.git/*' | sed 's|^\./||'; }
fi
missing=0
for f in $(list); do
	case $f in
	tests/data/* | fuzz/corpus/* | */node_modules/*) continue ;;
	*.c | *.cpp | *.h | *.js | *.mjs | *.uc | *.sh | *.cmake | *.py | *.lua | \
	*.map | *.in | *.mk | *.1 | */CMakeLists.txt | CMakeLists.txt | */Makefile | .ci/run) ;;
	*) continue ;;
	esac
	[ -f "$f" ] || continue
	if ! head -n 3 "$f" | grep -q 'SPDX-License-Identifier: ISC'; then
		echo "$f: no SPDX-License-Identifier line in its first three lines" >&2
		missing=$((missing + 1))
	fi
done
[ "$missing" -eq 0 ] || { echo "license_test: $missing source files without an SPDX line" >&2; exit 1; }
echo "license_test: every source file has its SPDX line"
