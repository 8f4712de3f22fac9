// SPDX-License-Identifier: ISC
// The board files as the commands read them: one file as the library would,
// why one is refused, and the record.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "internal.h"
#include "vostrel.h"

namespace tool {

enum class file_state { ok, incomplete, unreadable };

// One file read as the library reads its primary file (fallback false) or
// its fallback file: the same checks, parse and conversion, through
// vostrel_get. doc receives the blob (NULL when none), which the caller
// frees; reason a plain explanation when the state is not ok. report, when
// not NULL, receives what that same read found, its text with it
// (read_view_file); the caller frees report->text.
file_state read_board_file(const char *path, bool fallback, blob_attr **doc,
			   char *reason, std::size_t reason_size,
			   vostrel::read_report *report = nullptr);

// The JSON type of a blobmsg type, as a phrase: "an object", "a string", ...
using vostrel::type_phrase;

// Why a file that the library does not accept is refused, with the position
// json-c stopped at for a syntax error (line 0 when there is none).
struct refusal {
	enum kind { file, syntax, empty, not_object, too_large, long_key, memory } kind;
	unsigned long line, column;
	unsigned long long blob_bytes; // too_large: what the blob would take
	std::size_t key_length;        // long_key: the longest key's length
	const char *detail;            // syntax: what json-c says is wrong
	char key_path[256];            // long_key: its JSON path, shortened
	char reason[512];              // file, memory and not_object: why, in words
};

// Says why a file's text, len bytes followed by a zero byte, is refused, as
// the library's parse reads it (vostrel::explain_json); false when it is in
// fact accepted (a JSON object that fits a blob). The verdict of
// read_board_file's last read serves when it explained this same text.
// Without text (NULL), the file at path is read for it in pieces: for a
// file that the library's read did not hold in memory (past the size it
// reads whole, read_report::huge).
bool explain_refusal(const char *path, bool fallback, const char *text, std::size_t len, refusal &r);

// The command's own, below: not exported from it.
#pragma GCC visibility push(hidden)

// Of the sound members of a table or an array (those the view shows): the
// first named name, or without a name the one at index. NULL when there is
// none.
const blob_attr *sound_member(const blob_attr *container, const char *name, std::size_t index);

// Prints why no board description could be had ("vostrel: ..." on err) and
// returns EXIT_UNAVAILABLE: the read ran out of memory (status 2), or from
// the verdicts of a read that found no document.
int board_out_of_memory();
int board_unavailable(const vostrel::board_view &v);

// The document view of the board files (load_view), owned.
struct view_document {
	vostrel::board_view v{};
	view_document() = default;
	~view_document() { std::free(v.doc); }
	view_document(const view_document &) = delete;
	view_document &operator=(const view_document &) = delete;
	// Reads the files; without a document, prints why (board_unavailable)
	// and returns false.
	bool load();
};

#pragma GCC visibility pop

} // namespace tool
