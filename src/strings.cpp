// SPDX-License-Identifier: ISC
// The string rule of the record and the log line: what the section steps,
// the loader and the cache share, calling nothing else of the library.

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
