# SPDX-License-Identifier: ISC
# The board ids a target's board.d scripts name: every pattern of every case
# label of a `case` on the board (`case "$board" in`, `case $(board_name) in`,
# ...), continuation lines (`a,b|\`) included. Prints one line per pattern:
#
#   board<TAB>ID<TAB>FILE<TAB>LINE      a plain id, where it is named first
#   glob<TAB>PATTERN<TAB>FILE<TAB>LINE  a pattern with * ? or [ ], not expanded
#
# The catch-all `*)` is neither. A case on anything else (a band, a port
# value) is walked for its nesting only. A label line that ends in a bare
# `|` is taken as continued too, as a reader would, although ash rejects it.
#
#   awk -f boards.awk FILE...
function trim(s) {
	sub(/^[ \t]+/, "", s)
	sub(/[ \t]+$/, "", s)
	return s
}

# The labels of one line: patterns up to the closing ")" or a trailing "|".
# Returns 1 when the label goes on on the next line.
function labels(s, file, line,    n, i, pats, rest, p, more) {
	more = 0
	if (match(s, /^[^()]*\)/)) {
		rest = substr(s, RLENGTH + 1)
		s = substr(s, 1, RLENGTH - 1)
		after(rest)
	} else {
		sub(/\\$/, "", s)
		s = trim(s)
		more = 1
	}
	sub(/^\(/, "", s)
	n = split(s, pats, "|")
	for (i = 1; i <= n; i++) {
		p = trim(pats[i])
		gsub(/^["']|["']$/, "", p)
		if (p == "" || p == "*")
			continue
		if (p ~ /[*?[]/)
			print "glob\t" p "\t" file "\t" line
		else if (!(p in seen)) {
			seen[p] = 1
			print "board\t" p "\t" file "\t" line
		}
	}
	return more
}

# What follows a label's ")" on its line: a body that may end the branch.
function after(rest) {
	expect = (rest ~ /;;[ \t]*(#.*)?$/)
	if (rest ~ /(^|[ \t;])esac([ \t;]|$)/)
		depth--
}

FNR == 1 { depth = 0; expect = 0 }

{
	s = trim($0)
	if (s == "" || s ~ /^#/)
		next
}

# A case opens: is it on the board?
s ~ /^case[ \t].*[ \t]in([ \t]|$)/ {
	depth++
	subject = s
	sub(/^case[ \t]+/, "", subject)
	sub(/[ \t]+in([ \t].*)?$/, "", subject)
	onboard[depth] = (subject ~ /board/)
	expect = 1
	next
}

s ~ /^esac([ \t;]|$)/ {
	depth--
	expect = 0
	next
}

depth > 0 && expect && onboard[depth] && (s ~ /^[^ \t()#][^()#]*\)/ || s ~ /^[^ \t()#][^()#]*\|[ \t]*\\?$/) {
	expect = labels(s, FILENAME, FNR)
	next
}

depth > 0 && expect && !onboard[depth] && s ~ /^[^ \t]*\)/ {
	# a label of another case: its body follows
	expect = 0
	sub(/^[^ \t]*\)/, "", s)
	after(s)
	next
}

depth > 0 && s ~ /;;[ \t]*(#.*)?$/ { expect = 1 }
