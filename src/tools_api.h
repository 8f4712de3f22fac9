// SPDX-License-Identifier: ISC
// Which internals leave the object that holds them.
//
// VOSTREL_TOOLS_API marks what the command and the language bindings reach
// in the private shared object libvostrel-tools.so.0 (the walker, the
// freshness layer, the linter): its version script (tools/vostrel-tools.map)
// exports these names under VOSTREL_TOOLS_0.
//
// VOSTREL_PRIVATE_API marks the library's own internals that
// libvostrel-tools.so.0, the command and the bindings use: libvostrel.so.1
// exports them under its private version VOSTREL_PRIVATE_1
// (src/vostrel.map), beside the public names of include/vostrel.h, so that
// the library's code and state exist once in a process. Every other name
// is compiled hidden and stays inside its object.
#pragma once

#define VOSTREL_TOOLS_API __attribute__((visibility("default")))
#define VOSTREL_PRIVATE_API __attribute__((visibility("default")))

// VOSTREL_PRIVATE_NAME(name), after the declaration of such an internal of
// the library, gives it the symbol vostrel_p_NAME in place of its C++ name,
// whose namespace and argument types would stand, at twice the length or
// more, in the library's dynamic symbols and in those of every object that
// calls it.
#define VOSTREL_PRIVATE_NAME(name) __asm__("vostrel_p_" #name)

// VOSTREL_TOOLS_NAME(name) does the same for what libvostrel-tools.so.0
// exports (tools/vostrel-tools.map): the symbol vostrel_t_NAME, which
// stands once in that object's dynamic symbols and once in those of each
// object that calls it. NAME is unique across overloads and classes
// (sink_put for tool::sink::put).
#define VOSTREL_TOOLS_NAME(name) __asm__("vostrel_t_" #name)
