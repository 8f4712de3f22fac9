#include "read_file.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tool {

char *read_file(const char *path, std::size_t limit, std::size_t *len)
{
	*len = 0;
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
		return nullptr;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
	    static_cast<unsigned long long>(st.st_size) > limit) {
		close(fd);
		return nullptr;
	}
	const std::size_t size = static_cast<std::size_t>(st.st_size);
	char *text = static_cast<char *>(std::malloc(size + 1));
	std::size_t got = 0;
	while (text && got < size) {
		const ssize_t n = read(fd, text + got, size - got);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			// No text rather than the part before the error, which would
			// be checked as a file cut short.
			std::free(text);
			text = nullptr;
		}
		if (n <= 0)
			break;
		got += static_cast<std::size_t>(n);
	}
	close(fd);
	if (!text)
		return nullptr;
	text[got] = '\0';
	*len = got;
	return text;
}

} // namespace tool
