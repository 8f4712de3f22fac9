#!/bin/bash
# SPDX-License-Identifier: ISC
# Where the private memory of a ucode process that reads the board goes:
# Private_Dirty of each mapping of /proc/PID/smaps, read from outside the
# process (nothing it allocates itself for the reading counts) at three
# points: before require('vostrel'), after it, and after board(). With
# "json" as WAY, the same around json(fs.readfile('/etc/board.json')).
# Prints the mappings that changed and the totals.
#
#   bench/memory-maps.sh UCODE_PREFIX MODULE_DIR BOARD [module|json]
#
# As bench/memory.sh: root, the board shown at /etc/board.json in a private
# mount namespace.
set -eu
[ $# -ge 3 ] || { echo "usage: $0 UCODE_PREFIX MODULE_DIR BOARD [module|json]" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
module=$(cd "$2" && pwd)
board=$3
way=${4:-module}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/etc"
cp "$board" "$work/etc/board.json"
cat >"$work/steps.uc" <<'UC'
import * as fs from 'fs';
function step(tag) { fs.stdout.write(tag + '\n'); fs.stdout.flush(); fs.stdin.read('line'); }
step('before');
let mod = ARGV[0] == 'json' ? null : require('vostrel');
step('loaded');
let b = ARGV[0] == 'json' ? json(fs.readfile('/etc/board.json')) : mod.board();
step(b ? 'read' : 'no-board');
UC
sync # pages of a fresh build count as dirty until written back
coproc U {
	unshare --mount sh -c '
		mount -t overlay overlay -o "lowerdir=$1:/etc" /etc &&
		LD_LIBRARY_PATH=$2/lib:$3/../.. exec "$2/bin/ucode" -L "$3" -L "$2/lib/ucode" "$4" "$5"' \
		sh "$work/etc" "$prefix" "$module" "$work/steps.uc" "$way"
}
for _ in 1 2 3; do
	read -r tag <&"${U[0]}"
	pid=$(pgrep -n -x ucode)
	# One line a mapping: step, kB, name (anonymous ones by their range).
	awk -v tag="$tag" '
		/^[0-9a-f]+-[0-9a-f]+ / { name = ($6 == "" ? "[anon:" $1 "]" : $6) " " $2 }
		/^Private_Dirty:/ { d[name] += $2 }
		END { for (n in d) print tag, d[n], n }' "/proc/$pid/smaps" >>"$work/steps"
	echo >&"${U[1]}"
done
wait "$U_PID" 2>/dev/null || true
awk '
	{ if (!($1 in order)) { order[$1] = ++steps; tags[steps] = $1 }
	  k = $3 " " $4; seen[k] = 1; v[k, $1] = $2; total[$1] += $2 }
	END {
		a = tags[1]; b = tags[2]; c = tags[3]
		for (k in seen)
			if (v[k, a] != v[k, b] || v[k, b] != v[k, c])
				printf "%-72s %5d %5d %5d kB\n", k, v[k, a], v[k, b], v[k, c]
		printf "total %s %d, %s %d (+%d), %s %d (+%d) kB\n", a, total[a], b, total[b],
			total[b] - total[a], c, total[c], total[c] - total[b]
	}' "$work/steps" | sort
