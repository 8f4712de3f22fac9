// Allocation counters: the benchmark is linked with --wrap for malloc,
// realloc, calloc and strdup, so every call to them from a static object
// (the library's archive included) lands here first.

#include "bench.h"

#include <cstring>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
void *__real_calloc(std::size_t n, std::size_t size);
char *__real_strdup(const char *text);

void *__wrap_malloc(std::size_t size);
void *__wrap_realloc(void *ptr, std::size_t size);
void *__wrap_calloc(std::size_t n, std::size_t size);
char *__wrap_strdup(const char *text);
}

namespace {
bool counting = false;
bench::alloc_counts counts;
} // namespace

void *__wrap_malloc(std::size_t size)
{
	if (counting) {
		counts.malloc_calls++;
		counts.bytes += size;
	}
	return __real_malloc(size);
}

void *__wrap_realloc(void *ptr, std::size_t size)
{
	if (counting) {
		counts.realloc_calls++;
		counts.bytes += size;
	}
	return __real_realloc(ptr, size);
}

void *__wrap_calloc(std::size_t n, std::size_t size)
{
	if (counting) {
		counts.calloc_calls++;
		counts.bytes += n * size;
	}
	return __real_calloc(n, size);
}

char *__wrap_strdup(const char *text)
{
	if (counting) {
		counts.strdup_calls++;
		counts.bytes += std::strlen(text) + 1;
	}
	return __real_strdup(text);
}

namespace bench {

void start_counting()
{
	counts = alloc_counts{};
	counting = true;
}

alloc_counts stop_counting()
{
	counting = false;
	return counts;
}

} // namespace bench
