// SPDX-License-Identifier: ISC
// The library's reader once more, with the portable string scan on 4-byte
// words, as a 32-bit target without SSE2 builds it, and under another name
// (vostrel::read_json_text_word32): the identity table reads every text
// with it too, so that the scan of the routers' word size is checked on
// every machine.
#define VOSTREL_READER_PORTABLE 1
#define VOSTREL_READER_WORD32 1
#define read_json_text read_json_text_word32
#include "reader.cpp"
