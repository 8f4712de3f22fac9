// SPDX-License-Identifier: ISC
// The board description as a long-lived process (a language binding inside
// rpcd, a Lua program) serves it: one version of the file per call, never
// stale, never noisy.
//
// Every call of a binding takes one snapshot (fresh_take) and answers from
// it alone: the record, the document and the members of one reply all come
// from one read of one version of the file. Taking a snapshot checks the
// board files' identity (device, inode, size, modification and change
// times, mode, as stat(2) gives them, or why stat failed; for the fallback
// also the path's own inode and change time, as lstat(2) gives them, since
// the loader's trust in a link depends on its owner) against the identity
// the cached snapshot was read from. While the primary file serves, only it
// is checked, with one stat(2); the fallback is not looked at.
//
// When a file changed, both are read again as the document view reads them
// (load_view): OpenWrt renames a new /etc/board.json over the old one, or
// rewrites it in place (json_dump -o). A read that overlapped a write (the
// descriptor's size or times differ before and after the read, or the text
// does not parse) is read again, a few times, and then reported as an
// error. A cache filled within the same second as the file's last change is
// not trusted on identity alone (file systems with whole-second times): the
// next call reads again and compares the content, until the file is older
// than the second of the read.
//
// A board description that could not be read stays unread while the files
// keep their identity: it is not read again and logs nothing again (one
// "vostrel_get error" line per change, as the library logs a failed build).
// Not thread-safe, like the library's cache.
#pragma once

#include <cstddef>

#include "tools_api.h"
#include "vostrel.h"

namespace vostrel {

struct board_view;
struct board_paths;

// Statuses, as the library's: 0 found, 1 no such member or modem, 2 out of
// memory, 3 no board description.
constexpr int fresh_found = 0;
constexpr int fresh_missing = 1;
constexpr int fresh_no_memory = 2;
constexpr int fresh_no_board = 3;

// What one call answers from: the document view of one read of the files
// (load_view: the document, each file's verdict). doc is the document the
// view shows: the first board file that passes the library's rule, else the
// first that is a JSON object with "model" (status 0 with either);
// record_status is 0 when doc passes the library's rule, else 2 or 3, as
// vostrel_get_struct would give on these files; view and doc are NULL
// unless status is 0. Pointers stay valid until the next fresh_take() or
// fresh_release().
struct fresh_view {
	int status;
	const board_view *view;
	const blob_attr *doc;
	int record_status;
};

// Checks the files once and gives the snapshot of this call.
VOSTREL_TOOLS_API fresh_view fresh_take();

// The files the next snapshots read: file alone, as `vostrel --file FILE`
// reads it (no fallback, the primary's rules), or board_files with file
// NULL. A binding calls it before every snapshot with the choice of the
// interpreter it serves (file(PATH)). False, and nothing changed, for a
// file name longer than fresh_path_max bytes. The choice is this layer's
// own: the library's paths are not touched, so that a program that calls
// libvostrel.so.1 itself and loads a module keeps reading its own files.
// Until a binding chooses, the snapshots read the library's paths.
//
// quiet: no syslog line from this layer when the files fail (a module
// whose caller hears why through error() instead). Given with every
// choice, so that loading a module writes nothing of this layer's state.
// The library's own log line is the program's and stays as it is.
constexpr std::size_t fresh_path_max = 4095;
VOSTREL_TOOLS_API bool fresh_use(const char *file, const board_paths &board_files,
				 bool quiet = false);
// The files the next snapshot reads.
VOSTREL_TOOLS_API const board_paths &fresh_files();

// The record built from the snapshot's document (g_board_cache); NULL with
// *status 2 or 3 when the document does not pass the library's rule. It
// fills and frees the library's own cache, so it is only for callers that
// own the whole process (the tests link it with the library's objects):
// libvostrel-tools.so.0 exports neither it nor the record calls below, and
// the modules answer from the document, never touching the cache of a
// program beside them.
VOSTREL_TOOLS_API const vostrel_board *fresh_record(const fresh_view &view, int *status);

// The first top-level member of the snapshot's document named name; NULL
// with *status 1 (no such member, or name NULL), 2 or 3.
VOSTREL_TOOLS_API const blob_attr *fresh_member(const fresh_view &view, const char *name, int *status);

// The feature query on the snapshot's document, by the rule of
// vostrel_get_hwinfo (its "hwinfo" has a boolean member name that is true),
// as `vostrel feature` answers it: 0 true, 1 false or not there (also on a
// board without "hwinfo"), 2 or 3 no document (3 also for a NULL name).
VOSTREL_TOOLS_API int fresh_feature(const fresh_view &view, const char *name);

// The modem lookups on the snapshot's record, into *m: 0 found, 1 none, 2
// or 3.
VOSTREL_TOOLS_API int fresh_default_modem(const fresh_view &view, vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_id(const fresh_view &view, const char *id, vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_num(const fresh_view &view, int num, vostrel_modem *m);

// Why the last snapshot or record had no board description, one line ("no
// board description: /etc/board.json: ...; /tmp/board.json: ..."), each
// file's reason in the words `vostrel check` uses (describe_failure); the
// text stays until the next failure replaces it.
VOSTREL_TOOLS_API const char *fresh_why();

// Single calls, each on a snapshot of its own (for callers that ask one
// thing at a time).
VOSTREL_TOOLS_API const vostrel_board *fresh_board(int *status);
VOSTREL_TOOLS_API const blob_attr *fresh_document(int *status);
VOSTREL_TOOLS_API const blob_attr *fresh_section(const char *name, int *status);
VOSTREL_TOOLS_API int fresh_feature(const char *name);
VOSTREL_TOOLS_API int fresh_default_modem(vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_id(const char *id, vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_num(int num, vostrel_modem *m);

// Hands the heap's free memory back to the system, after a call that may
// have used much of it for a while (the linter reads and parses both files
// whole): a long-lived process keeps no heap grown for one large answer.
// Snapshots do the same after large reads by themselves.
VOSTREL_TOOLS_API void fresh_give_back() VOSTREL_TOOLS_NAME(fresh_give_back);

// Releases the snapshot and the record and forgets the files' identity
// and the binding's choice of files.
VOSTREL_TOOLS_API void fresh_release() VOSTREL_TOOLS_NAME(fresh_release);

} // namespace vostrel
