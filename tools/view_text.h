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

private:
	void *state_;
};

#pragma GCC visibility pop

} // namespace tool
