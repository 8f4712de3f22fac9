# SPDX-License-Identifier: ISC
# Runs a target's board.d scripts for one board, as board_detect does on the
# device: every script of the folder in `ls` order, each in its own subshell,
# all on one CFG. Run by busybox ash (the scripts use its extensions), from
# vostrel-board-d, which prepares the private root's code and sets:
#
#   BD_CODE   the rewritten copies: lib/, usr/share/libubox/, etc/board.d/
#   BD_WORK   the run's work folder; this board's is BD_WORK/b/ID
#   BD_OUT    where ID.json goes
#   VOSTREL   the vostrel command, BD_CHECK its `check` options
#
#   ash run.sh ID
#
# Leaves BD_WORK/b/ID/result, one tagged line per fact for the report:
#
#   S<TAB>SCRIPT<TAB>STATUS      a script's exit status
#   E<TAB>SCRIPT<TAB>TEXT        a line it wrote on stderr
#   T<TAB>PATH<TAB>FILE:LINE     the board.d line that wrote a key (the trace)
#   C<TAB>TEXT                   a line of `vostrel check`'s report
#   N                            the description has no "network"
#   X                            (added by vostrel-board-d) the run stopped early
#   O<TAB>STATUS                 `check`'s exit status, or - when the scripts
#                                wrote no board description

# Its own variables are named _bd_*: the scripts see them, and use names
# such as id, path or root of their own.
_bd_id=$1
_bd_w=$BD_WORK/b/$_bd_id
_BD_ROOT=$_bd_w/root
rm -rf "$_bd_w"
mkdir -p "$_bd_w" "$_BD_ROOT/tmp/sysinfo" "$_BD_ROOT/etc" "$_BD_ROOT/dev" "$_BD_ROOT/proc" "$_BD_ROOT/var"

# The root the scripts see: /tmp/sysinfo answers the board id (and, for want
# of the device tree's model text, the id as the model name too); the sysfs
# files the scripts read for MAC addresses are there.
printf '%s\n' "$_bd_id" >"$_BD_ROOT/tmp/sysinfo/board_name"
printf '%s\n' "$_bd_id" >"$_BD_ROOT/tmp/sysinfo/model"
_bd_sum=$(printf '%s' "$_bd_id" | cksum)
_bd_sum=${_bd_sum%% *}
_BD_MACBASE=$(printf '02:%02x:%02x:%02x' $(((_bd_sum >> 16) & 255)) $(((_bd_sum >> 8) & 255)) $((_bd_sum & 255)))
_BD_CODE=$BD_CODE
_BD_TRACE=$_bd_w/trace
_bd_line=
. "$BD_CODE/readers.sh"
# FILE:TEXT before the address (TP-Link's data partition says "MAC:...");
# the n-th file holds the board's prefix and f0:0n.
_bd_n=0
for _bd_f in \
	sys/class/net/eth0/address: sys/class/net/eth1/address: sys/class/net/eth2/address: \
	sys/class/ieee80211/phy0/macaddress: sys/class/ieee80211/phy1/macaddress: \
	sys/firmware/mikrotik/hard_config/mac_base: tmp/tp_data/default-mac:MAC:
do
	_bd_n=$((_bd_n + 1))
	_bd_file=${_bd_f%%:*}
	mkdir -p "$_BD_ROOT/${_bd_file%/*}"
	printf '%s%s:f0:%02x\n' "${_bd_f#*:}" "$_BD_MACBASE" $_bd_n >"$_BD_ROOT/$_bd_file"
done
# The flash lists no partitions (find_mtd_index and kin answer nothing; the
# MAC readers above answer for them).
: >"$_BD_ROOT/proc/mtd"
: >"$_BD_TRACE"

# The instrumented scripts call every ucidef_ function through this: the
# trace learns the line, and a function the set does not define is reported
# at that line in ash's own words instead of at this one.
_bd_at() {
	local _bd_was="$_bd_line" _bd_rc
	_bd_line=$1
	shift
	if command -v "$1" >/dev/null 2>&1; then
		"$@"
		_bd_rc=$?
	else
		echo "ash: ${_bd_line%:*}: line ${_bd_line##*:}: $1: not found" >&2
		_bd_rc=127
	fi
	_bd_line=$_bd_was
	return $_bd_rc
}

CFG=$_BD_ROOT/etc/board.json
for _bd_script in $(ls "$BD_CODE"/etc/board.d/*); do
	[ -s "$_bd_script" ] || continue
	_bd_name=${_bd_script##*/}
	(. "$_bd_script") </dev/null >"$_bd_w/out.$_bd_name" 2>"$_bd_w/err.$_bd_name"
	printf 'S\t%s\t%s\n' "$_bd_name" $? >>"$_bd_w/result"
	# private paths back to the ones the scripts wrote
	[ ! -s "$_bd_w/err.$_bd_name" ] ||
		sed -e "s#$_BD_ROOT##g" -e "s#$BD_CODE##g" -e "s#^#E\t$_bd_name\t#" "$_bd_w/err.$_bd_name" >>"$_bd_w/result"
done

sed 's#^#T\t#' "$_BD_TRACE" >>"$_bd_w/result"
if [ -s "$CFG" ]; then
	cp "$CFG" "$BD_OUT/$_bd_id.json"
	grep -q '^	"network": ' "$CFG" || printf 'N\n' >>"$_bd_w/result"
	# shellcheck disable=SC2086 # BD_CHECK holds words
	"$VOSTREL" check $BD_CHECK "$BD_OUT/$_bd_id.json" >"$_bd_w/check" 2>&1
	printf 'O\t%s\n' $? >>"$_bd_w/result"
	sed 's#^#C\t#' "$_bd_w/check" >>"$_bd_w/result"
else
	rm -f "$BD_OUT/$_bd_id.json"
	printf 'O\t-\n' >>"$_bd_w/result"
fi
rm -rf "$_BD_ROOT"
: >"$_bd_w/done"
