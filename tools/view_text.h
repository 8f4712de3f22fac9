// SPDX-License-Identifier: ISC
// The document view as aligned text for reading (`vostrel show`).
#pragma once

#include <cstdio>

#include "walk.h"

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

// Gathers what the view walker emits, then prints it.
class text_tree {
public:
	text_tree();
	~text_tree();
	text_tree(const text_tree &) = delete;
	text_tree &operator=(const text_tree &) = delete;

	// What the walker is given: valid while the tree lives.
	vostrel::record_emitter emitter();
	// The gathered object as "label value" lines, headed entries and
	// tables; false when it could not be gathered (out of memory).
	bool print(FILE *f);
	// The gathered object's members named name, each on a line as a
	// script wants it: a text or a number bare, a boolean as true or
	// false, an object or an array as compact JSON (as the JSON writer
	// writes it), a null not at all. 1 when the last of them was printed,
	// 0 when there is none or it is null, -1 when the object could not be
	// gathered.
	int print_member(FILE *f, const char *name);

private:
	const void *gathered() const; // the tree, or NULL when it failed
	void *state_;
};

// A walk of the view (walk_view, walk_view_modem) over what arg points at.
using view_walk = void (*)(const void *arg, const vostrel::record_emitter &to);

// What walk emits, printed on out: one JSON document (json), or the aligned
// text of text_tree. False when the text could not be gathered.
bool print_view(view_walk walk, const void *arg, bool json);

#pragma GCC visibility pop

} // namespace tool
