// SPDX-License-Identifier: ISC
// The reader with the portable string scan (tests/reader_portable.cpp), and
// with that scan on 4-byte words (tests/reader_word32.cpp).
#pragma once

#include <cstddef>

#include "internal.h"

namespace vostrel {
read_result read_json_text_portable(blob_buf *buf, const char *text, std::size_t len);
read_result read_json_text_word32(blob_buf *buf, const char *text, std::size_t len);
}

