# SPDX-License-Identifier: ISC
# Appended to the private root's copy of jshn.sh, whose own
# _json_add_generic is renamed _bd_json_add_generic: every key jshn adds
# passes here first. Each table gets its path in the document (model,
# network.lan, switch.switch0.ports[2]), and while a board.d line runs a
# ucidef_ call (_bd_line, set by _bd_at) the key's path and that line go to
# the trace file, one "PATH<TAB>FILE:LINE" a line; a later line that writes
# the same key comes later in the trace.
_json_add_generic() {
	# type=$1 name=$2 value=$3 table=$4, as jshn.sh passes them
	local _bd_path _bd_index
	eval "_bd_path=\${_bd_path_$4-}"
	if [ "${4%%[0-9]*}" = "J_A" ]; then
		eval "_bd_index=\${${JSON_PREFIX}S_$4:-0}"
		_bd_path="$_bd_path[$_bd_index]"
	else
		_bd_path="${_bd_path:+$_bd_path.}$2"
	fi
	case "$1" in
	object | array) eval "_bd_path_$3=\$_bd_path" ;;
	esac
	[ -z "$_bd_line" ] || printf '%s\t%s\n' "$_bd_path" "$_bd_line" >>"$_BD_TRACE"
	_bd_json_add_generic "$@"
}
