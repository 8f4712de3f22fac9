// SPDX-License-Identifier: ISC
// The modems' roles, set once their list is filled. The record's list of
// modems names this step (tables.cpp), and the field code that fills every
// list reads that list: so the step stands in a file of its own, which
// calls nothing of the library's, and the files keep no circle.

#include <cstdint>

#include "internal.h"

namespace vostrel {

void set_modem_roles(void *first, int32_t count)
{
	auto *modems = static_cast<vostrel_modem *>(first);
	for (int32_t i = 0; i < count; i++)
		modems[i].modem_type = modem_role(modems[i], count);
}

} // namespace vostrel
