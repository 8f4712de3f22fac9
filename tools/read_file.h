// Reading a whole file into memory: the one routine the tools use for it.
#pragma once

#include <cstddef>

namespace tool {

// The bytes of the regular file at path, NUL-terminated, in storage the
// caller frees; *len their number. NULL (with *len 0) when it cannot be
// opened, is no regular file, is larger than limit bytes, cannot be read,
// or memory runs out. It does not wait on a FIFO or a device.
char *read_file(const char *path, std::size_t limit, std::size_t *len);

} // namespace tool
