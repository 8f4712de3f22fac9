// The serial vocabulary, its defaults and the serial section.
#include "internal.h"

namespace vostrel {
void serial_set_defaults(vostrel_serial *, bool) {}
} // namespace vostrel

int vostrel_parse_serial(vostrel_serial *, int, struct blob_attr *, const vostrel_hwinfo *) { return 0; }
