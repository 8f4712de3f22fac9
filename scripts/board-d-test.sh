#!/bin/sh
# SPDX-License-Identifier: ISC
# vostrel-board-d over the four targets of OpenWrt's board.d tarball
# (ath79/generic, ramips/mt7621, mediatek/filogic, x86), as CI runs it:
#
#   - the boards each target names, counted;
#   - every board's description valid JSON with "model" and "network";
#   - no script killed by a missing file;
#   - the three boards of ../shared/boards generated again and compared with
#     their .raw.json, MAC values, the model's name (the device tree's, which
#     a host run does not have) and system.compat_version (written by a
#     later script than those the files came from) aside;
#   - the corpus of generated boards kept in BUILD_DIR/board-d/corpus/TARGET/
#     for other tests, and run through tests/board_d_corpus_test.sh.
#
# Prints the summary per target (boards, errors, warnings, missing
# functions, seconds), also kept in BUILD_DIR/board-d/summary.txt.
#
# Installs busybox (apt-get, as root) and builds libubox's jshn
# (scripts/openwrt-deps.sh) when they are missing; exit status 77 when the
# tarball is not there.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
deps=${VOSTREL_DEPS:-../shared/deps}
tarball=$deps/openwrt-base-files-board-d.tar.gz
boards=${VOSTREL_BOARDS:-../shared/boards}
[ -f "$tarball" ] || { echo "board-d-test: no $tarball; skipped" >&2; exit 77; }

if ! command -v busybox >/dev/null 2>&1; then
	[ "$(id -u)" -eq 0 ] || { echo "board-d-test: busybox is needed (apt-get install busybox)" >&2; exit 1; }
	apt-get update -qq
	DEBIAN_FRONTEND=noninteractive apt-get install -y -qq busybox >/dev/null
fi
./scripts/openwrt-deps.sh "$build/openwrt" libubox
prefix=$(cd "$build/openwrt" && pwd)
CMAKE_ARGS="-DVOSTREL_TEST_UBOX_PREFIX=$prefix ${CMAKE_ARGS:-}" BUILD_DIR=$build ./scripts/build.sh >/dev/null
ctest --test-dir "$build" --output-on-failure -R '^board_d'

work=$build/board-d
rm -rf "$work/src" "$work/corpus"
mkdir -p "$work/src" "$work/corpus"
tar -xzf "$tarball" -C "$work/src"
root=$work/src/openwrt-base-files-board-d
jshn() { LD_LIBRARY_PATH=$prefix/lib "$prefix/bin/jshn" "$@"; }

# finding REPORT ID RULE: the json report has a finding RULE for board ID
# (a board's line opens its object, its findings follow one a line).
finding() {
	awk -v id="$2" -v rule="\"rule\": \"$3\"" '
		index($0, "{\"board\": \"" id "\",") { inside = 1 }
		/^\t\t\{"board": / && !index($0, "{\"board\": \"" id "\",") { inside = 0 }
		inside && index($0, rule) { found = 1 }
		END { exit !found }' "$1"
}
failed=0
fail() { echo "board-d-test: FAIL: $*" >&2; failed=1; }
printf '%-18s %7s %7s %9s %18s %8s\n' target boards errors warnings "missing functions" seconds >"$work/summary.txt"
# target, the boards its case labels name, and those no script gives a
# network (x86: four boards that only 01_leds names), each of which the
# report must name
for t in "ath79/generic 302" "ramips/mt7621 127" "mediatek/filogic 173" \
	"x86 54 sophos-sg-105wr3 sophos-sg-125wr3 sophos-xg-105wr3 sophos-xg-125wr3"; do
	set -- $t
	name=$(echo "$1" | tr / -)
	out=$work/corpus/$name
	status=0
	"$build/tools/vostrel-board-d" --base-files "$root" --jshn "$prefix" --out "$out" \
		--format json "$root/target/linux/$1" >"$work/$name.json" 2>"$work/$name.err" || status=$?
	[ "$status" -le 1 ] || { cat "$work/$name.err" >&2; fail "$1: exit status $status"; continue; }
	summary=$(sed -n 's/^.*"summary": {\(.*\)}$/\1/p' "$work/$name.json")
	count=$(echo "$summary" | sed -n 's/.*"boards": \([0-9]*\).*/\1/p')
	[ "$count" = "$2" ] || fail "$1: $count boards, not $2"
	echo "$summary" | awk -v t="$1" '{
		gsub(/"[a-z_]+": /, ""); n = split($0, v, ", ")
		printf "%-18s %7s %7s %9s %18s %8s\n", t, v[1], v[2], v[3], v[4], v[5] }' >>"$work/summary.txt"
	target=$1 count=$2
	shift 2
	for f in "$out"/*.json; do
		jshn -R "$f" >"$work/one.sh" 2>/dev/null || { fail "$f is not JSON"; continue; }
		grep -q "^json_add_object 'model';" "$work/one.sh" || fail "$f has no model"
		grep -q "^json_add_object 'network';" "$work/one.sh" && continue
		id=${f##*/}
		id=${id%.json}
		case " $* " in
		*" $id "*) finding "$work/$name.json" "$id" no-network ||
			fail "$target: the report does not say that $id has no network" ;;
		*) fail "$f has no network" ;;
		esac
	done
	# A script that stopped on a file it could not find, from the report's
	# scripts: {"script": ..., "status": N, "stderr": ...}
	if grep -o '"script": "[^"]*", "status": [1-9][0-9]*, "stderr": "[^"]*' "$work/$name.json" |
		grep -E "can't open|No such file|nonexistent directory"; then
		fail "$target: a script killed by a missing file (above)"
	fi
done
cat "$work/summary.txt"

# The three boards of ../shared/boards, as jshn lists them, against their
# .raw.json.
normal() {
	jshn -R "$1" | awk '
		/^json_add_string .compat_version. / { next }
		# a table left empty by what was set aside
		held != "" { if ($0 == "json_close_object;") { held = ""; next } print held; held = "" }
		/^json_add_object / { held = $0; model = ($0 ~ /.model.;$/); next }
		model && /^json_add_string .name. / { print "json_add_string '\''name'\'' (model);"; model = 0; next }
		{ gsub(/'\''[0-9a-f][0-9a-f](:[0-9a-f][0-9a-f])(:[0-9a-f][0-9a-f])(:[0-9a-f][0-9a-f])(:[0-9a-f][0-9a-f])(:[0-9a-f][0-9a-f])'\''/, "(mac)") }
		{ print }
		END { if (held != "") print held }'
}
for pair in netgear_wndr3800:ath79-generic tplink_archer-c7-v2:ath79-generic bananapi_bpi-r3:mediatek-filogic; do
	file=${pair%%:*} name=${pair#*:}
	id=$(echo "$file" | sed 's/_/,/')
	if [ ! -f "$boards/$file.raw.json" ]; then
		echo "board-d-test: no $boards/$file.raw.json; not compared"
		continue
	fi
	normal "$boards/$file.raw.json" >"$work/$file.want"
	normal "$work/corpus/$name/$id.json" >"$work/$file.got" 2>/dev/null || :
	[ -s "$work/$file.want" ] || { fail "jshn does not read $boards/$file.raw.json"; continue; }
	if diff -u "$work/$file.want" "$work/$file.got"; then
		echo "board-d-test: $id as in $file.raw.json"
	else
		fail "$id differs from $file.raw.json (above)"
	fi
done

[ "$failed" -eq 0 ] || exit 1

# Every generated board through the command: needs the document view for
# boards without "hwinfo".
sh tests/board_d_corpus_test.sh "$build/tools/vostrel" "$work/corpus" "$prefix"
echo "board-d-test: passed"
