# SPDX-License-Identifier: ISC
# Helpers shared by the packaging tests (sourced, POSIX sh).
#
# The test's CMake registration sets VOSTREL_SOURCE_DIR, VOSTREL_BINARY_DIR
# (the build under test), VOSTREL_TEST_DIR (this folder), VOSTREL_WORK_DIR
# (a folder of the build for scratch files), CC, CXX, CFLAGS, CXXFLAGS (the
# build's compilers and flags, sanitizers included), VOSTREL_BUILD_TYPE,
# VOSTREL_SANITIZE, VOSTREL_UBOX_BACKEND, VOSTREL_HAVE_TOOL, VOSTREL_HAVE_LUA
# (1 when the Lua module is built), VOSTREL_VERSION
# VOSTREL_UBOX_PREFIX and VOSTREL_UBOX_LIBDIR (the libubox that system-backend
# builds use: the build's own, OpenWrt's, or the stand-in) and
# VOSTREL_UBOX_KIND (system, given or standin).
#
# Exit status 77 marks a test as skipped; the reason is printed first.
set -eu

say() { printf '%s\n' "$*"; }
fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
skip() { printf 'SKIP: %s\n' "$*"; exit 77; }

# A fresh scratch folder for this test: work NAME sets $work.
work() {
	work="$VOSTREL_WORK_DIR/$1"
	rm -rf "$work"
	mkdir -p "$work"
}

# Linker and loader settings for a program that links a libvostrel built on
# the system backend: libubox may lie in a folder that the linker does not
# search by itself (as the OpenWrt SDK's staging dir), so it is named with
# -rpath-link, as the SDK does, and added to the loader's path.
ubox_link_flags() {
	[ "$VOSTREL_UBOX_BACKEND" = system ] && printf '%s' "-Wl,-rpath-link=$VOSTREL_UBOX_LIBDIR"
	return 0
}
ubox_library_path() {
	[ "$VOSTREL_UBOX_BACKEND" = system ] && printf ':%s' "$VOSTREL_UBOX_LIBDIR"
	return 0
}

# Runs a command quietly, its output in LOG; on failure shows the log's end.
quiet() {
	log=$1
	shift
	if ! "$@" >"$log" 2>&1; then
		tail -n 40 "$log" >&2
		fail "$* (log: $log)"
	fi
}

# The value of a cache entry of a CMake build: cache_value BUILD NAME.
cache_value() {
	sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

# Configures a nested CMake build with the compilers, flags and build type of
# the build under test (ARGS may override them): nested_cmake ARGS...
nested_cmake() {
	cmake "-DCMAKE_C_COMPILER=$CC" "-DCMAKE_CXX_COMPILER=$CXX" \
		"-DCMAKE_C_FLAGS=$CFLAGS" "-DCMAKE_CXX_FLAGS=$CXXFLAGS" \
		"-DCMAKE_BUILD_TYPE=$VOSTREL_BUILD_TYPE" "$@"
}

# Compares a program's output with the expected text: same_text NAME EXPECTED ACTUAL.
same_text() {
	if ! diff -u "$2" "$3" >&2; then
		fail "$1: output differs from $(basename "$2")"
	fi
}

# --- The installed library reads only /etc/board.json and /tmp/board.json.
# with_board_files ETC TMP COMMAND... runs COMMAND in a private mount
# namespace in which those two files are copies of ETC and TMP ("-": no such
# file). The real /etc and /tmp are never written: both are overlaid with
# layers on a tmpfs that only the namespace sees. As a normal user this needs
# unprivileged user namespaces; as root a plain mount namespace will do.
# need_board_files (after work) finds out how, or skips the test.
need_board_files() {
	mkdir -p "$work/.ns"
	for runner in "unshare --mount --map-root-user" "unshare --mount"; do
		if $runner sh "$VOSTREL_TEST_DIR/board-files.sh" "$work/.ns" - - true \
			2>"$work/.ns.err"; then
			return 0
		fi
	done
	sed 's/^/  /' "$work/.ns.err"
	skip "no private mount namespace with overlayfs here (unshare --mount, as" \
		"root or with unprivileged user namespaces): the programs cannot be" \
		"shown a board description at the library's fixed paths"
}

with_board_files() {
	$runner sh "$VOSTREL_TEST_DIR/board-files.sh" "$work/.ns" "$@"
}

# The three cases every consumer runs: the board file at the primary path, at
# the fallback path only, and at neither.
# run_consumer NAME EXPECTED COMMAND...: checks the output of the first two
# against EXPECTED and the third's failure with status 3.
run_consumer() {
	name=$1 expected=$2
	shift 2
	fixture=$VOSTREL_TEST_DIR/board.json
	consumer_case primary "$fixture" - "$@"
	consumer_case fallback - "$fixture" "$@"
	say "== $name, board file at /etc/board.json:"
	cat "$work/$name.primary.out"
	if with_board_files - - "$@" >"$work/$name.none.out" 2>"$work/$name.none.err"; then
		fail "$name ran without a board file"
	fi
	grep -q ': 3$' "$work/$name.none.err" ||
		{ cat "$work/$name.none.err" >&2; fail "$name without a board file: expected status 3"; }
	say "== $name, no board file: $(cat "$work/$name.none.err")"
}

# consumer_case LABEL ETC TMP COMMAND... (for run_consumer)
consumer_case() {
	label=$1 etc=$2 tmp=$3
	shift 3
	with_board_files "$etc" "$tmp" "$@" >"$work/$name.$label.out" 2>"$work/$name.$label.err" ||
		{ cat "$work/$name.$label.err" >&2; fail "$name ($label file) failed"; }
	same_text "$name ($label file)" "$expected" "$work/$name.$label.out"
}
