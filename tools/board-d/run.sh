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

id=$1
w=$BD_WORK/b/$id
root=$w/root
rm -rf "$w"
mkdir -p "$w" "$root/tmp/sysinfo" "$root/etc" "$root/dev" "$root/proc" "$root/var"

# The root the scripts see: /tmp/sysinfo answers the board id (and, for want
# of the device tree's model text, the id as the model name too); the sysfs
# files the scripts read for MAC addresses are there.
printf '%s\n' "$id" >"$root/tmp/sysinfo/board_name"
printf '%s\n' "$id" >"$root/tmp/sysinfo/model"
sum=$(printf '%s' "$id" | cksum)
sum=${sum%% *}
_BD_MACBASE=$(printf '02:%02x:%02x:%02x' $(((sum >> 16) & 255)) $(((sum >> 8) & 255)) $((sum & 255)))
_BD_ROOT=$root
_BD_CODE=$BD_CODE
_BD_TRACE=$w/trace
_bd_line=
. "$BD_CODE/readers.sh"
# FILE:TEXT before the address (TP-Link's data partition says "MAC:...");
# the n-th file holds the board's prefix and f0:0n.
n=0
for f in \
	sys/class/net/eth0/address: sys/class/net/eth1/address: sys/class/net/eth2/address: \
	sys/class/ieee80211/phy0/macaddress: sys/class/ieee80211/phy1/macaddress: \
	sys/firmware/mikrotik/hard_config/mac_base: tmp/tp_data/default-mac:MAC:
do
	n=$((n + 1))
	path=${f%%:*}
	mkdir -p "$root/${path%/*}"
	printf '%s%s:f0:%02x\n' "${f#*:}" "$_BD_MACBASE" $n >"$root/$path"
done
# The flash lists no partitions (find_mtd_index and kin answer nothing; the
# MAC readers above answer for them).
: >"$root/proc/mtd"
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

CFG=$root/etc/board.json
for a in $(ls "$BD_CODE"/etc/board.d/*); do
	[ -s "$a" ] || continue
	n=${a##*/}
	(. "$a") </dev/null >"$w/out.$n" 2>"$w/err.$n"
	printf 'S\t%s\t%s\n' "$n" $? >>"$w/result"
	# private paths back to the ones the scripts wrote
	[ ! -s "$w/err.$n" ] ||
		sed -e "s#$root##g" -e "s#$BD_CODE##g" -e "s#^#E\t$n\t#" "$w/err.$n" >>"$w/result"
done

sed 's#^#T\t#' "$_BD_TRACE" >>"$w/result"
if [ -s "$CFG" ]; then
	cp "$CFG" "$BD_OUT/$id.json"
	grep -q '^	"network": ' "$CFG" || printf 'N\n' >>"$w/result"
	# shellcheck disable=SC2086 # BD_CHECK holds words
	"$VOSTREL" check $BD_CHECK "$BD_OUT/$id.json" >"$w/check" 2>&1
	printf 'O\t%s\n' $? >>"$w/result"
	sed 's#^#C\t#' "$w/check" >>"$w/result"
else
	rm -f "$BD_OUT/$id.json"
	printf 'O\t-\n' >>"$w/result"
fi
rm -rf "$root"
: >"$w/done"
