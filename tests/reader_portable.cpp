// SPDX-License-Identifier: ISC
// The library's reader once more, with the string scan of targets without
// SSE2 and under another name (vostrel::read_json_text_portable): the
// identity table and the differential fuzz target read every text with both,
// so that the portable scan is checked on every machine, not only on the
// routers that run it.
#define VOSTREL_READER_PORTABLE 1
#define read_json_text read_json_text_portable
#include "reader.cpp"
