// SPDX-License-Identifier: ISC
// The questions every language binding answers (board, raw, feature, modem,
// check), asked and answered in one call: the files the interpreter chose,
// one snapshot of them (fresh.h), the walk or the linter's run, and the
// value handed to the binding's emitter. A binding reads its arguments,
// asks, and turns the outcome into a value or its own words for the
// failure; one entry point keeps each module's import table short.
#pragma once

#include "fresh.h"
#include "lint/kept.h"
#include "walk.h"

namespace vostrel {

enum class ask : unsigned char { board, raw, feature, modem, check };

struct question {
	ask what;
	// The file the interpreter chose (file(PATH)), or NULL: board_files
	// (NULL: the library's own two, default_paths).
	const char *file = nullptr;
	const board_paths *board_files = nullptr;
	// No syslog line when the files fail: the caller hears why itself.
	bool quiet = false;
	// raw: the top-level member (NULL: the whole document); feature: the
	// flag; modem: the id (NULL: by num, or the default modem).
	const char *name = nullptr;
	bool by_num = false; // modem: by its "num"
	int num = 0;
	// check: the profile, and where the findings go (the caller owns and
	// releases them, also when the emitter leaves by a long jump).
	tool::profile profile = tool::profile::library;
	tool::kept_findings *kept = nullptr;
};

// How a call ended. Only with given did anything reach the emitter.
enum class answer : unsigned char {
	given,     // the value (feature: a boolean; check: the linter's reply)
	no_board,  // no board description: why says why
	no_member, // raw: the document has no top-level member name
	no_modem,  // modem: none matches
	no_memory, // check: no room for the findings, or one was lost
};

struct reply {
	answer outcome;
	// With no_board, why there is none, in one line (fresh_why()); else
	// NULL.
	const char *why;
};

// Answers q through out. check runs the linter on the chosen files, or on
// file alone when one was chosen, as `vostrel check` does.
VOSTREL_TOOLS_API reply ask_board(const question &q, const record_emitter &out)
	VOSTREL_TOOLS_NAME(ask_board);

} // namespace vostrel
