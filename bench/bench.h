// SPDX-License-Identifier: ISC
// What the benchmark's files share: the largest board and the allocation
// counters.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The linter on one-line and many-line files (check_bench.cpp).
void register_check();

// A board description with every list of the record at its capacity.
std::string largest_board_json();

// doc with extra boolean members put first in its "hwinfo".
std::string wide_hwinfo_json(const std::string &doc, int extra);

// doc with keys members of key_len bytes, which differ only in their last
// 8 bytes, put first in its "hwinfo".
std::string shared_prefix_json(const std::string &doc, int keys, int key_len);

// doc with an array of strings put first, whose blob takes just more than
// blob_limit bytes: a document the loader refuses.
std::string past_limit_json(const std::string &doc, std::size_t blob_limit);

// A board of about size bytes of text (at least about 1 KB) laid out as a
// real one: its model, bridge and a few features, and as many networks
// of three ports as the size takes.
std::string realistic_json(std::size_t size);

// Heap allocations made through malloc, realloc, calloc and strdup by the
// objects linked into the benchmark (the library's static archive among
// them; json-c and the C++ runtime are shared libraries and not counted),
// while counting is on. Single-threaded use only.
struct alloc_counts {
	std::size_t malloc_calls = 0;
	std::size_t realloc_calls = 0;
	std::size_t calloc_calls = 0;
	std::size_t strdup_calls = 0;
	std::size_t bytes = 0; // requested; a realloc counts its new size
	// The most bytes held at once (usable sizes) by what was allocated
	// while counting.
	long long peak_held = 0;
	std::size_t calls() const
	{
		return malloc_calls + realloc_calls + calloc_calls + strdup_calls;
	}
};

void start_counting();
alloc_counts stop_counting();

} // namespace bench
