#!/bin/sh
# SPDX-License-Identifier: ISC
# The binary interface of a built libvostrel.so.1: abi_test.sh LIBRARY [TOOLS].
# Exactly the public names are exported, without a version as ever, and
# beside them exactly the internals that the private object uses, all under
# the private version VOSTREL_PRIVATE_1; the soname is libvostrel.so.1; neither the C++ runtime nor
# libgcc_s is needed, and no C++ runtime symbol is left undefined. With
# TOOLS, the private object libvostrel-tools.so.0 too: its SONAME, and the
# names it exports, pinned with its version.
. "$(dirname "$0")/lib.sh"
lib=$1
if [ "$VOSTREL_SANITIZE" = ON ]; then
	skip "sanitizer builds link their runtimes into the library"
fi
[ -f "$lib" ] || fail "no library at $lib"
work "abi-$(basename "$(dirname "$lib")")"

# The interface of include/vostrel.h, and nothing else.
sort >"$work/expected" <<'EOF'
free_string
g_board_cache
is_string_defined
vostrel_free
vostrel_get
vostrel_get_default_modem
vostrel_get_hwinfo
vostrel_get_modem_by_id
vostrel_get_modem_by_num
vostrel_get_struct
vostrel_modem_type_itoa
vostrel_parse_serial
EOF

# A named version node shows as an absolute symbol: not an export.
nm -D --defined-only "$lib" | awk '$2 != "A" { print $3 }' >"$work/raw"
grep -v '@' "$work/raw" | sort >"$work/actual" || true
if ! diff -u "$work/expected" "$work/actual" >&2; then
	fail "unversioned exports differ from the public interface (- missing, + extra)"
fi
if grep '@' "$work/raw" | grep -v '@@VOSTREL_PRIVATE_1$' >&2; then
	fail "names exported under another version than VOSTREL_PRIVATE_1 (above)"
fi

# What libvostrel-tools.so.0, the command and the modules reach inside the
# library (src/vostrel.map): few, since every name costs flash in the
# library's symbol tables.
sort >"$work/private-expected" <<'EOF'
vostrel_p_default_paths
vostrel_p_get_board
vostrel_p_hwinfo_table_true
vostrel_p_json_fits
vostrel_p_log_error
vostrel_p_log_sink
vostrel_p_measure_json
vostrel_p_open_board_file
vostrel_p_paths
vostrel_p_read_file
vostrel_p_read_json_escape
vostrel_p_serial_set_defaults
vostrel_p_tables
EOF
# Built on the bundled libubox layer (no libubox.so needed), its functions
# under the library's names for them (ubox/include/libubox/export.h).
if ! readelf -d "$lib" | grep -q '(NEEDED).*\[libubox\.so'; then
	for name in blob_buf_free blob_buf_grow blob_buf_init blob_memdup blob_nest_end \
		blobmsg_add_field blobmsg_add_json_element blobmsg_add_json_from_file \
		blobmsg_add_json_from_string blobmsg_add_object blobmsg_open_nested blobmsg_parse; do
		echo "vostrel_ubox_$name"
	done | sort - "$work/private-expected" -o "$work/private-expected"
fi
grep '@@VOSTREL_PRIVATE_1$' "$work/raw" | sed 's/@@VOSTREL_PRIVATE_1$//' | c++filt |
	sort >"$work/private-actual" || true
if ! diff -u "$work/private-expected" "$work/private-actual" >&2; then
	fail "the private exports differ from what libvostrel-tools.so.0 uses (- missing, + extra)"
fi

readelf -d "$lib" >"$work/dynamic"
soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' "$work/dynamic")
[ "$soname" = libvostrel.so.1 ] || fail "SONAME is '$soname', not libvostrel.so.1"
if grep '(NEEDED)' "$work/dynamic" | grep -e libstdc++ -e libgcc_s >&2; then
	fail "the library needs the C++ runtime or libgcc_s"
fi

# __cxa_finalize and __cxa_atexit are the C library's (versioned GLIBC_*).
nm -D --undefined-only "$lib" | awk '{ print $2 }' | grep -v '@GLIBC_' >"$work/undefined" || true
if grep -e '^_Z' -e '^__cxa_' -e '^__gxx_personality' -e '^_Unwind_' "$work/undefined" >&2; then
	fail "C++ runtime symbols are left undefined (above)"
fi

# Its data is zero-filled or constant from the start: no constructor runs
# when it is loaded, so that its pages stay shared until a request writes.
if nm "$lib" | grep '_GLOBAL__sub_I' >&2; then
	fail "the library constructs data when it is loaded (above)"
fi

say "exported: $(tr '\n' ' ' <"$work/actual")"
say "private, under VOSTREL_PRIVATE_1: $(wc -l <"$work/private-actual") names"
say "needed: $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/dynamic" | tr '\n' ' ')"
# --- The private object of the command and the modules, when given: its own
# SONAME, libvostrel.so.1 linked (not a copy of it), and exactly what they
# use, every name under its version VOSTREL_TOOLS_0.
tools=${2:-}
[ -n "$tools" ] || { say "abi test: passed"; exit 0; }
[ -f "$tools" ] || fail "no private object at $tools"
readelf -d "$tools" >"$work/tools-dynamic"
soname=$(sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p' "$work/tools-dynamic")
[ "$soname" = libvostrel-tools.so.0 ] || fail "the private object's SONAME is '$soname'"
if grep '(NEEDED)' "$work/tools-dynamic" | grep -e libstdc++ -e libgcc_s >&2; then
	fail "the private object needs the C++ runtime or libgcc_s"
fi
grep -q '(NEEDED).*\[libvostrel\.so\.1\]' "$work/tools-dynamic" ||
	fail "the private object does not link libvostrel.so.1"
nm -D --defined-only "$tools" | awk '$2 != "A" { print $3 }' >"$work/tools-raw"
if grep -v '@@VOSTREL_TOOLS_0$' "$work/tools-raw" >&2; then
	fail "the private object exports names outside its version VOSTREL_TOOLS_0 (above)"
fi
# Short C names (VOSTREL_TOOLS_NAME in src/tools_api.h), as the library's
# private ones: each stands in this object's symbol tables and in those of
# every object that calls it.
sort >"$work/tools-expected" <<'EOF'
vostrel_t_ask_board
vostrel_t_copy_texts
vostrel_t_describe_failure
vostrel_t_find_profile
vostrel_t_fresh_give_back
vostrel_t_fresh_release
vostrel_t_get_judged
vostrel_t_kept_findings_release
vostrel_t_level_name
vostrel_t_lint
vostrel_t_load_view
vostrel_t_nearest_of
vostrel_t_plain_name
vostrel_t_profiles_name
vostrel_t_put_escaped
vostrel_t_rule_text
vostrel_t_rules
vostrel_t_sink_printf
vostrel_t_sink_put
vostrel_t_sink_puts
vostrel_t_type_phrase
vostrel_t_verdict_reason
vostrel_t_view_find_modem
vostrel_t_view_modem_count
vostrel_t_walk_blob
vostrel_t_walk_view
vostrel_t_walk_view_modem
EOF
sed 's/@@VOSTREL_TOOLS_0$//' "$work/tools-raw" | c++filt | sort >"$work/tools-actual"
if ! diff -u "$work/tools-expected" "$work/tools-actual" >&2; then
	fail "the private object's exports differ from what the command and the modules use (- missing, + extra)"
fi
say "private object: $(wc -l <"$work/tools-actual") names under VOSTREL_TOOLS_0, needs: $(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$work/tools-dynamic" | tr '\n' ' ')"
say "abi test: passed"
