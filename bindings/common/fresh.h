// SPDX-License-Identifier: ISC
// The board description as a long-lived process (a language binding inside
// rpcd, a Lua program) serves it: never stale, never noisy.
//
// Before it answers, every call compares the identity of both board files
// (device, inode, size, modification and change times, as stat(2) gives them,
// or why stat failed, and the path's own inode and change time, as lstat(2)
// gives them) with the identity the cached answer was built from.
// When either changed, the cache is released and built again from the files
// as they are now: OpenWrt replaces /etc/board.json by renaming a new file
// over it while the system runs. A board description that could not be read
// stays unread while both files keep their identity: it is not read again and
// logs nothing again (the library logs one line per failed build).
//
// The answers are the library's own: the record is g_board_cache, the raw
// view what vostrel_get gives, from each file's document read once. They are
// kept until the files change or fresh_release(); pointers returned stay
// valid until the next fresh_* call. Not thread-safe, like the library's
// cache.
#pragma once

#include <cstddef>

#include "tools_api.h"
#include "vostrel.h"

namespace vostrel {

// Statuses, as the library's: 0 found, 1 no such member or modem, 2 out of
// memory, 3 no board description.
constexpr int fresh_found = 0;
constexpr int fresh_missing = 1;
constexpr int fresh_no_memory = 2;
constexpr int fresh_no_board = 3;

// The record; NULL with *status 2 or 3 when there is none.
VOSTREL_TOOLS_API const vostrel_board *fresh_board(int *status);

// The whole document, an unnamed table as vostrel_get(NULL) gives it; NULL
// with *status 2 or 3.
VOSTREL_TOOLS_API const blob_attr *fresh_document(int *status);

// The first top-level member named name, as vostrel_get(name) finds it: in
// the primary file, else in the fallback, also in a file that is no whole
// board description (a named attribute); NULL with *status 1 (no such
// member in a board that has a whole document), 2 or 3.
VOSTREL_TOOLS_API const blob_attr *fresh_section(const char *name, int *status);

// The feature query on the fresh record: 0 true, 1 false or not there, 2 or 3
// no record (3 also for a NULL name).
VOSTREL_TOOLS_API int fresh_feature(const char *name);

// The modem lookups on the fresh record, into *m: 0 found, 1 none, 2 or 3.
VOSTREL_TOOLS_API int fresh_default_modem(vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_id(const char *id, vostrel_modem *m);
VOSTREL_TOOLS_API int fresh_modem_by_num(int num, vostrel_modem *m);

// Why the last answer with status 2 or 3 had no board description, one line
// ("no board description: /etc/board.json: ...; /tmp/board.json: ..."); the
// text stays until the next failure replaces it.
VOSTREL_TOOLS_API const char *fresh_why();

// Releases the record and the document and forgets the files' identity.
VOSTREL_TOOLS_API void fresh_release();

} // namespace vostrel
