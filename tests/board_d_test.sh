#!/bin/sh
# SPDX-License-Identifier: ISC
# vostrel-board-d on a small target of its own (tests/board-d/acme), run
# against OpenWrt's generator from the board.d tarball: what each kind of
# board gets reported, where, and in which formats; that the host's /etc
# and /tmp stay untouched; that MAC answers are the same on every run; the
# command-line errors.
#
#   board_d_test.sh DRIVER SOURCE_DIR WORK_DIR JSHN_PREFIX
#
# Exit status 77 (skipped) without busybox, the tarball ($VOSTREL_DEPS, else
# ../shared/deps beside the checkout) or a libubox prefix with jshn.
set -eu
driver=$1 src=$2 work=$3 jshn=$4
deps=${VOSTREL_DEPS:-$src/../shared/deps}
tarball=$deps/openwrt-base-files-board-d.tar.gz
skip() { echo "board_d_test: skipped: $1"; exit 77; }
command -v busybox >/dev/null 2>&1 || skip "no busybox (apt-get install busybox)"
[ -f "$tarball" ] || skip "no $tarball"
[ -n "$jshn" ] && [ -x "$jshn/bin/jshn" ] || skip "no libubox prefix with bin/jshn (scripts/openwrt-deps.sh builds one)"

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
rm -rf "$work"
mkdir -p "$work"
tar -xzf "$tarball" -C "$work"
root=$work/openwrt-base-files-board-d
target=$src/tests/board-d/acme
run() { "$driver" --base-files "$root" --jshn "$jshn" "$@" 2>"$work/stderr"; }

rm -f /etc/vostrel-board-d-test /tmp/vostrel-board-d-test
status=0
run --out "$work/out" "$target" >"$work/report" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status with a board that errs, not 1"
[ ! -e /etc/vostrel-board-d-test ] && [ ! -e /tmp/vostrel-board-d-test ] ||
	fail "a script wrote into the host's /etc or /tmp"

# What each board is known for, as a line of the text report (a grep -E
# pattern; "@" stands for the board.d folder).
d="$target/base-files/etc/board.d"
while IFS='|' read -r what pattern; do
	[ -n "$what" ] || continue
	pattern=$(printf '%s' "$pattern" | sed "s#@#$d#g")
	grep -Eq -- "$pattern" "$work/report" || fail "$what: no line like: $pattern"
done <<'EOF'
a finding at the board.d line that wrote the key|^@/01_network:17: warning: acme,guest: network\.guest: .*\[no-device\]
a function the set lacks, at its line|^@/01_network:21: warning: acme,missing: 01_network: calls ucidef_set_nothing, .*\[missing-command\]
a script killed by a missing file|^@/01_network: error: acme,killed: 01_network exited with status 2 \[script-failed\]
the missing file, at its line|^@/01_network:24: note: acme,killed: .*can't open '/lib/functions/not-there\.sh'.*\[missing-file\]
no board description|error: acme,killed: the scripts wrote no board description \[no-description\]
uci answers from an empty configuration|note: acme,host: 01_network: uci: Entry not found \[script-stderr\]
a misspelt id, at its label|^@/02_extras:10: warning: acme_one: acme_one differs from acme,one .*\[misspelt-board-id\]
no script writes its network|^@/02_extras:10: warning: acme_one: no script writes a "network" for it \(its id is named in @/02_extras:10 only\) \[no-network\]
a glob pattern is reported, not run|^@/01_network:44: note: pattern acme,glob-\* not expanded
a command that acts on the host is not run|^@/01_network: note: acme,hang: 01_network: reboot: not run on the build host \[script-stderr\]
the summary|^9 boards, [0-9]+ with errors, [0-9]+ with warnings, 1 with missing functions, [0-9.]+ s$
EOF
[ -f "$work/out/acme,one.json" ] && [ -f "$work/out/acme,two.json" ] || fail "a continued label does not name both boards"
! ls "$work/out" | grep -q glob || fail "a glob pattern was run as a board"
[ ! -e "$work/out/acme,killed.json" ] || fail "acme,killed.json is there though no script wrote it"
for id in acme,one acme,two acme,guest acme,missing acme,mac acme,host acme,hang acme_one; do
	"$jshn/bin/jshn" -R "$work/out/$id.json" >"$work/$id.sh" 2>/dev/null ||
		{ fail "$id.json is not JSON"; continue; }
	grep -q "^json_add_object 'model';" "$work/$id.sh" || fail "$id.json has no model"
	[ "$id" = acme_one ] || grep -q "^json_add_object 'network';" "$work/$id.sh" || fail "$id.json has no network"
done

# Paths relative to the working folder do as well as absolute ones.
ln -s "$jshn" "$work/ubox"
(cd "$work" && "$driver" --base-files "${root#"$work"/}" --jshn ubox --out relative-out --board acme,one "$target" \
	>"$work/relative" 2>&1) || :
grep -q '^1 boards, .*, 0 with missing functions' "$work/relative" && [ -f "$work/relative-out/acme,one.json" ] ||
	{ cat "$work/relative"; fail "relative paths: the board is not run as with absolute ones"; }

# MAC answers: derived from the board, the same on every run, one per question.
run --out "$work/again" --board acme,mac "$target" >/dev/null || :
cmp -s "$work/out/acme,mac.json" "$work/again/acme,mac.json" || fail "acme,mac.json differs between two runs"
macs=$(grep -o '"02:[0-9a-f:]*"' "$work/out/acme,mac.json" | sort -u | wc -l)
[ "$macs" -eq 2 ] || fail "acme,mac.json has $macs distinct MAC addresses of the 02: kind, not 2"

# The machine formats: JSON that jshn reads, one workflow command a line.
for format in json sarif; do
	run --format "$format" "$target" >"$work/report.$format" || :
	"$jshn/bin/jshn" -R "$work/report.$format" >/dev/null 2>&1 || fail "--format $format is not JSON"
done
grep -q '"summary": {"boards": 9,' "$work/report.json" || fail "--format json has no summary of 9 boards"
grep -q '"script": "[^"]*01_network", "status": 2, "stderr": "[^"]*not-there' "$work/report.json" ||
	fail "--format json does not give acme,killed's 01_network status and stderr"
grep -q '"version": "2.1.0"' "$work/report.sarif" || fail "--format sarif is no SARIF 2.1.0 log"
validator=${VOSTREL_SARIF_VALIDATOR:-$src/.cache/sarif-multitool/node_modules/.bin/sarif-multitool}
if [ -x "$validator" ]; then
	# It exits 0 either way: its findings are results of a log of its own.
	"$validator" validate "$work/report.sarif" -o "$work/verdict.sarif" --log ForceOverwrite \
		>"$work/validator.log" 2>&1 || { cat "$work/validator.log"; fail "the SARIF validator failed"; }
	! grep -q '"level": *"error"' "$work/verdict.sarif" ||
		{ cat "$work/validator.log"; fail "--format sarif does not validate"; }
fi
run --format github "$target" >"$work/report.github" || :
grep -v '^::\(error\|warning\|notice\) file=[^,:]*\(,line=[0-9]*\)\?,title=[a-z-]*::' "$work/report.github" &&
	fail "--format github: a line that is no workflow command (above)"
grep -q "^::warning file=.*01_network,line=21,title=missing-command::acme,missing: " "$work/report.github" ||
	fail "--format github has no annotation of the missing function"

# A run that stops early (here: a shell that runs nothing) is an error of
# each board, not a board without findings.
printf '#!/bin/sh\ncase $1 in -c) exec busybox ash "$@" ;; esac\nexit 1\n' >"$work/broken-ash"
chmod +x "$work/broken-ash"
status=0
ASH=$work/broken-ash run --board acme,one "$target" >"$work/broken" || status=$?
[ "$status" -eq 1 ] && grep -q 'error: acme,one: the run of this board stopped before its end .*\[run-failed\]' "$work/broken" ||
	fail "a run that stopped early: exit status $status, or no run-failed error"

# A board whose scripts never end is stopped, and is an error.
status=0
VOSTREL_TEST_HANG=1 VOSTREL_BOARD_D_TIMEOUT=1 run --board acme,hang "$target" >"$work/hang" || status=$?
[ "$status" -eq 1 ] && grep -q 'error: acme,hang: the run of this board stopped before its end (its shell failed, or it took longer than 1 s) \[run-failed\]' "$work/hang" ||
	fail "a board that hangs: exit status $status, or no run-failed error"

# The same report whichever awk the host has (OpenWrt's build wants gawk,
# Debian's default is mawk, busybox has its own).
sed 's/, [0-9.]* s$//' "$work/report" >"$work/report.any-awk"
for awk in mawk gawk "busybox awk"; do
	command -v "${awk%% *}" >/dev/null 2>&1 || continue
	mkdir -p "$work/awk-${awk%% *}"
	printf '#!/bin/sh\nexec %s "$@"\n' "$awk" >"$work/awk-${awk%% *}/awk"
	chmod +x "$work/awk-${awk%% *}/awk"
	PATH=$work/awk-${awk%% *}:$PATH run --out "$work/out-${awk%% *}" "$target" >"$work/report.${awk%% *}" || :
	sed "s/, [0-9.]* s$//; s#$work/out-${awk%% *}#$work/out#g" "$work/report.${awk%% *}" |
		diff -u "$work/report.any-awk" - >&2 || fail "with $awk the report differs (above)"
done

# A failed write is an error.
if [ -w /dev/full ]; then
	status=0
	run "$target" >/dev/full || status=$?
	[ "$status" -eq 3 ] || fail "writing to a full device: exit status $status, not 3"
fi

# Command-line errors exit 2 and say so on stderr; --help and --version 0.
while IFS='|' read -r what args; do
	[ -n "$what" ] || continue
	status=0
	# shellcheck disable=SC2086 # args are words
	eval "set -- $args"
	"$driver" "$@" >"$work/out.txt" 2>"$work/err.txt" || status=$?
	[ "$status" -eq 2 ] || fail "$what: exit status $status, not 2"
	[ -s "$work/err.txt" ] && [ ! -s "$work/out.txt" ] || fail "$what: no message on stderr alone"
done <<EOF
no arguments|
no target|--base-files '$root'
no --base-files|'$target'
an unknown option|--nope --base-files '$root' '$target'
two targets|--base-files '$root' '$target' '$target'
a value missing|--base-files '$root' '$target' --out
-j 0|-j 0 --base-files '$root' '$target'
-j not a number|-j x --base-files '$root' '$target'
an unknown format|--format xml --base-files '$root' '$target'
an id with a space|--board 'a b' --base-files '$root' '$target'
an id with a slash|--board a/b --base-files '$root' '$target'
a tree without the generator|--base-files '$target' '$target'
a target without board.d|--base-files '$root' '$root'
EOF
"$driver" --help | grep -q '^Usage: vostrel-board-d --base-files ROOT' || fail "--help"
"$driver" --version | grep -q '^vostrel-board-d (vostrel) [0-9]' || fail "--version"

[ "$failed" -eq 0 ] || exit 1
echo "board_d_test: passed"
