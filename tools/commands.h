// SPDX-License-Identifier: ISC
// The commands of `vostrel`, and the record text that show and modem share.
#pragma once

#include <cstdio>

#include "args.h"
#include "vostrel.h"

namespace tool {

// Record output, shared by show and modem. index -1 leaves the modem unnumbered.
void text_modem(FILE *f, int indent, int index, const vostrel_modem &m);

// The commands.
extern const command show_command;
extern const command raw_command;
extern const command feature_command;
extern const command modem_command;
extern const command check_command;
extern const command get_command;

} // namespace tool
