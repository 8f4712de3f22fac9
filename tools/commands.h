// SPDX-License-Identifier: ISC
// The commands of `vostrel`.
#pragma once

#include <cstdio>

#include "args.h"
#include "vostrel.h"

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

// The commands.
extern const command show_command;
extern const command raw_command;
extern const command feature_command;
extern const command modem_command;
extern const command check_command;
extern const command get_command;

#pragma GCC visibility pop

} // namespace tool
