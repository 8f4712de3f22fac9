// Modems, their roles, the modem lookups and role names.
#include "internal.h"

namespace vostrel {
void parse_modems(vostrel_board *board, const blob_attr *) { board->modem_count = 0; }
} // namespace vostrel

int vostrel_get_default_modem(vostrel_modem *) { return 1; }
int vostrel_get_modem_by_id(const char *, vostrel_modem *) { return 1; }
int vostrel_get_modem_by_num(int, vostrel_modem *) { return 1; }
const char *vostrel_modem_type_itoa(int) { return "unknown"; }
