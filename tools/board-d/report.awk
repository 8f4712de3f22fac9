# SPDX-License-Identifier: ISC
# The report of a vostrel-board-d run, from what the runs left:
#
#   awk -f report.awk -v format=text|json|sarif|github -v seconds=S \
#       -v version=V -v out=OUT -v timeout=T RULES MAP BOARDS RESULT...
#
# RULES is what `vostrel check --list-rules` printed (RULE LEVEL [PROFILE]
# DESCRIPTION), for the SARIF log's rule descriptions.
# MAP holds "PRIVATE<TAB>SHOWN" lines: a file of the private root (as the
# scripts' messages and the trace name it) and the path a reader of the
# report knows it by. BOARDS is what boards.awk printed, with shown paths.
# Each RESULT is a board's BD_WORK/b/ID/result (see run.sh); the board id is
# the name of its folder. Exit status 1 when a board has an error.

function rep(s, from, to,    out, i) {
	out = ""
	while ((i = index(s, from)) > 0) {
		out = out substr(s, 1, i - 1) to
		s = substr(s, i + length(from))
	}
	return out s
}

function jstr(s) {
	s = rep(rep(s, "\\", "\\\\"), "\"", "\\\"")
	s = rep(rep(s, "\t", "\\t"), "\r", "\\r")
	gsub(/[\001-\037]/, "?", s)
	return "\"" s "\""
}

# GitHub's workflow commands: % and line ends escaped, and in a property
# also : and , .
function gh(s) { return rep(rep(rep(s, "%", "%25"), "\r", "%0D"), "\n", "%0A") }
function ghprop(s) { return rep(rep(gh(s), ":", "%3A"), ",", "%2C") }

# The scripts' messages name the private root's files by their device
# paths (/etc/board.d/02_network), the map without the leading /.
function shown(p,    q) {
	q = p
	sub(/^\//, "", q)
	return (p in map) ? map[p] : (q in map) ? map[q] : p
}

# A finding of board b. file/line say where to act (line 0: the file as a
# whole); json/jline/jcol the board description's place, when the finding
# comes from the linter.
function finding(b, level, rule, file, line, msg, json, jline, jcol,    k) {
	k = ++nf
	f_board[k] = b; f_level[k] = level; f_rule[k] = rule
	f_file[k] = file; f_line[k] = line; f_msg[k] = msg
	f_json[k] = json; f_jline[k] = jline; f_jcol[k] = jcol
	if (level == "error") b_err[b] = 1
	if (level == "warning") b_warn[b] = 1
	rules[rule] = level
}

# The board.d line behind a document path: the path itself, else the
# nearest table above it that the trace knows. A run of entries
# (ports[0..3]) is looked up by its first.
function origin(b, path,    p) {
	p = path
	sub(/ \([0-9]+ entries\)$/, "", p)
	gsub(/\.\.[0-9]+\]/, "]", p)
	while (p != "") {
		if ((b SUBSEP p) in trace)
			return trace[b, p]
		if (!sub(/(\.[^.[]*|\[[0-9]+\])$/, "", p))
			break
	}
	return ""
}

# One line of a script's stderr, as ash writes it ("ash: FILE: line N: MSG")
# or as another program does.
function script_line(b, script, text,    file, line, msg, m, name) {
	file = scriptfile[script]; line = 0; msg = text
	if (match(text, /[^ :]+: line [0-9]+: /)) {
		m = substr(text, RSTART, RLENGTH - 2)
		msg = substr(text, RSTART + RLENGTH)
		line = m; sub(/^.*: line /, "", line)
		file = m; sub(/: line [0-9]+$/, "", file)
		# ash names the builtin, not the file, for what "." cannot open
		file = (file == ".") ? scriptfile[script] : shown(file)
	}
	if (msg ~ /^[^ ]+: not found$/) {
		name = msg; sub(/: not found$/, "", name)
		finding(b, "warning", "missing-command", file, line, script ": calls " name ", which neither the generator's files nor the build host define")
		b_missing[b] = 1
	} else if (msg ~ /No such file or directory|can't open|can't create/)
		finding(b, "note", "missing-file", file, line, script ": " msg)
	else if (msg ~ /[Ss]yntax error/)
		finding(b, "error", "syntax-error", file, line, script ": " msg)
	else
		finding(b, "note", "script-stderr", file, line, script ": " msg)
	b_stderr[b, script] = b_stderr[b, script] "\n" text
}

# One line of `vostrel check`'s text report:
# FILE:LINE:COLUMN: LEVEL: PATH: message [RULE]
function check_line(b, text,    pos, level, path, msg, rule, loc, json, jline, jcol, lc) {
	if (!match(text, /: (error|warning|note): /))
		return
	pos = substr(text, 1, RSTART - 1)
	level = substr(text, RSTART + 2, RLENGTH - 4)
	msg = substr(text, RSTART + RLENGTH)
	rule = "check"
	if (match(msg, / \[[a-z0-9-]+\]$/)) {
		rule = substr(msg, RSTART + 2, RLENGTH - 3)
		msg = substr(msg, 1, RSTART - 1)
	}
	path = msg
	sub(/: .*$/, "", path)
	# the file checked is the board's own, whatever name check gave it
	jline = jcol = 0
	json = b_json[b]
	if (match(pos, /:[0-9]+:[0-9]+$/)) {
		split(substr(pos, RSTART + 1), lc, ":")
		jline = lc[1]; jcol = lc[2]
	}
	loc = origin(b, path)
	if (loc != "")
		finding(b, level, rule, shown(substr(loc, 1, match(loc, /:[0-9]+$/) - 1)), substr(loc, RSTART + 1), msg, json, jline, jcol)
	else
		finding(b, level, rule, json, jline, msg, json, jline, jcol)
}

BEGIN {
	FS = "\t"
	about["script-failed"] = "a board.d script exited with another status than 0"
	about["syntax-error"] = "ash could not read a board.d script"
	about["no-description"] = "the board.d scripts wrote no board description"
	about["run-failed"] = "the run of a board stopped before its end"
	about["missing-command"] = "a board.d script calls a command that neither the generator's files nor the build host define"
	about["misspelt-board-id"] = "a case label names an id that differs from another one only by _ for ,"
	about["no-network"] = "no board.d script writes a network for the board"
	about["missing-file"] = "a board.d script read a file the private root does not have"
	about["script-stderr"] = "a board.d script wrote on standard error"
}

FILENAME == ARGV[1] {
	n = split($0, w, /[ \t]+/)
	if (n < 3) next
	d = $0
	sub(/^[^ \t]+[ \t]+[^ \t]+[ \t]+/, "", d)
	if (w[3] ~ /^(both|library|openwrt)$/) sub(/^[^ \t]+[ \t]+/, "", d)
	about[w[1]] = d
	next
}

FILENAME == ARGV[2] { map[$1] = $2; next }

FILENAME == ARGV[3] {
	if ($1 == "glob") {
		globs[++ng] = $2; glob_at[ng] = $3 ":" $4
		next
	}
	if (!(($2, $3) in named)) {
		named[$2, $3] = 1
		if ($2 in files)
			files[$2] = files[$2] ", " $3 ":" $4
		else {
			files[$2] = $3 ":" $4
			first_file[$2] = $3
			first_line[$2] = $4
		}
		nfiles[$2]++
	}
	key = $2
	gsub(/_/, ",", key)
	if (key in spelt && spelt[key] != $2) alike[$2] = spelt[key]
	else spelt[key] = $2
	next
}

FNR == 1 {
	b = FILENAME
	sub(/\/result$/, "", b)
	sub(/^.*\//, "", b)
	boards[++nb] = b
	b_json[b] = (out == "" ? "" : out "/") b ".json"
}

$1 == "T" { trace[b, $2] = $3; next }

$1 == "S" {
	scripts[b] = scripts[b] " " $2
	scriptfile[$2] = shown("etc/board.d/" $2)
	status[b, $2] = $3
	if ($3 != 0)
		finding(b, "error", "script-failed", scriptfile[$2], 0, $2 " exited with status " $3)
	next
}

$1 == "E" { script_line(b, $2, $3); next }

$1 == "O" {
	if ($2 == "-") {
		finding(b, "error", "no-description", b_json[b], 0, "the scripts wrote no board description")
		b_json[b] = ""
	} else if ($2 > 1)
		finding(b, "error", "check-failed", b_json[b], 0, "vostrel check could not read the board description (status " $2 ")")
	next
}

$1 == "N" {
	if (b in files)
		finding(b, "warning", "no-network", first_file[b], first_line[b], "no script writes a \"network\" for it (its id is named in " files[b] " only)")
	else
		finding(b, "warning", "no-network", b_json[b], 0, "no script writes a \"network\" for it")
	next
}

$1 == "X" {
	finding(b, "error", "run-failed", b_json[b], 0, "the run of this board stopped before its end (its shell failed, or it took longer than " timeout " s)")
	next
}

$1 == "C" { sub(/^C\t/, ""); check_line(b, $0); next }

# An id that differs from another only by "_" for "," is a misspelling of
# the one more scripts name: its branches never run on the real board.
function misspelt(    b, o, w, i, right) {
	for (b in alike) {
		o = alike[b]
		w = (nfiles[b] < nfiles[o] || (nfiles[b] == nfiles[o] && b ~ /_/)) ? b : o
		right[w] = (w == b) ? o : b
	}
	for (i = 1; i <= nb; i++) {
		w = boards[i]
		if (w in right)
			finding(w, "warning", "misspelt-board-id", first_file[w], first_line[w], w " differs from " right[w] " (named in " files[right[w]] ") only by \"_\" for \",\": no board has this id, the branch never runs on " right[w])
	}
}

function text_out(    i, k, loc, b, line) {
	for (i = 1; i <= nb; i++) {
		b = boards[i]
		for (k = 1; k <= nf; k++) {
			if (f_board[k] != b) continue
			loc = f_file[k] (f_line[k] ? ":" f_line[k] : "")
			line = loc ": " f_level[k] ": " b ": " f_msg[k] " [" f_rule[k] "]"
			if (f_json[k] != "" && f_json[k] != f_file[k])
				line = line " (" f_json[k] (f_jline[k] ? ":" f_jline[k] ":" f_jcol[k] : "") ")"
			print line
		}
	}
	for (i = 1; i <= ng; i++)
		print glob_at[i] ": note: pattern " globs[i] " not expanded: name its boards with --board [glob-pattern]"
}

function json_out(    i, k, b, s, n, sep, fsep, ssep, list) {
	printf "{\n\t\"boards\": ["
	sep = ""
	for (i = 1; i <= nb; i++) {
		b = boards[i]
		printf "%s\n\t\t{\"board\": %s, \"file\": %s, \"scripts\": [", sep, jstr(b), b_json[b] == "" ? "null" : jstr(b_json[b])
		n = split(scripts[b], list, " ")
		ssep = ""
		for (s = 1; s <= n; s++) {
			printf "%s{\"script\": %s, \"status\": %d, \"stderr\": %s}", ssep, jstr(scriptfile[list[s]]), status[b, list[s]], jstr(substr(b_stderr[b, list[s]], 2))
			ssep = ", "
		}
		printf "], \"findings\": ["
		fsep = ""
		for (k = 1; k <= nf; k++) {
			if (f_board[k] != b) continue
			printf "%s\n\t\t\t{\"level\": %s, \"rule\": %s, \"file\": %s, \"line\": %d, \"message\": %s", fsep, jstr(f_level[k]), jstr(f_rule[k]), jstr(f_file[k]), f_line[k], jstr(f_msg[k])
			if (f_json[k] != "")
				printf ", \"json\": {\"file\": %s, \"line\": %d, \"column\": %d}", jstr(f_json[k]), f_jline[k], f_jcol[k]
			printf "}"
			fsep = ","
		}
		printf "%s]}", fsep == "" ? "" : "\n\t\t"
		sep = ","
	}
	printf "\n\t],\n\t\"patterns\": ["
	sep = ""
	for (i = 1; i <= ng; i++) {
		split(glob_at[i], at, ":")
		printf "%s{\"pattern\": %s, \"file\": %s, \"line\": %d}", sep, jstr(globs[i]), jstr(at[1]), at[2]
		sep = ", "
	}
	printf "],\n\t\"summary\": %s\n}\n", summary_json()
}

function summary_json() {
	return sprintf("{\"boards\": %d, \"errors\": %d, \"warnings\": %d, \"missing_functions\": %d, \"seconds\": %s}", nb, n_err, n_warn, n_missing, seconds)
}

# A path as a URI reference: relative as it is, absolute as a file: URI.
function uri(p) {
	p = rep(rep(rep(rep(p, "%", "%25"), " ", "%20"), "#", "%23"), "?", "%3F")
	return (p ~ /^\//) ? "file://" p : p
}

function sarif_location(file, line, col) {
	return sprintf("{\"physicalLocation\": {\"artifactLocation\": {\"uri\": %s}%s}}", jstr(uri(file)), line ? sprintf(", \"region\": {\"startLine\": %d%s}", line, col ? sprintf(", \"startColumn\": %d", col) : "") : "")
}

function sarif_out(    k, r, sep) {
	printf "{\n  \"version\": \"2.1.0\",\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"runs\": [{\n"
	printf "    \"tool\": {\"driver\": {\"name\": \"vostrel-board-d\", \"version\": %s, \"rules\": [", jstr(version)
	sep = ""
	for (r in rules) {
		printf "%s\n      {\"id\": %s%s}", sep, jstr(r), (r in about) ? ", \"shortDescription\": {\"text\": " jstr(about[r]) "}" : ""
		sep = ","
	}
	printf "\n    ]}},\n    \"results\": ["
	sep = ""
	for (k = 1; k <= nf; k++) {
		printf "%s\n      {\"ruleId\": %s, \"level\": %s, \"message\": {\"text\": %s}, \"locations\": [%s]", sep, jstr(f_rule[k]), jstr(f_level[k]), jstr(f_board[k] ": " f_msg[k]), sarif_location(f_file[k], f_line[k], f_json[k] == f_file[k] ? f_jcol[k] : 0)
		if (f_json[k] != "" && f_json[k] != f_file[k])
			printf ", \"relatedLocations\": [%s]", sarif_location(f_json[k], f_jline[k], f_jcol[k])
		printf "}"
		sep = ","
	}
	printf "\n    ]\n  }]\n}\n"
}

function github_out(    k, kind) {
	for (k = 1; k <= nf; k++) {
		kind = f_level[k] == "note" ? "notice" : f_level[k]
		printf "::%s file=%s%s,title=%s::%s\n", kind, ghprop(f_file[k]), f_line[k] ? ",line=" f_line[k] : "", ghprop(f_rule[k]), gh(f_board[k] ": " f_msg[k])
	}
}

END {
	misspelt()
	for (i = 1; i <= nb; i++) {
		b = boards[i]
		n_err += (b in b_err)
		n_warn += (b in b_warn)
		n_missing += (b in b_missing)
	}
	if (format == "json") json_out()
	else if (format == "sarif") sarif_out()
	else if (format == "github") github_out()
	else text_out()
	line = sprintf("%d boards, %d with errors, %d with warnings, %d with missing functions, %s s", nb, n_err, n_warn, n_missing, seconds)
	if (format == "text")
		print line
	else
		print "vostrel-board-d: " line > "/dev/stderr"
	exit n_err > 0
}
