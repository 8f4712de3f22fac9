// SPDX-License-Identifier: ISC
/*
 * vostrel: the board description of an OpenWrt board, as a libubox blob or
 * as one fixed-size record.
 *
 * The board description is the JSON file "/etc/board.json" (fallback
 * "/tmp/board.json"). vostrel_get() hands out the parsed document, or one
 * top-level member of it, as a blobmsg table that the caller releases with
 * free(). vostrel_get_struct() parses the document once into g_board_cache
 * and copies that record to the caller on every request; vostrel_free()
 * empties the cache.
 *
 * Ownership: the cache owns every heap string, every modem's service_modes
 * copy and hwinfo_raw. Records and modem entries handed to callers are byte
 * copies that share those pointers and own nothing; do not use the pointers
 * after vostrel_free(). Strings are never NULL-checked alone: test them with
 * is_string_defined().
 *
 * Threads: nothing is locked. Serialise every call that can reach
 * vostrel_get_struct() (the lookups included) and vostrel_free().
 *
 * This header includes no libubox header: include <libubox/blobmsg.h>
 * yourself to read the blobs.
 */
#ifndef VOSTREL_H
#define VOSTREL_H

#include <stdint.h>

/* The release of this header and of the library it belongs to. The build,
 * the package and `vostrel --version` take their version from these. */
#define VOSTREL_VERSION_MAJOR 1
#define VOSTREL_VERSION_MINOR 0
#define VOSTREL_VERSION_PATCH 0

#if defined(__GNUC__)
#define VOSTREL_API __attribute__((visibility("default")))
#else
#define VOSTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct blob_attr;

#define VOSTREL_MAX_NETWORKS 15
#define VOSTREL_MAX_NET_PORTS 64
#define VOSTREL_MAX_MODEMS 4
#define VOSTREL_MAX_SWITCHES 5
#define VOSTREL_MAX_SWITCH_PORTS 20
#define VOSTREL_MAX_SWITCH_ROLES 20
#define VOSTREL_MAX_SERIAL 3

/* Entries of the serial vocabulary of one device. */
#define VOSTREL_SERIAL_BAUDS 24
#define VOSTREL_SERIAL_DATA_BITS 4
#define VOSTREL_SERIAL_STOP_BITS 2
#define VOSTREL_SERIAL_PARITY_TYPES 5
#define VOSTREL_SERIAL_FLOW_CONTROL 3
#define VOSTREL_SERIAL_DUPLEX 3
#define VOSTREL_SERIAL_MODE_NAME_LEN 16
#define VOSTREL_SERIAL_TEXT_LEN 64

/* One port of a logical network. */
typedef struct vostrel_net_port {
	char *name;
	char *type;
	char *num;
	char *position;
	char *block;
} vostrel_net_port;

/* One logical network: a member of "network". */
typedef struct vostrel_network {
	char *name;
	char *device;
	char *ifname;
	char *macaddr;
	char *proto;
	char *protocol;
	char *default_ip;
	uint32_t port_count;
	vostrel_net_port ports[VOSTREL_MAX_NET_PORTS];
} vostrel_network;

/* One port of a switch. */
typedef struct vostrel_switch_port {
	int32_t num;
	uint32_t need_tag;
	uint32_t want_untag;
	int32_t index;
	char *device;
	char *role;
} vostrel_switch_port;

/* One role of a switch; its ports is a text, not a link to the port list. */
typedef struct vostrel_switch_role {
	char *role;
	char *ports;
	char *device;
} vostrel_switch_role;

/* One switch object: a member of "switch". */
typedef struct vostrel_switch {
	char *name;
	uint32_t enable;
	uint32_t reset;
	int32_t port_count;
	vostrel_switch_port ports[VOSTREL_MAX_SWITCH_PORTS];
	int32_t role_count;
	vostrel_switch_role roles[VOSTREL_MAX_SWITCH_ROLES];
} vostrel_switch;

/* The role of a modem on the board, derived from "builtin", "primary" and
 * the number of modems. */
typedef enum vostrel_modem_type {
	VOSTREL_MODEM_PRIMARY = 0,
	VOSTREL_MODEM_SECONDARY = 1,
	VOSTREL_MODEM_INTERNAL = 2,
	VOSTREL_MODEM_EXTERNAL = 3
} vostrel_modem_type;

/* One element of "modems". */
typedef struct vostrel_modem {
	uint8_t builtin;
	uint8_t primary;
	uint8_t gps_out;
	char *id;
	char *vendor;
	char *product;
	char *type;
	char *desc;
	int32_t num;
	uint32_t simcount;
	int32_t gps;
	int32_t stop_bits;
	int32_t baudrate; /* from the key "boudrate" */
	int32_t control;
	vostrel_modem_type modem_type;
	struct blob_attr *service_modes; /* blob_memdup copy, or NULL */
} vostrel_modem;

/*
 * The 36 hardware feature flags. Flag n lies in bit (n % 8) of byte (n / 8),
 * bit 0 being the least significant; the four high bits of byte 4 are 0.
 * GCC and clang allocate bit-fields from the least significant bit on
 * little-endian targets and from the most significant bit on big-endian
 * ones, so each byte's eight flags are declared in reverse there.
 */
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && \
	__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define VOSTREL_HWINFO_BYTE(b0, b1, b2, b3, b4, b5, b6, b7)                   \
	unsigned int b7 : 1, b6 : 1, b5 : 1, b4 : 1, b3 : 1, b2 : 1, b1 : 1,  \
		b0 : 1;
#define VOSTREL_HWINFO_NIBBLE(b0, b1, b2, b3)                                 \
	unsigned int : 4, b3 : 1, b2 : 1, b1 : 1, b0 : 1;
#else
#define VOSTREL_HWINFO_BYTE(b0, b1, b2, b3, b4, b5, b6, b7)                   \
	unsigned int b0 : 1, b1 : 1, b2 : 1, b3 : 1, b4 : 1, b5 : 1, b6 : 1,  \
		b7 : 1;
#define VOSTREL_HWINFO_NIBBLE(b0, b1, b2, b3)                                 \
	unsigned int b0 : 1, b1 : 1, b2 : 1, b3 : 1, : 4;
#endif

typedef struct vostrel_hwinfo {
	/* byte 0: bits 0-7 */
	VOSTREL_HWINFO_BYTE(dual_sim, usb, bluetooth, wifi, dual_band_ssid, wps,
			    mobile, gps)
	/* byte 1: bits 8-15 */
	VOSTREL_HWINFO_BYTE(sfp_port, ios, at_sim, poe, ethernet, sfp_switch,
			    rs232, rs232_control)
	/* byte 2: bits 16-23 */
	VOSTREL_HWINFO_BYTE(rs485, console, dual_modem, m2_modem, sd_card,
			    sw_rst_on_init, dsa, nat_offloading)
	/* byte 3: bits 24-31; gigabit_port_2_5 is the key "2_5_gigabit_port" */
	VOSTREL_HWINFO_BYTE(hw_nat, vcert, port_link, multi_tag, micro_usb,
			    soft_port_mirror, gigabit_port, gigabit_port_2_5)
	/* byte 4: bits 32-35 */
	VOSTREL_HWINFO_NIBBLE(esim, custom_usbcfg, mbus, urc_control)
} vostrel_hwinfo;

#undef VOSTREL_HWINFO_BYTE
#undef VOSTREL_HWINFO_NIBBLE

typedef struct vostrel_serial_baud {
	uint32_t rate;
	uint8_t enabled;
} vostrel_serial_baud;

typedef struct vostrel_serial_bits {
	uint8_t value;
	uint8_t enabled;
} vostrel_serial_bits;

typedef struct vostrel_serial_mode {
	char name[VOSTREL_SERIAL_MODE_NAME_LEN];
	uint8_t enabled;
} vostrel_serial_mode;

/* One serial device: the whole built-in vocabulary, with one enabled flag
 * per entry. Holds no pointers. */
typedef struct vostrel_serial {
	vostrel_serial_baud bauds[VOSTREL_SERIAL_BAUDS];
	vostrel_serial_bits data_bits[VOSTREL_SERIAL_DATA_BITS];
	vostrel_serial_bits stop_bits[VOSTREL_SERIAL_STOP_BITS];
	vostrel_serial_mode parity_types[VOSTREL_SERIAL_PARITY_TYPES];
	vostrel_serial_mode flow_control[VOSTREL_SERIAL_FLOW_CONTROL];
	vostrel_serial_mode duplex[VOSTREL_SERIAL_DUPLEX];
	char device[VOSTREL_SERIAL_TEXT_LEN];
	char path[VOSTREL_SERIAL_TEXT_LEN];
} vostrel_serial;

/* The whole board description. */
typedef struct vostrel_board {
	char *model_id;
	char *model_name;
	char *model_platform;
	char *bridge_name;
	char *bridge_macaddr;
	int32_t network_count;
	vostrel_network networks[VOSTREL_MAX_NETWORKS];
	int32_t modem_count;
	vostrel_modem modems[VOSTREL_MAX_MODEMS];
	int32_t switch_count;
	vostrel_switch switches[VOSTREL_MAX_SWITCHES];
	vostrel_hwinfo hwinfo;
	struct blob_attr *hwinfo_raw; /* blob_memdup copy of "hwinfo", or NULL */
	int32_t serial_count;
	vostrel_serial serial[VOSTREL_MAX_SERIAL];
	char *release_version;
} vostrel_board;

/* The cached record; all zero until the first successful request. */
extern VOSTREL_API vostrel_board g_board_cache;

/*
 * Raw view. key NULL: the whole document; else the first top-level member
 * named key, inside an unnamed table. *out is written on every return: a
 * heap block the caller frees, or NULL.
 * 0 success, 2 a libubox buffer could not be set up (*out NULL), or out is
 * NULL (nothing is read or written), 3 neither file has the requested
 * content.
 */
VOSTREL_API int vostrel_get(const char *key, struct blob_attr **out);

/* Structured view: 0 and *board filled (from the cache, or built and
 * cached), or 2/3 from vostrel_get with *board untouched. */
VOSTREL_API int vostrel_get_struct(vostrel_board *board);

/* Releases what the cache owns; the next request reads the file again. */
VOSTREL_API void vostrel_free(void);

/* 1 when str is not NULL and not empty, else 0. */
VOSTREL_API int is_string_defined(const char *str);

/* Frees *str and sets it to NULL when it is defined; leaves NULL and empty
 * strings alone. */
VOSTREL_API void free_string(char **str);

/* Modem lookups: 0 found and copied, 1 no match, 3 no board record. */
VOSTREL_API int vostrel_get_default_modem(vostrel_modem *modem);
VOSTREL_API int vostrel_get_modem_by_id(const char *id, vostrel_modem *modem);
VOSTREL_API int vostrel_get_modem_by_num(int num, vostrel_modem *modem);

/* A constant text for a vostrel_modem_type value, "unknown" for others. */
VOSTREL_API const char *vostrel_modem_type_itoa(int type);

/* 0 when "hwinfo" has a boolean member name that is true, 1 when false or
 * missing, 3 for a NULL name, else the failing status of the record
 * request. */
VOSTREL_API int vostrel_get_hwinfo(const char *name);

/* Fills records from the "serial" array (and a USB default device when
 * hwinfo->usb is set); returns how many were filled, 0 to capacity. */
VOSTREL_API int vostrel_parse_serial(vostrel_serial *records, int capacity,
				     struct blob_attr *serial_attr,
				     const vostrel_hwinfo *hwinfo);

#ifdef __cplusplus
}
#endif

#endif /* VOSTREL_H */
