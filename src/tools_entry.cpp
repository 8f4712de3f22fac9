// SPDX-License-Identifier: ISC
// The library's public calls as the private object libvostrel-tools.so.0
// answers them, for the command: under names of their own, so that the
// object need not export the library's public names (a process that also
// loads libvostrel.so.1 would then find two definitions of them). In the
// private object and the static archive, never in libvostrel.so.1.

#include "internal.h"
#include "tools_entry.h"

namespace vostrel {

int tools_get(const char *key, blob_attr **out)
{
	return vostrel_get(key, out);
}

int tools_get_struct(vostrel_board *board)
{
	return vostrel_get_struct(board);
}

void tools_free()
{
	vostrel_free();
}

} // namespace vostrel
