// SPDX-License-Identifier: ISC
// Marks the internals that the command and the language bindings reach from
// outside the private shared object libvostrel-tools.so.0, which holds them:
// its version script exports these names. libvostrel.so.1's version script
// keeps them local like every other internal.
#pragma once

#define VOSTREL_TOOLS_API __attribute__((visibility("default")))
