// SPDX-License-Identifier: ISC
// The string rule of the record, the number of a text and the log line:
// what the section steps, the loader and the cache share, calling nothing
// else of the library.

#include <cstring>

#include <syslog.h>

#include "internal.h"

namespace vostrel {

namespace {

const char shared_empty[1] = "";

void default_log(int priority, const char *text)
{
	syslog(priority, "%s", text);
}

} // namespace

log_fn log_sink = default_log;

void log_error(const char *text)
{
	log_sink(LOG_ERR, text);
}

char *empty_string()
{
	return const_cast<char *>(shared_empty);
}

char *copy_text(const char *text)
{
	if (!text || text[0] == '\0')
		return empty_string();
	return strdup(text);
}

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int32_t text_to_int(const char *text)
{
	const char *p = text;
	while (is_blank(*p))
		p++;
	const bool negative = *p == '-';
	if (*p == '+' || *p == '-')
		p++;
	const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
	int64_t value = 0;
	for (; *p >= '0' && *p <= '9'; p++) {
		value = value * 10 + (*p - '0');
		if (value >= limit) {
			value = limit;
			break;
		}
	}
	return static_cast<int32_t>(negative ? -value : value);
}

} // namespace vostrel

using namespace vostrel;

int is_string_defined(const char *str)
{
	return string_defined(str);
}

void free_string(char **str)
{
	release_string(str);
}
