# SPDX-License-Identifier: ISC
# A board.d script with every ucidef_ call made through the runner's
# _bd_at FILE:LINE (run.sh), which tells the trace the line while the call
# writes keys, and reports a ucidef_ function the set lacks at that line.
# A call stands at the start of a line or after ; & | ( { or `; a name
# followed by "(" is a function definition and stays. Lines keep their
# numbers.
#
#   awk -v at=etc/board.d/NAME -f instrument.awk SCRIPT
{
	s = $0
	o = ""
	while (match(s, /(^|[ \t;&|({`])ucidef_[A-Za-z0-9_]+/)) {
		pre = substr(s, 1, RSTART - 1)
		word = substr(s, RSTART, RLENGTH)
		s = substr(s, RSTART + RLENGTH)
		lead = ""
		if (word !~ /^ucidef_/) {
			lead = substr(word, 1, 1)
			word = substr(word, 2)
		}
		if (s ~ /^[ \t]*\(/)
			o = o pre lead word
		else
			o = o pre lead "_bd_at " at ":" NR " " word
	}
	print o s
}
