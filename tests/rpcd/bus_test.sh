#!/bin/sh
# SPDX-License-Identifier: ISC
# The ucode module and the object vostrel on rpcd's ucode host, on the real
# things: OpenWrt's ucode, ubusd and rpcd, built from the upstream sources
# (scripts/openwrt-deps.sh), on a private socket in a private mount
# namespace, with the module, the script and the access list as `cmake
# --install` puts them.
#
# First the module in ucode's interpreter: every function on the example
# board, a board without modems, a rejected board with and without a
# fallback, and no board, each answer against what the vostrel command (the
# library's own code) answers on the same files; bad arguments; a board file
# replaced by rename in the middle of a running script. Then rpcd: every
# method through the `ubus` command against the command's answers, bad calls
# and their statuses, a board file replaced under a running rpcd, replies
# near the size of a ubus message, no board, the access list with a login
# that has the group and one that has not, and 8 clients x 1000 calls at
# once: none lost, rpcd alive, its memory flat.
#
# Environment (set by the CTest registration): VOSTREL_SOURCE_DIR,
# VOSTREL_BINARY_DIR, VOSTREL_WORK_DIR, VOSTREL_OPENWRT_PREFIX, JSON_TOOL,
# VOSTREL_UCODE (the interpreter the module was built for, with the build's
# compiler flags), VOSTREL_SANITIZE, and on the system backend
# VOSTREL_UBOX_LIBDIR, the folder of the build's libubox. Exit status 77
# (skipped, with the reason) without the sources of OpenWrt's daemons, or
# without a private mount namespace.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bus-lib.sh"

work=$VOSTREL_WORK_DIR/bus
prefix=$VOSTREL_OPENWRT_PREFIX
stage=$work/stage
json=$JSON_TOOL
src=$VOSTREL_SOURCE_DIR
ucode_bin=$VOSTREL_UCODE
libs=$(dirname "$(dirname "$ucode_bin")")/lib${VOSTREL_UBOX_LIBDIR:+:$VOSTREL_UBOX_LIBDIR}

# rpcd is test equipment, built without sanitizers; a module built with
# them runs in it with their runtimes preloaded (bus_start). The module's
# own tests run in an interpreter built with them.
preload=""
if [ "${VOSTREL_SANITIZE:-OFF}" = ON ]; then
	for rt in libasan.so libubsan.so; do
		preload="$preload $(cc -print-file-name=$rt)"
	done
fi

if [ "${VOSTREL_BUS_INSIDE:-}" != 1 ]; then
	rm -rf "$work"
	mkdir -p "$work"
	# The daemons are test equipment: built once, with the host's plain
	# compiler and flags whatever the build under test uses.
	mkdir -p "$prefix"
	status=0
	env -u CFLAGS -u LDFLAGS CC=cc flock "$prefix/.lock" \
		"$src/scripts/openwrt-deps.sh" "$prefix" libubox ubus uci ucode rpcd \
		>"$work/deps.log" 2>&1 || status=$?
	if [ "$status" -eq 77 ]; then
		skip "$(tail -n 1 "$work/deps.log")"
	elif [ "$status" -ne 0 ]; then
		cat "$work/deps.log" >&2
		fail "building OpenWrt's daemons failed"
	fi
	cmake --install "$VOSTREL_BINARY_DIR" --prefix "$stage" >"$work/install.log" 2>&1 ||
		{ cat "$work/install.log" >&2; fail "cmake --install failed"; }
	[ -f "$stage/lib/ucode/vostrel.so" ] && [ -f "$stage/share/rpcd/ucode/vostrel.uc" ] ||
		fail "the install has no ucode module or no script for rpcd's ucode host"
	# The load client, against the prefix's libubus.
	cc -O2 -Wall -Wextra -Werror -I"$prefix/include" -o "$work/ubus_load" \
		"$src/bench/ubus_load.c" -L"$prefix/lib" -Wl,-rpath,"$prefix/lib" \
		-lubus -lubox -lblobmsg_json -ljson-c 2>"$work/ubus_load.log" ||
		{ cat "$work/ubus_load.log" >&2; fail "the load client does not build"; }
	bus_enter "$0"
fi

bus_mounts
trap bus_stop EXIT

vostrel() {
	LD_LIBRARY_PATH=${VOSTREL_UBOX_LIBDIR:-} "$stage/bin/vostrel" "$@"
}
ucode() {
	LD_LIBRARY_PATH=$libs "$ucode_bin" -L "$stage/lib/ucode" "$@"
}
failures=0
bad() {
	printf 'FAIL: %s\n' "$*" >&2
	failures=$((failures + 1))
}

# What `vostrel check --format json` says (with the profile PROFILE, default
# library), in the shape of check()'s answer and of the check method's reply:
# its exit status, how many findings there are and the findings (fewer than
# the 1000 a reply holds, on these boards).
check_answer() {
	linted=0
	vostrel check --profile "${1:-library}" --format json >"$work/check.out" 2>/dev/null || linted=$?
	printf '{"status": %s, "total": %s, "findings": %s}\n' "$linted" \
		"$(grep -c '^[[:space:]]*"message": ' "$work/check.out")" "$(cat "$work/check.out")"
}

# or_null COMMAND...: the command's JSON answer, or null when it has none.
or_null() {
	if "$@" >"$work/answer" 2>/dev/null; then cat "$work/answer"; else printf 'null'; fi
}

sections="model bridge release_version network switch modems hwinfo serial nosuch"
features="usb wifi mobile sfp_port poe 2_5_gigabit_port USB us usb_ vendor_extra"

# expectations FILE LOOKUP...: the command's answers on the board files in
# place, as module_test.uc reads them. LOOKUPs are id=ID or num=N.
expectations() {
	out=$1
	shift
	{
		printf '{"board": %s,\n' "$(or_null vostrel show --json)"
		printf '"raw": %s,\n"sections": {' "$(or_null vostrel raw)"
		sep=""
		for section in $sections ""; do
			printf '%s"%s": %s' "$sep" "$section" "$(or_null vostrel raw --value "$section")"
			sep=", "
		done
		printf '},\n"features": {'
		sep=""
		for feature in $features ""; do
			code=0
			vostrel feature "$feature" 2>/dev/null || code=$?
			case $code in 0) value=true ;; 1) value=false ;; *) value=null ;; esac
			printf '%s"%s": %s' "$sep" "$feature" "$value"
			sep=", "
		done
		printf '},\n"modems": {"default": %s' "$(or_null vostrel modem default --json)"
		for lookup in "$@"; do
			printf ', "%s": %s' "$lookup" "$(or_null vostrel modem "${lookup%%=*}" "${lookup#*=}" --json)"
		done
		printf '},\n"check": %s,\n' "$(check_answer)"
		printf '"check_openwrt": %s}\n' "$(check_answer openwrt)"
	} >"$out"
}

# module LABEL LOOKUP...: the module in the interpreter, on the board files
# in place.
module() {
	label=$1
	shift
	expectations "$work/expected.$label.json" "$@"
	if ucode "$here/module_test.uc" "$work/expected.$label.json" "$label" >"$work/module.$label" 2>&1; then
		say "ok   module: $label ($(grep -c '^ok' "$work/module.$label") answers)"
	else
		cat "$work/module.$label" >&2
		bad "module: $label"
	fi
}

# A board without modems: the example with the member taken out.
ucode -e "let d = json(require('fs').readfile('$src/examples/board.json')); delete d.modems; print(sprintf('%J', d));" \
	>"$work/no-modems.json" || fail "cannot write the board without modems"

say "== the ucode module in ucode's interpreter"
board "$src/examples/board.json" -
module example id=1-1 id=1-1.2 num=1 num=2 num=7 id=nope id=
board "$work/no-modems.json" -
module no-modems id=1-1 num=1
board "$src/tests/data/tool-broken.json" -
module rejected id=1-1
board "$src/tests/data/tool-broken.json" "$src/examples/board.json"
module fallback id=1-1
board - -
module none num=1

say "== the ucode example, as the README shows it"
board "$src/examples/board.json" -
ucode "$src/examples/ucode/board-summary.uc" >"$work/summary" 2>&1 || true
printf '%s\n' "Northwind NW-LTE4 (northwind,nw-lte4)" "  network lan: br-lan" "  network wan: eth0.2" \
	"  USB: yes" "  default modem: Quectel EC25-E (primary modem, id 1-1)" |
	diff -u - "$work/summary" >&2 && say "ok   examples/ucode/board-summary.uc" ||
	bad "examples/ucode/board-summary.uc does not print the example board's summary"
# The README's ucode lines, as they stand there.
awk '/^    import \* as vostrel/ { on = 1 } on && !/^(    |$)/ { exit } on { sub(/^    /, ""); print }' \
	"$src/README.md" >"$work/readme.uc"
ucode "$work/readme.uc" >"$work/readme.out" 2>&1 || true
printf '%s\n' "Northwind NW-LTE4" "has USB" "secondary modem" "br-lan" 0 |
	diff -u - "$work/readme.out" >&2 && say "ok   the README's ucode lines" ||
	bad "the README's ucode lines do not answer as they say"
board - -
if ! ucode "$src/examples/ucode/board-summary.uc" >"$work/summary" 2>&1 &&
	grep -q "^board-summary: no board description: /etc/board.json: No such file or directory" "$work/summary"; then
	say "ok   examples/ucode/board-summary.uc without a board: $(cat "$work/summary")"
else
	bad "examples/ucode/board-summary.uc without a board: $(cat "$work/summary")"
fi

say "== a board file replaced by rename in the middle of a running script"
board "$src/examples/board.json" -
sed -e 's/"usb": true/"usb": false/' -e 's/"Northwind NW-LTE4"/"Northwind NW-LTE4 rev. B"/' \
	"$src/examples/board.json" >/etc/board.json.next
if ucode "$here/rename_test.uc" /etc/board.json.next >"$work/rename" 2>&1; then
	say "ok   $(cat "$work/rename")"
else
	bad "rename in a running script: $(cat "$work/rename")"
fi

bus_start
say "== ubusd ($ubusd_pid) and rpcd ($rpcd_pid) on $sock"
ubus -v list vostrel | tee "$work/list"

# The methods and their arguments, as rpcd learnt them from the script.
printf '%s\n' '"board":{}' '"raw":{"section":"String"}' '"feature":{"name":"String"}' \
	'"modem":{"id":"String","num":"Integer"}' '"check":{"profile":"String"}' >"$work/list.expected"
sed -n 's/^[[:space:]]*//; 2,$p' "$work/list" | diff -u "$work/list.expected" - >&2 ||
	fail "rpcd serves other methods or arguments"

# same LABEL EXPECTED-FILE REPLY-FILE
same() {
	if "$json" same "$2" "$3" 2>"$work/diff"; then
		say "ok   $1"
	else
		cat "$work/diff" >&2
		bad "$1: the reply differs from the library's answer"
	fi
}

# call METHOD ARGS: the reply in $work/reply, the ubus status in $rc (the
# ubus command exits with the status negated).
call() {
	rc=0
	ubus call vostrel "$1" "$2" >"$work/reply" 2>"$work/reply.err" || rc=$((256 - $?))
	sed -i -n '1p' "$work/reply.err" # its usage text after "Invalid argument"
}

# status LABEL METHOD ARGS EXPECTED: the call's ubus status.
status() {
	call "$2" "$3"
	if [ "$rc" -eq "$4" ]; then
		say "ok   $1: $2 $3 -> $rc $(cat "$work/reply.err")"
	else
		bad "$1: $2 $3: status $rc, expected $4 ($(cat "$work/reply" "$work/reply.err"))"
	fi
}

# answer LABEL COMMAND...: the last call's reply against the command's
# answer; when the command finds nothing (status 1), the call must have
# answered "not found" (4).
answer() {
	label=$1
	shift
	code=0
	"$@" >"$work/expected" 2>/dev/null || code=$?
	if [ "$code" -eq 0 ]; then
		same "$label" "$work/expected" "$work/reply"
	elif [ "$code" -eq 1 ] && [ "$rc" -eq 4 ]; then
		say "ok   $label: none, not found"
	else
		bad "$label: status $rc, the command's $code"
	fi
}

# The replies on one board, against the command's answers. Modems are
# looked up by the ids and numbers given after the board's name.
compare_board() {
	name=$1
	shift
	call board '{}'
	answer "$name: board" vostrel show --json

	call raw '{}'
	answer "$name: raw (whole)" vostrel raw
	for section in $sections ""; do
		call raw "{\"section\": \"$section\"}"
		answer "$name: raw \"$section\"" vostrel raw "$section"
	done

	# Known flags set and not set, another member, case and prefixes.
	for feature in $features ""; do
		call feature "{\"name\": \"$feature\"}"
		value=false
		vostrel feature "$feature" && value=true
		printf '{"name": "%s", "value": %s}\n' "$feature" "$value" >"$work/feature"
		answer "$name: feature \"$feature\" ($value)" cat "$work/feature"
	done

	call modem '{}'
	answer "$name: modem (default)" vostrel modem default --json
	for lookup in "$@"; do
		case "$lookup" in
		num=*) call modem "{\"num\": ${lookup#num=}}" ;;
		id=*) call modem "{\"id\": \"${lookup#id=}\"}" ;;
		esac
		answer "$name: modem $lookup" vostrel modem "${lookup%%=*}" "${lookup#*=}" --json
	done

	call check '{}'
	check_answer >"$work/check.json"
	answer "$name: check (status $linted, $(grep -c '"message"' "$work/check.out") findings)" \
		cat "$work/check.json"
	call check '{"profile": "openwrt"}'
	check_answer openwrt >"$work/check.json"
	answer "$name: check with the openwrt profile (status $linted)" cat "$work/check.json"
}

say "== every method on examples/board.json at /etc/board.json"
board "$src/examples/board.json" -
compare_board example id=1-1 id=1-1.2 num=1 num=2 num=7 id=nope id=
say "== on tests/data/realistic.json"
board "$src/tests/data/realistic.json" -
compare_board realistic num=1 num=2 num=0
say "== on a board without modems"
board "$work/no-modems.json" -
compare_board no-modems id=1-1 num=1
say "== a rejected /etc/board.json, the example at /tmp/board.json"
board "$src/tests/data/tool-broken.json" "$src/examples/board.json"
compare_board fallback id=1-1

say "== stock OpenWrt boards (no \"hwinfo\") and the shapes of its generator"
for f in "$src"/tests/data/boards/*.raw.json "$src"/tests/data/shapes/*.json; do
	board "$f" -
	call board '{}'
	answer "$(basename "$f"): board" vostrel show --json
	call modem '{}'
	answer "$(basename "$f"): modem (default)" vostrel modem default --json
done

say "== bad calls on the example board"
board "$src/examples/board.json" -
# label | method | arguments | ubus status: 2 invalid argument, 3 method not
# found, 4 not found (no such section or modem)
while IFS='|' read -r label method args expected; do
	[ -n "$label" ] || continue
	status "$label" "$method" "$args" "$expected"
done <<'CASES'
no name|feature|{}|2
name a number|feature|{"name": 1}|2
name an array|feature|{"name": ["usb"]}|2
unknown argument|feature|{"name": "usb", "nmae": "wifi"}|2
section a boolean|raw|{"section": true}|2
argument to board|board|{"section": "model"}|2
argument to check|check|{"name": "usb"}|2
profile a number|check|{"profile": 1}|2
unknown profile|check|{"profile": "stock"}|2
both id and num|modem|{"id": "1-1", "num": 1}|2
num a string|modem|{"num": "1"}|2
num with a fraction|modem|{"num": 1.5}|2
num past 32 bits|modem|{"num": 4294967297}|2
id a number|modem|{"id": 1}|2
misspelt id|modem|{"ID": "1-1"}|2
unknown method|nosuch|{}|3
no such modem|modem|{"id": "nope"}|4
no such section|raw|{"section": "nosuch"}|4
CASES
status "the session id of a web call is passed over" feature \
	'{"name": "usb", "ubus_rpc_session": "00000000000000000000000000000000"}' 0

say "== a board file replaced by rename under a running rpcd"
call feature '{"name": "usb"}'
grep -q '"value": true' "$work/reply" || bad "before the rename: usb is not true: $(cat "$work/reply")"
sed -e 's/"usb": true/"usb": false/' -e 's/"Northwind NW-LTE4"/"Northwind NW-LTE4 rev. B"/' \
	"$src/examples/board.json" >/etc/board.json.next
mv /etc/board.json.next /etc/board.json
call feature '{"name": "usb"}'
if grep -q '"value": false' "$work/reply"; then
	say "ok   after the rename: usb is false"
else
	bad "after the rename: $(cat "$work/reply")"
fi
call board '{}'
answer "after the rename: board" vostrel show --json

say "== replies near the size of a ubus message (1 MiB)"
# big_board CHARS: the example board with one more member, a text of CHARS.
big_board() {
	{
		sed '$ s/}[[:space:]]*$//' "$src/examples/board.json"
		printf ', "vendor_blob": "'
		head -c "$1" /dev/zero | tr '\0' x
		printf '"}\n'
	} >"$work/big.json"
	board "$work/big.json" -
}
big_board 900000
call raw '{}'
answer "raw of a 900 kB document" vostrel raw
# Sent as it is, a longer reply would make ubusd drop rpcd from the bus,
# and every object rpcd serves with it: "no data" instead.
big_board 1100000
status "raw of a 1.1 MB document, more than a message" raw '{}' 5
status "then its small member" raw '{"section": "model"}' 0
# The document view shows every member, the long one too.
status "and the document view" board '{}' 5
status "and one flag" feature '{"name": "usb"}' 0
if ubus list session >/dev/null 2>&1; then
	say "ok   rpcd is still on the bus"
else
	bad "rpcd has lost the bus"
fi

say "== no board description"
board - -
for method in board raw feature modem; do
	args='{}'
	[ "$method" = feature ] && args='{"name": "usb"}'
	status "no board" "$method" "$args" 4
done
call check '{}'
check_answer >"$work/check.json"
answer "no board: check (status $linted)" cat "$work/check.json"

say "== access: a session with the group vostrel and one without"
# Passwords for this run only, never written outside the namespace.
secret() { od -An -N12 -tx1 /dev/urandom | tr -d ' \n'; }
reader_pw=$(secret)
other_pw=$(secret)
{
	printf "config login\n\toption username 'reader'\n\toption password '%s'\n\tlist read 'vostrel'\n\n" \
		"$(openssl passwd -6 "$reader_pw")"
	printf "config login\n\toption username 'other'\n\toption password '%s'\n\tlist read 'unrelated'\n" \
		"$(openssl passwd -6 "$other_pw")"
} >/etc/config/rpcd
login() {
	ubus call session login "{\"username\": \"$1\", \"password\": \"$2\"}" >"$work/login" ||
		fail "session login as $1 fails"
	"$json" get "$work/login" ubus_rpc_session
}
reader=$(login reader "$reader_pw")
other=$(login other "$other_pw")
code=0
ubus call session login "{\"username\": \"reader\", \"password\": \"$other_pw\"}" \
	>/dev/null 2>&1 || code=$((256 - $?))
if [ "$code" -ne 0 ]; then
	say "ok   reader with the wrong password: no session (status $code)"
else
	bad "a login with the wrong password is granted"
fi
access() {
	ubus call session access "{\"ubus_rpc_session\": \"$1\", \"scope\": \"ubus\",
		\"object\": \"$2\", \"function\": \"$3\"}" >"$work/access"
	if grep -q '"access": true' "$work/access"; then echo allowed; else echo denied; fi
}
while read -r user object function expected; do
	[ -n "$user" ] || continue
	eval "session=\$$user"
	got=$(access "$session" "$object" "$function")
	if [ "$got" = "$expected" ]; then
		say "ok   $user: $object.$function $got"
	else
		bad "$user: $object.$function $got, expected $expected"
	fi
done <<'CASES'
reader vostrel board allowed
reader vostrel raw allowed
reader vostrel feature allowed
reader vostrel modem allowed
reader vostrel check allowed
reader vostrel nosuch denied
reader session destroy denied
other vostrel board denied
other vostrel raw denied
other vostrel feature denied
other vostrel modem denied
other vostrel check denied
CASES

say "== 8 clients x 1000 calls at once"
board "$src/examples/board.json" -
# clients ROUND: 8 clients at once, two of each method; the failed calls.
clients() {
	i=0
	pids=""
	for method in board feature modem raw board feature modem raw; do
		case $method in
		feature) args='{"name": "usb"}' ;;
		modem) args='{"num": 2}' ;;
		raw) args='{"section": "network"}' ;;
		*) args='{}' ;;
		esac
		"$work/ubus_load" "$sock" vostrel "$method" "$args" 1000 >"$work/client.$1.$i" &
		pids="$pids $!"
		i=$((i + 1))
	done
	for pid in $pids; do
		wait "$pid" || true
	done
	cat "$work"/client."$1".* | awk '{ n += $2; failed += $4; if ($8 > slowest) slowest = $8 }
		END { printf "%d calls, %d failed, slowest %.1f ms", n, failed, slowest }'
}
"$work/ubus_load" "$sock" vostrel board '{}' 200 >/dev/null
before=$(rss "$rpcd_pid")
first=$(clients 1)
after_first=$(rss "$rpcd_pid")
second=$(clients 2)
after_second=$(rss "$rpcd_pid")
say "     first round: $first; second round: $second"
say "     rpcd: $before kB after 200 calls, $after_first kB after the first round, $after_second kB after the second"
for round in "$first" "$second"; do
	case "$round" in
	"8000 calls, 0 failed,"*) ;;
	*) bad "calls were lost: $round" ;;
	esac
done
kill -0 "$rpcd_pid" 2>/dev/null || bad "rpcd has ended under the load"
# 8000 more calls may not leave rpcd larger: 128 kB is 16 bytes a call. A
# sanitizer's quarantine grows on its own, so it is not judged there.
if [ -z "$preload" ] && [ "$after_second" -gt $((after_first + 128)) ]; then
	bad "rpcd's memory grows with the calls: $after_first kB, then $after_second kB"
else
	say "ok   none lost, rpcd alive, memory flat"
fi

# Both daemons still run: no call above brought one down.
{ kill -0 "$rpcd_pid" && kill -0 "$ubusd_pid"; } 2>/dev/null || bad "a daemon ended during the test"
[ "$failures" -eq 0 ] || fail "$failures failures"
say "bus test: passed"
