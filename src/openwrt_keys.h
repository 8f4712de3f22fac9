// SPDX-License-Identifier: ISC
// The sections and keys of the board description as stock OpenWrt writes it
// (its generator's ucidef_* functions, through jshn), for what reads the
// document by OpenWrt's rules. Every section is optional. The sections are
// the document view's own tables (view_tables.h), whose rows say what
// OpenWrt's readers take: the sections only OpenWrt writes, the bridge and
// the switches, and openwrt::model, openwrt::network_entry and openwrt::top,
// whose keys the view takes otherwise (it shows the record's model and
// networks). Here is how the checker finds a key in them.
#pragma once

#include <cstddef>
#include <cstring>

#include "view_tables.h"

namespace vostrel::openwrt {

using section = view_section;
using key = view_row;

// The key of a section by name, or NULL.
inline const key *find_key(const section &s, const char *name)
{
	for (std::size_t i = 0; i < s.count; i++)
		if (s.row(i).key() && std::strcmp(s.row(i).key(), name) == 0)
			return &s.row(i);
	return nullptr;
}

} // namespace vostrel::openwrt
