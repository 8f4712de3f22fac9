// SPDX-License-Identifier: ISC
// vostrel_get, vostrel_get_struct and vostrel_free as the command reaches
// them in the private object libvostrel-tools.so.0 (tools_entry.cpp).
#pragma once

#include "tools_api.h"
#include "vostrel.h"

namespace vostrel {

VOSTREL_TOOLS_API int tools_get(const char *key, blob_attr **out);
VOSTREL_TOOLS_API int tools_get_struct(vostrel_board *board);
VOSTREL_TOOLS_API void tools_free();

} // namespace vostrel
