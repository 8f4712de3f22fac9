#!/bin/sh
# SPDX-License-Identifier: ISC
# The command's answers against a bare start of the same program: `vostrel
# feature` and `vostrel get` read the raw view alone, and on the largest
# board should take at most 1.5 times `vostrel --version`, which starts,
# links and exits without reading a file. `show --json`, which walks the
# whole document view, is shown beside them.
#
# Each command runs ROUNDS rounds (default 7) of RUNS runs (default 200),
# started by this shell one after the other; the fastest round counts (a
# shared machine only ever adds time), and the ratios use it.
#
# bench/command.sh BUILD_DIR (a build with the `bench` target built)
set -eu
build=$1
rounds=${ROUNDS:-7}
runs=${RUNS:-200}
tool=$build/tools/vostrel
board=$(mktemp)
trap 'rm -f "$board"' EXIT
"$build/bench/vostrel_largest_board" "$board"

now() { date +%s%N; }

# The fastest round of a command, in nanoseconds per run.
fastest() {
	best=
	r=0
	while [ "$r" -lt "$rounds" ]; do
		start=$(now)
		i=0
		while [ "$i" -lt "$runs" ]; do
			"$@" >/dev/null 2>&1 || true
			i=$((i + 1))
		done
		t=$(( ($(now) - start) / runs ))
		if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
		r=$((r + 1))
	done
	echo "$best"
}

echo "The command on the largest board ($(wc -c <"$board") bytes), fastest of $rounds rounds of $runs runs"
base=$(fastest "$tool" --version)
printf '%-48s %8s us\n' "vostrel --version" "$((base / 1000))"
for args in "feature usb" "get model.id" "get model.id network.net0.device modems[0].id" "show --json"; do
	# shellcheck disable=SC2086 # args are words
	t=$(fastest "$tool" --file "$board" $args)
	case $args in
	show*) goal="(walks the whole view)" ;;
	*) goal="goal <= 1.50" ;;
	esac
	printf '%-48s %8s us  %s x --version  %s\n' "$args" "$((t / 1000))" \
		"$(awk "BEGIN { printf \"%.2f\", $t / $base }")" "$goal"
done
