// SPDX-License-Identifier: ISC
// Allocation counters: the benchmark is linked with --wrap for malloc,
// realloc, calloc, strdup and free, so every call to them from a static
// object (the library's archive included) lands here first. The bytes held
// are counted as malloc_usable_size gives them.

#include "bench.h"

#include <cstring>

#include <malloc.h>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
void *__real_calloc(std::size_t n, std::size_t size);
char *__real_strdup(const char *text);
void __real_free(void *ptr);

void *__wrap_malloc(std::size_t size);
void *__wrap_realloc(void *ptr, std::size_t size);
void *__wrap_calloc(std::size_t n, std::size_t size);
char *__wrap_strdup(const char *text);
void __wrap_free(void *ptr);
}

namespace {
bool counting = false;
bench::alloc_counts counts;
long long held = 0;

void hold(void *ptr)
{
	if (counting && ptr) {
		held += static_cast<long long>(malloc_usable_size(ptr));
		if (held > counts.peak_held)
			counts.peak_held = held;
	}
}

void release(void *ptr)
{
	if (counting && ptr)
		held -= static_cast<long long>(malloc_usable_size(ptr));
}
} // namespace

void *__wrap_malloc(std::size_t size)
{
	if (counting) {
		counts.malloc_calls++;
		counts.bytes += size;
	}
	void *p = __real_malloc(size);
	hold(p);
	return p;
}

void *__wrap_realloc(void *ptr, std::size_t size)
{
	if (counting) {
		counts.realloc_calls++;
		counts.bytes += size;
	}
	release(ptr);
	void *p = __real_realloc(ptr, size);
	hold(p ? p : ptr);
	return p;
}

void *__wrap_calloc(std::size_t n, std::size_t size)
{
	if (counting) {
		counts.calloc_calls++;
		counts.bytes += n * size;
	}
	void *p = __real_calloc(n, size);
	hold(p);
	return p;
}

char *__wrap_strdup(const char *text)
{
	if (counting) {
		counts.strdup_calls++;
		counts.bytes += std::strlen(text) + 1;
	}
	char *p = __real_strdup(text);
	hold(p);
	return p;
}

void __wrap_free(void *ptr)
{
	release(ptr);
	__real_free(ptr);
}

namespace bench {

void start_counting()
{
	counts = alloc_counts{};
	held = 0;
	counting = true;
}

alloc_counts stop_counting()
{
	counting = false;
	return counts;
}

} // namespace bench
