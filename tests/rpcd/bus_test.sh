#!/bin/sh
# The rpcd plugin on a real bus: OpenWrt's ubusd and rpcd, built from the
# upstream sources (scripts/openwrt-deps.sh), on a private socket, serving
# the plugin and the access list as `cmake --install` puts them. Every method
# is called with the `ubus` command, and each reply is compared with what the
# vostrel command (the library's own code) answers on the same board files;
# then bad calls and their statuses, a board that cannot be read, and the
# access list with a session that has the group and one that has not.
#
# Environment (set by the CTest registration): VOSTREL_SOURCE_DIR,
# VOSTREL_BINARY_DIR, VOSTREL_WORK_DIR, VOSTREL_OPENWRT_PREFIX, JSON_TOOL, and
# on the system backend VOSTREL_UBOX_LIBDIR, the folder of the build's libubox.
# Exit status 77 (skipped, with the reason) without the sources of OpenWrt's
# daemons, or without a private mount namespace.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bus-lib.sh"

work=$VOSTREL_WORK_DIR/bus
prefix=$VOSTREL_OPENWRT_PREFIX
stage=$work/stage
json=$JSON_TOOL
src=$VOSTREL_SOURCE_DIR

if [ "${VOSTREL_BUS_INSIDE:-}" != 1 ]; then
	rm -rf "$work"
	mkdir -p "$work"
	# The daemons are test equipment: built once, with the host's plain
	# compiler and flags whatever the build under test uses.
	mkdir -p "$prefix"
	status=0
	env -u CFLAGS -u LDFLAGS CC=cc flock "$prefix/.lock" \
		"$src/scripts/openwrt-deps.sh" "$prefix" libubox ubus uci rpcd \
		>"$work/deps.log" 2>&1 || status=$?
	if [ "$status" -eq 77 ]; then
		skip "$(tail -n 1 "$work/deps.log")"
	elif [ "$status" -ne 0 ]; then
		cat "$work/deps.log" >&2
		fail "building OpenWrt's daemons failed"
	fi
	cmake --install "$VOSTREL_BINARY_DIR" --prefix "$stage" >"$work/install.log" 2>&1 ||
		{ cat "$work/install.log" >&2; fail "cmake --install failed"; }
	if [ -n "${VOSTREL_UBOX_LIBDIR:-}" ]; then
		# Installed programs carry no run path: rpcd starts the plugin
		# through a wrapper that names the build's libubox.
		mv "$stage/libexec/rpcd/vostrel" "$stage/libexec/vostrel-rpcd"
		printf '#!/bin/sh\nLD_LIBRARY_PATH=%s exec %s "$@"\n' "$VOSTREL_UBOX_LIBDIR" \
			"$stage/libexec/vostrel-rpcd" >"$stage/libexec/rpcd/vostrel"
		chmod +x "$stage/libexec/rpcd/vostrel"
	fi
	bus_enter "$0"
fi

bus_mounts
trap bus_stop EXIT
bus_start
say "== ubusd ($ubusd_pid) and rpcd ($rpcd_pid) on $sock"
ubus -v list vostrel | tee "$work/list"

# The methods and their arguments, as rpcd learnt them from `vostrel list`.
printf '%s\n' '"board":{}' '"raw":{"section":"String"}' '"feature":{"name":"String"}' \
	'"modem":{"id":"String","num":"Integer"}' '"check":{}' >"$work/list.expected"
sed -n 's/^[[:space:]]*//; 2,$p' "$work/list" | diff -u "$work/list.expected" - >&2 ||
	fail "rpcd serves other methods or arguments"

vostrel() {
	if [ -n "${VOSTREL_UBOX_LIBDIR:-}" ]; then
		LD_LIBRARY_PATH=$VOSTREL_UBOX_LIBDIR "$stage/bin/vostrel" "$@"
	else
		"$stage/bin/vostrel" "$@"
	fi
}
failures=0
bad() {
	printf 'FAIL: %s\n' "$*" >&2
	failures=$((failures + 1))
}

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
# answered "no data" (5).
answer() {
	label=$1
	shift
	code=0
	"$@" >"$work/expected" 2>/dev/null || code=$?
	if [ "$code" -eq 0 ]; then
		same "$label" "$work/expected" "$work/reply"
	elif [ "$code" -eq 1 ] && [ "$rc" -eq 5 ]; then
		say "ok   $label: none, no data"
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
	for section in model bridge release_version network switch modems hwinfo serial nosuch ""; do
		call raw "{\"section\": \"$section\"}"
		answer "$name: raw \"$section\"" vostrel raw "$section"
	done

	# Known flags set and not set, another member, case and prefixes.
	for feature in usb wifi mobile sfp_port poe 2_5_gigabit_port USB us usb_ vendor_extra ""; do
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
}

# What `vostrel check --format json` says, in the shape of the check
# method's reply: its exit status and its findings.
check_answer() {
	linted=0
	vostrel check --format json >"$work/check.out" 2>/dev/null || linted=$?
	printf '{"status": %s, "findings": %s}\n' "$linted" "$(cat "$work/check.out")"
}

say "== every method on examples/board.json at /etc/board.json"
board "$src/examples/board.json" -
compare_board example id=1-1 id=1-1.2 num=1 num=2 num=7 id=nope id=
say "== on tests/data/realistic.json"
board "$src/tests/data/realistic.json" -
compare_board realistic num=1 num=2 num=0
say "== a rejected /etc/board.json, the example at /tmp/board.json"
board "$src/tests/data/tool-broken.json" "$src/examples/board.json"
compare_board fallback id=1-1

say "== bad calls on the example board"
board "$src/examples/board.json" -
# label | method | arguments | ubus status: 2 invalid argument, 3 method not
# found, 5 no data (nothing to answer)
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
both id and num|modem|{"id": "1-1", "num": 1}|2
num a string|modem|{"num": "1"}|2
num with a fraction|modem|{"num": 1.5}|2
num past 32 bits|modem|{"num": 4294967297}|2
id a number|modem|{"id": 1}|2
misspelt id|modem|{"ID": "1-1"}|2
unknown method|nosuch|{}|3
no such modem|modem|{"id": "nope"}|5
no such section|raw|{"section": "nosuch"}|5
CASES
status "the session id of a web call is passed over" feature \
	'{"name": "usb", "ubus_rpc_session": "00000000000000000000000000000000"}' 0

# What the ubus command cannot send (it cuts a string at a NUL, and sends
# only JSON objects) goes to the plugin as rpcd runs it: the answer is a JSON
# string (rpcd's "invalid argument") with the reason on stderr.
plugin=$stage/libexec/rpcd/vostrel
while IFS='|' read -r label method input; do
	[ -n "$label" ] || continue
	code=0
	printf '%s' "$input" | "$plugin" call "$method" >"$work/direct" 2>"$work/direct.err" || code=$?
	kind=$("$json" kind "$work/direct" 2>/dev/null || true)
	if [ "$code" -eq 2 ] && [ "$kind" = string ] && [ -s "$work/direct.err" ]; then
		say "ok   plugin: $label -> invalid argument: $(cat "$work/direct.err")"
	else
		bad "plugin: $label: exit $code, reply ${kind:-none}: $(cat "$work/direct" "$work/direct.err")"
	fi
done <<'CASES'
a NUL in the name|feature|{"name": "usb\u0000x"}
not JSON|feature|{"name":
an array|feature|["usb"]
two objects|feature|{"name": "usb"} {"name": "wifi"}
an unknown method|nosuch|{}
CASES

# Every method run as rpcd runs it answers one JSON object, exits 0 and says
# nothing on stderr (in a build with sanitizers: no report, no leak).
for input in 'board|{}' 'raw|{"section": "bridge"}' 'feature|{"name": "usb"}' \
	'modem|{"num": 2}' 'check|{}'; do
	method=${input%%|*}
	code=0
	printf '%s' "${input#*|}" | "$plugin" call "$method" >"$work/direct" 2>"$work/direct.err" || code=$?
	kind=$("$json" kind "$work/direct" 2>/dev/null || true)
	if [ "$code" -eq 0 ] && [ "$kind" = object ] && [ ! -s "$work/direct.err" ]; then
		say "ok   plugin: $method answers, quietly"
	else
		bad "plugin: $method: exit $code, reply ${kind:-none}: $(head -c 300 "$work/direct.err")"
	fi
done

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
# and every object rpcd serves with it.
big_board 1100000
status "raw of a 1.1 MB document, more than a message" raw '{}' 5
status "then its small member" raw '{"section": "model"}' 0
status "and the record" board '{}' 0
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
	status "no board" "$method" "$args" 5
done
call check '{}'
check_answer >"$work/check.json"
answer "no board: check (status $linted)" cat "$work/check.json"
code=0
printf '{}' | "$plugin" call board >"$work/direct" 2>"$work/direct.err" || code=$?
if [ "$code" -eq 3 ] && [ ! -s "$work/direct" ] && grep -q 'no board description' "$work/direct.err"; then
	say "ok   plugin: no board: no reply, exit 3, $(cat "$work/direct.err")"
else
	bad "plugin without a board: exit $code: $(cat "$work/direct" "$work/direct.err")"
fi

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

# Both daemons still run: no call above brought one down.
{ kill -0 "$rpcd_pid" && kill -0 "$ubusd_pid"; } 2>/dev/null || bad "a daemon ended during the test"
[ "$failures" -eq 0 ] || fail "$failures failures"
say "bus test: passed"
