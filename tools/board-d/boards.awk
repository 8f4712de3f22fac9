# SPDX-License-Identifier: ISC
# The board ids a target's board.d scripts name: every pattern of every case
# label of a `case` on the board (`case "$board" in`, `case $(board_name) in`,
# ...), continuation lines (`a,b|\`) included. Prints one line per pattern:
#
#   board<TAB>ID<TAB>FILE<TAB>LINE      a plain id, where a file names it first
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
# Returns 1 when the next line holds labels too: the label goes on, or its
# branch ended on this line.
function labels(s, file, line,    n, i, pats, rest, p, more) {
	if (match(s, /^[^()]*\)/)) {
		rest = substr(s, RLENGTH + 1)
		s = substr(s, 1, RLENGTH - 1)
		more = after(rest)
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
		else if (!((file, p) in seen)) {
			seen[file, p] = 1
			print "board\t" p "\t" file "\t" line
		}
	}
	return more
}

# What follows a label's ")" on its line: a body that may end the branch,
# or the case. Returns 1 when labels come next.
function after(rest) {
	if (rest ~ /(^|[ \t;])esac([ \t;]|$)/) {
		depth--
		return 0
	}
	return rest ~ /;;[ \t]*(#.*)?$/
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
	rest = subject
	sub(/[ \t]+in([ \t].*)?$/, "", subject)
	onboard[depth] = (subject ~ /board/)
	expect = 1
	# a case on one line: case $board in a,b) ... ;; esac
	sub(/^.*[ \t]in[ \t]*/, "", rest)
	if (rest != "" && onboard[depth])
		expect = labels(rest, FILENAME, FNR)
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
	sub(/^[^ \t]*\)/, "", s)
	expect = after(s)
	next
}

depth > 0 && s ~ /;;[ \t]*(#.*)?$/ { expect = 1 }
