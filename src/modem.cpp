// Modems, their roles, the modem lookups and role names.

#include <cstdint>
#include <cstring>

#include "fields.h"

namespace vostrel {

namespace {

bool is_blank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
	       c == '\r';
}

// A text read as atoi reads it: leading white space, one optional sign, then
// decimal digits up to the first other character; 0 without digits. Digits
// beyond the signed 32-bit range saturate at INT32_MIN or INT32_MAX, where
// atoi itself would be undefined.
int32_t text_to_int(const char *text)
{
	const char *p = text;
	while (is_blank(*p))
		p++;
	const bool negative = *p == '-';
	if (*p == '+' || *p == '-')
		p++;
	const int64_t limit = negative ? -int64_t{INT32_MIN} : INT32_MAX;
	int64_t value = 0;
	for (; *p >= '0' && *p <= '9'; p++) {
		value = value * 10 + (*p - '0');
		if (value >= limit) {
			value = limit;
			break;
		}
	}
	return static_cast<int32_t>(negative ? -value : value);
}

// A number given as a STRING, 0 when absent.
template <auto Field> void number(entry_of<Field> &entry, blob_attr *attr)
{
	entry.*Field = attr ? text_to_int(blobmsg_get_string(attr)) : 0;
}

// The "service_modes" table, copied whole (header and name included), or
// NULL when absent or when the copy cannot be allocated.
void service_modes(vostrel_modem &modem, blob_attr *attr)
{
	modem.service_modes = attr ? blob_memdup(attr) : nullptr;
}

} // namespace

const blobmsg_policy modem_policy[] = {
	{"service_modes", BLOBMSG_TYPE_TABLE},
	{"stop_bits", BLOBMSG_TYPE_STRING},
	{"simcount", BLOBMSG_TYPE_INT32},
	{"boudrate", BLOBMSG_TYPE_STRING},
	{"control", BLOBMSG_TYPE_STRING},
	{"builtin", BLOBMSG_TYPE_BOOL},
	{"primary", BLOBMSG_TYPE_BOOL},
	{"gps_out", BLOBMSG_TYPE_BOOL},
	{"product", BLOBMSG_TYPE_STRING},
	{"vendor", BLOBMSG_TYPE_STRING},
	{"type", BLOBMSG_TYPE_STRING},
	{"desc", BLOBMSG_TYPE_STRING},
	{"num", BLOBMSG_TYPE_STRING},
	{"gps", BLOBMSG_TYPE_STRING},
	{"id", BLOBMSG_TYPE_STRING},
};

namespace {

// What each key of modem_policy fills, in the same order.
const field<vostrel_modem> modem_fields[] = {
	service_modes,
	number<&vostrel_modem::stop_bits>,
	integer<&vostrel_modem::simcount>,
	number<&vostrel_modem::baudrate>,
	number<&vostrel_modem::control>,
	flag<&vostrel_modem::builtin>,
	flag<&vostrel_modem::primary>,
	flag<&vostrel_modem::gps_out>,
	text<&vostrel_modem::product>,
	text<&vostrel_modem::vendor>,
	text<&vostrel_modem::type>,
	text<&vostrel_modem::desc>,
	number<&vostrel_modem::num>,
	number<&vostrel_modem::gps>,
	text<&vostrel_modem::id>,
};

// The role of a modem on a board with count modems: only a built-in modem
// can be the board's own, and it is internal when it is the only modem.
vostrel_modem_type modem_role(const vostrel_modem &modem, int32_t count)
{
	if (!modem.builtin)
		return VOSTREL_MODEM_EXTERNAL;
	if (count == 1)
		return VOSTREL_MODEM_INTERNAL;
	return modem.primary ? VOSTREL_MODEM_PRIMARY : VOSTREL_MODEM_SECONDARY;
}

} // namespace

// An element that is not a table still takes a slot, with every field at its
// absent value. The roles depend on how many modems the board has, so they
// are set once the walk is over.
void parse_modems(vostrel_board *board, const blob_attr *modems)
{
	const int32_t count =
		fill_list(modems, VOSTREL_MAX_MODEMS,
			  "Too many modems for vostrel!, omitting...",
			  [&](int32_t n, const blob_attr *element) {
				  fill_entry(board->modems[n], modem_policy,
					     modem_fields, element);
			  });
	for (int32_t i = 0; i < count; i++)
		board->modems[i].modem_type = modem_role(board->modems[i], count);
	board->modem_count = count;
}

namespace {

// Makes sure the cache holds a record and copies its first modem that
// matches into *modem. 0 copied, 1 no match, 3 no record. The cache is
// searched in place: no record is copied onto the stack.
template <typename Match> int find_modem(vostrel_modem *modem, Match match)
{
	if (!modem)
		return 1;
	if (board_request(nullptr) != 0)
		return 3;
	const vostrel_board &board = g_board_cache;
	const int32_t count = board.modem_count < VOSTREL_MAX_MODEMS
				      ? board.modem_count
				      : VOSTREL_MAX_MODEMS;
	for (int32_t i = 0; i < count; i++) {
		if (match(board.modems[i], count)) {
			*modem = board.modems[i];
			return 0;
		}
	}
	return 1;
}

constexpr const char *modem_type_names[] = {
	"primary modem",   // VOSTREL_MODEM_PRIMARY
	"secondary modem", // VOSTREL_MODEM_SECONDARY
	"internal modem",  // VOSTREL_MODEM_INTERNAL
	"external modem",  // VOSTREL_MODEM_EXTERNAL
};

} // namespace

} // namespace vostrel

using namespace vostrel;

// The only modem, whatever its role; else the first primary one.
int vostrel_get_default_modem(vostrel_modem *modem)
{
	return find_modem(modem, [](const vostrel_modem &m, int32_t count) {
		return count == 1 || m.modem_type == VOSTREL_MODEM_PRIMARY;
	});
}

// An entry whose id could not be copied (NULL) matches no id.
int vostrel_get_modem_by_id(const char *id, vostrel_modem *modem)
{
	if (!id)
		return 1;
	return find_modem(modem, [id](const vostrel_modem &m, int32_t) {
		return m.id && std::strcmp(m.id, id) == 0;
	});
}

int vostrel_get_modem_by_num(int num, vostrel_modem *modem)
{
	return find_modem(modem, [num](const vostrel_modem &m, int32_t) {
		return m.num == num;
	});
}

const char *vostrel_modem_type_itoa(int type)
{
	constexpr int known = sizeof(modem_type_names) / sizeof(modem_type_names[0]);
	return type >= 0 && type < known ? modem_type_names[type] : "unknown";
}
