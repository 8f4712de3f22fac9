// SPDX-License-Identifier: ISC
// Soak: 100 000 build and release cycles of a realistic board must not make
// the process's resident memory grow. A leak of even one string per cycle
// would add megabytes.
//
// VOSTREL_SOAK_CYCLES overrides the number of cycles (the valgrind run uses
// a few hundred: the leak check there is exact). Under AddressSanitizer freed
// memory sits in quarantine and resident memory grows by design, so only the
// cycles run there and LeakSanitizer does the check; valgrind's allocator
// holds freed blocks back too.

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VOSTREL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOSTREL_TEST_ASAN 1
#endif
#endif

namespace {

// Resident memory of this process in bytes, from /proc/self/statm.
long resident_bytes()
{
	std::ifstream statm("/proc/self/statm");
	long size = 0, resident = 0;
	statm >> size >> resident;
	EXPECT_TRUE(statm) << "cannot read /proc/self/statm";
	return resident * sysconf(_SC_PAGESIZE);
}

long cycles()
{
	const char *env = std::getenv("VOSTREL_SOAK_CYCLES");
	return env ? std::atol(env) : 100000;
}

// Log lines are dropped: the fixture keeps every captured line, which would
// grow by itself on a board that logs on every build.
class Soak : public test::BoardFiles {
protected:
	void SetUp() override
	{
		BoardFiles::SetUp();
		vostrel::log_sink = [](int, const char *) {};
	}
};

TEST_F(Soak, BuildAndReleaseCyclesKeepResidentMemoryFlat)
{
	std::ifstream in(VOSTREL_TEST_REALISTIC_BOARD, std::ios::binary);
	ASSERT_TRUE(in.good()) << VOSTREL_TEST_REALISTIC_BOARD;
	write_primary(std::string(std::istreambuf_iterator<char>(in), {}));

	// One cycle: a build, a request served from the cache, the release;
	// every tenth also a raw view of one section.
	long n = 0;
	auto cycle = [&n] {
		vostrel_board board;
		ASSERT_EQ(vostrel_get_struct(&board), 0);
		ASSERT_EQ(vostrel_get_struct(&board), 0);
		ASSERT_GT(board.network_count, 0);
		vostrel_free();
		if (n++ % 10 == 0) {
			blob_attr *out = nullptr;
			ASSERT_EQ(vostrel_get("modems", &out), 0);
			std::free(out);
		}
	};

	const long total = cycles();
	// Warm up first: the allocator's arenas and the file cache settle.
	const long warm_up = total / 100 + 1;
	for (long i = 0; i < warm_up; i++)
		ASSERT_NO_FATAL_FAILURE(cycle());
	const long before = resident_bytes();
	for (long i = warm_up; i < total; i++)
		ASSERT_NO_FATAL_FAILURE(cycle());
	const long after = resident_bytes();

	std::cout << "[ SOAK     ] " << total << " cycles, resident "
		  << before / 1024 << " KiB -> " << after / 1024 << " KiB\n";
#ifdef VOSTREL_TEST_ASAN
	const bool held_back = true;
#else
	const bool held_back = RUNNING_ON_VALGRIND;
#endif
	if (held_back) {
		std::cout << "[ SOAK     ] freed memory is held back here: "
			     "resident memory not compared\n";
		return;
	}
	// Room for the allocator's own bookkeeping, far below one lost block
	// per cycle.
	EXPECT_LE(after - before, 256 * 1024);
}

} // namespace
