// SPDX-License-Identifier: ISC
// The `vostrel` command: its headers by concern, for the source files that
// use most of them. Plain stdio and fixed buffers only, like the library:
// the command needs no C++ runtime. None of these includes the library's
// internals: a file that uses them includes internal.h itself.
#pragma once

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "json_out.h"
#include "output.h"
