// SPDX-License-Identifier: ISC
// What the library's source files share: the section steps, the string rule,
// the key-list helpers, the shared empty string, logging and the loader's
// file paths. Nothing here is exported from the shared library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

extern "C" {
#include <libubox/blobmsg.h>
}

#include "tools_api.h"
#include "vostrel.h"

struct json_object;

// The sections' tables, their key lists and the feature flags.
#include "tables.h"

namespace vostrel {

// ---------------------------------------------------------------------------
// Whether a key-list entry of type wanted takes an attribute of blobmsg id,
// as blobmsg_parse decides it.
inline bool key_type_matches(int wanted, unsigned int id)
{
	if (wanted == BLOBMSG_TYPE_UNSPEC)
		return true;
	if (wanted == BLOBMSG_CAST_INT64)
		return id == BLOBMSG_TYPE_INT8 || id == BLOBMSG_TYPE_INT16 ||
		       id == BLOBMSG_TYPE_INT32 || id == BLOBMSG_TYPE_INT64;
	return static_cast<unsigned int>(wanted) == id;
}

// ---------------------------------------------------------------------------
// Key lists. parse_keys() runs blobmsg_parse over the value of attr (a table,
// or anything else, which then matches no key); a NULL attr finds nothing.
template <std::size_t N>
inline void parse_keys(const blobmsg_policy (&policy)[N], blob_attr *(&tb)[N],
		       const blob_attr *attr)
{
	if (!attr) {
		for (auto &slot : tb)
			slot = nullptr;
		return;
	}
	blobmsg_parse(policy, static_cast<int>(N), tb, blobmsg_data(attr),
		      static_cast<unsigned int>(blobmsg_data_len(attr)));
}

// Whether the len bytes of a member's name are those of key. Inline: the
// names of a key list are short, and a call to memcmp would cost more than
// the comparison itself. Four bytes a step, the last step overlapping the
// one before, so that nothing past either name is read; shorter names byte
// by byte.
inline bool same_name(const char *key, const char *name, std::size_t len)
{
	if (len >= 4) {
		std::uint32_t a, b;
		for (std::size_t i = 0; i + 4 < len; i += 4) {
			std::memcpy(&a, key + i, 4);
			std::memcpy(&b, name + i, 4);
			if (a != b)
				return false;
		}
		std::memcpy(&a, key + len - 4, 4);
		std::memcpy(&b, name + len - 4, 4);
		return a == b;
	}
	for (std::size_t i = 0; i < len; i++) {
		if (key[i] != name[i])
			return false;
	}
	return true;
}

// ---------------------------------------------------------------------------
// Strings of the record.
//
// Every string field holds one of: a heap copy of a non-empty text (owned by
// the cache, released by free_string), the shared empty string (absent key,
// key of another type, or an empty text), or NULL (the copy failed).

// The one shared empty string; never released and never written through.
char *empty_string();

// The string rule for a text: the shared empty string for NULL or "", else a
// strdup copy (NULL when it cannot be allocated).
char *copy_text(const char *text);

// A text read as atoi reads it: leading white space, one optional sign, then
// decimal digits up to the first other character; 0 without digits. Digits
// beyond the signed 32-bit range saturate at INT32_MIN or INT32_MAX, where
// atoi itself would be undefined. The digits fields of the record and the
// numbers of the serial vocabulary are read so.
int32_t text_to_int(const char *text);

// Whether a string field holds a text of its own (is_string_defined).
inline bool string_defined(const char *str)
{
	return str && str[0] != '\0';
}

// Releases a string field that holds a text of its own and sets it to NULL;
// the shared empty string and NULL are left as they are (free_string). Inline
// for the release of the record, which meets thousands of them.
inline void release_string(char **str)
{
	if (!string_defined(*str))
		return;
	std::free(*str);
	*str = nullptr;
}

// The string rule for a STRING attribute found by a key list (NULL when the
// key was absent or of another type).
inline char *copy_string(const blob_attr *attr)
{
	return copy_text(attr ? blobmsg_get_string(const_cast<blob_attr *>(attr))
			      : nullptr);
}

// ---------------------------------------------------------------------------
// Checks for attributes that no blobmsg_parse has vetted (list elements, and
// anything a caller hands in): the walk macros only guarantee that an
// attribute's padded length lies inside its container.

// The name header of an extended attribute fits its payload and the name is
// NUL-terminated; a plain attribute has no name header to check.
inline bool attr_is_sound(const blob_attr *attr)
{
	if (!attr || blob_raw_len(attr) < sizeof(blob_attr))
		return false;
	if (!blob_is_extended(attr))
		return true;
	const std::size_t len = blob_len(attr);
	if (len < sizeof(blobmsg_hdr))
		return false;
	const auto *hdr = static_cast<const blobmsg_hdr *>(blob_data(attr));
	const auto *raw = static_cast<const unsigned char *>(blob_data(attr));
	const unsigned int namelen = (unsigned int)raw[0] << 8 | raw[1];
	if (static_cast<std::size_t>(blobmsg_hdrlen(namelen)) > len)
		return false;
	return hdr->name[namelen] == '\0';
}

// The text of a sound STRING attribute whose value ends in NUL, else NULL.
inline const char *attr_text(const blob_attr *attr)
{
	if (!attr_is_sound(attr) || !blob_is_extended(attr) ||
	    blob_id(attr) != BLOBMSG_TYPE_STRING)
		return nullptr;
	const std::size_t len = blobmsg_data_len(attr);
	const char *text = static_cast<const char *>(blobmsg_data(attr));
	if (len < 1 || text[len - 1] != '\0')
		return nullptr;
	return text;
}

// ---------------------------------------------------------------------------
// Logging: every line goes to syslog at LOG_ERR through log_sink, which a
// test may replace to capture the lines.
using log_fn = void (*)(int priority, const char *text);
extern VOSTREL_PRIVATE_API log_fn log_sink VOSTREL_PRIVATE_NAME(log_sink);
VOSTREL_PRIVATE_API void log_error(const char *text) VOSTREL_PRIVATE_NAME(log_error);

// ---------------------------------------------------------------------------
// Blob limits. A blob attribute's length has 24 bits and a blobmsg name's
// length 16; OpenWrt's libubox cuts a longer length silently, and cannot open
// a table past the first limit (closing it then writes outside its buffer).
// So the loader measures a parsed document first and refuses one that would
// not fit, before any of it reaches libubox.
constexpr std::uint64_t blob_max_len = (1u << 24) - 1;
constexpr std::size_t blob_max_name = 65535;

struct json_size {
	std::uint64_t members = 0;     // bytes the object's members take as blob attributes
	std::size_t longest_key = 0;   // length of the longest key at any depth
	const char *longest = nullptr; // that key: json-c's text, valid while the tree lives
};

// Measures the members of a json-c object as the blobmsg conversion writes
// them: names, value bytes and padding, exactly.
VOSTREL_PRIVATE_API json_size measure_json(json_object *obj) VOSTREL_PRIVATE_NAME(measure_json);

// Whether the members of obj fit a buffer whose head attribute is already
// used bytes long (padded), and every key fits a blobmsg name.
VOSTREL_PRIVATE_API bool json_fits(const json_size &size, std::uint64_t used)
	VOSTREL_PRIVATE_NAME(json_fits);

// ---------------------------------------------------------------------------
// The board file's own reader (reader.cpp): appends the members of a JSON
// text's top-level object to buf as blobmsg attributes, exactly as json-c and
// libubox's conversion would, in one pass and without a parse tree. It reads
// only what they read in one way; any other text it leaves to them.
//
// text holds len bytes followed by at least text_slack zero bytes, which the
// reader may read. The result is
//   read      the members are in buf (within the blob's length limits);
//   json_c    buf is as it was: json-c and the conversion are to read it;
//   too_large buf is as it was: the blob would pass its length limit, and
//             json-c and the conversion read the text alike, so that the
//             loader's limit check would refuse it too;
//   no_memory buf is as it was, and its storage could not grow.
// buf's storage may move in every case (its descriptor follows it).
enum class read_result { read, json_c, too_large, no_memory };
constexpr std::size_t text_slack = 16;
read_result read_json_text(blob_buf *buf, const char *text, std::size_t len);

// The way the loader takes for a text that the reader leaves: json-c's parse,
// the limit check, then the conversion of what json-c parsed, byte for byte
// as libubox's blobmsg_add_object writes it. True when the members were
// added; on false buf holds what it held before.
bool add_json_text(blob_buf *buf, const char *text, std::size_t len);

// ---------------------------------------------------------------------------
// The loader reads these two files. They are fixed for the installed library;
// tests and the command-line tool point them elsewhere. A NULL path counts as
// an unreadable file.
struct board_paths {
	const char *primary;
	const char *fallback;
};
extern VOSTREL_PRIVATE_API board_paths paths VOSTREL_PRIVATE_NAME(paths);
extern VOSTREL_PRIVATE_API const board_paths default_paths VOSTREL_PRIVATE_NAME(default_paths);

// ---------------------------------------------------------------------------
// Whether the loader reads a board file. The primary file is read when it is
// a regular file (a link to one will do). The fallback lies in a folder that
// anyone may write to: when it is a symbolic link, root or the effective user
// must own the link, and the file itself must be a regular file that root or
// the effective user owns and that group and others cannot write.
enum class file_trust {
	trusted,      // fd is open for reading, st is its status
	unopened,     // no path, or it cannot be looked at or opened: error
	not_regular,  // a directory, FIFO, device or socket: st.st_mode
	foreign_link, // the fallback is a link that another user owns: st.st_uid
	foreign_file, // the fallback belongs to another user: st.st_uid
	writable,     // group or others may write the fallback
};

struct opened_file {
	file_trust trust = file_trust::unopened;
	int fd = -1;    // open (O_CLOEXEC) only when trusted; the caller closes it
	int error = 0;  // unopened: the errno
	struct stat st{}; // the file's status, or the link's for foreign_link
};

// Opens path as the loader does (without blocking on a FIFO) and judges it;
// the command's check says why a file is refused from the same verdict.
VOSTREL_PRIVATE_API opened_file open_board_file(const char *path, bool fallback)
	VOSTREL_PRIVATE_NAME(open_board_file);

// What one read of a board file found, for the document view.
struct read_report {
	opened_file file{};       // the verdict on the file (its fd is closed)
	struct stat after{};      // the descriptor's status after the read
	bool after_taken = false; // after holds it
	bool no_memory = false;   // the read or the conversion ran out of memory
	bool huge = false;        // past the size read into memory; left to json-c
	bool blob_too_large = false; // the reader found the blob past its limit
	int read_error = 0;       // a read that failed: its errno
	// Asked by the caller: the bytes read are handed over also when their
	// members were added.
	bool keep_text = false;
	// The bytes read, followed by text_slack zero bytes, when they were
	// read whole and their members were not added (or keep_text): the
	// caller frees them.
	char *text = nullptr;
	std::size_t len = 0;
};

// Reads one board file into buf as the loader does (fallback: judged as the
// fallback is); true when its members were added. report, when not NULL,
// is filled in with what the read found: the document view explains a
// refusal from it, from the same read as the library's own.
VOSTREL_PRIVATE_API bool read_file(blob_buf *buf, const char *path, bool fallback,
				   read_report *report) VOSTREL_PRIVATE_NAME(read_file);

// A blob_buf that is released on every return path.
struct owned_buf {
	blob_buf b;
	owned_buf() { std::memset(&b, 0, sizeof(b)); }
	~owned_buf() { blob_buf_free(&b); }
	owned_buf(const owned_buf &) = delete;
	owned_buf &operator=(const owned_buf &) = delete;
};

// Told of each board file the loader reads, right after its read: the
// file's index (0 the primary, 1 the fallback), its path and its members
// (NULL when none were added; valid during the call only), with what the
// read found in reports[index] (its text, when set, is the observer's to
// free). The command explains a refusal from this, not from a read of its
// own.
struct read_observer {
	void (*read)(read_observer *self, int index, const char *path, const blob_attr *doc);
	read_report reports[2];
};

// vostrel_get's load without the copy it hands out: the whole document
// (key NULL) or the member key in result's head, and vostrel_get's status.
// The record build reads the document in place from there.
int load_board(const char *key, blob_buf *result, read_observer *observer = nullptr);

// vostrel_get (out not NULL), telling observer, when not NULL, of each read.
VOSTREL_PRIVATE_API int get_board(const char *key, blob_attr **out,
				  read_observer *observer) VOSTREL_PRIVATE_NAME(get_board);

// ---------------------------------------------------------------------------
// The record request. With a record, it behaves as vostrel_get_struct; with
// NULL it only makes sure that g_board_cache holds a build (building straight
// into it, as from a zeroed record) so that lookups can search the cache in
// place instead of copying it onto the stack. 0, or the status of the load.
int board_request(vostrel_board *board);

// Releases the cache and builds it from doc, a document that passes the
// library's rule which the caller has read itself (the bindings, so that
// the record and the document they answer from are one version of the
// file). Later requests answer from it as from any build.
void board_cache_build(const blob_attr *doc);

// ---------------------------------------------------------------------------
// Section steps of the record build, in the order the build calls them.
void parse_networks(vostrel_board *board, const blob_attr *network);
void parse_switches(vostrel_board *board, const blob_attr *sw);
void parse_modems(vostrel_board *board, const blob_attr *modems);
// The role of a modem on a board with count modems: only a built-in modem
// can be the board's own, and it is internal when it is the only modem.
inline vostrel_modem_type modem_role(const vostrel_modem &modem, std::int32_t count)
{
	if (!modem.builtin)
		return VOSTREL_MODEM_EXTERNAL;
	if (count == 1)
		return VOSTREL_MODEM_INTERNAL;
	return modem.primary ? VOSTREL_MODEM_PRIMARY : VOSTREL_MODEM_SECONDARY;
}
void parse_hwinfo(vostrel_board *board, const blob_attr *hwinfo);
// The feature query's answer from a "hwinfo" table of the document itself,
// by the rule of vostrel_get_hwinfo (its first sound boolean member named
// name): for the command, which answers without building the record.
VOSTREL_PRIVATE_API bool hwinfo_table_true(const blob_attr *hwinfo, const char *name)
	VOSTREL_PRIVATE_NAME(hwinfo_table_true);

// Forgets where the members of the cached "hwinfo" copy lie, before the copy
// is released.
void forget_feature_index();

// The first sound BOOL member named name in raw, a sound "hwinfo" copy that
// the cache holds, found through the index of its members (made at the
// first search of a copy); NULL when there is none.
const blob_attr *find_feature(const blob_attr *raw, const char *name);

// Overwrites record with the built-in serial vocabulary, every entry enabled
// (the USB default device) or every entry disabled.
VOSTREL_PRIVATE_API void serial_set_defaults(vostrel_serial *record, bool usb_default)
	VOSTREL_PRIVATE_NAME(serial_set_defaults);

// ---------------------------------------------------------------------------
// The document view's read (view_load.cpp, in the static archive only).

// Why a file gives no document, or no record.
enum class refusal_kind : std::uint8_t {
	none,
	file,       // not opened, not trusted, or its read failed
	memory,     // out of memory
	syntax,     // not valid JSON: line and column say where the parse stopped
	empty,      // nothing but white space
	not_object, // the top level is no object
	too_large,  // the blob would pass its length limit: blob_bytes
	long_key,   // a key longer than a blob name can hold: key_length
	incomplete, // read, but a required section is missing or mistyped
};

struct file_verdict {
	enum state_kind : std::uint8_t {
		accepted, // passes the library's rule
		partial,  // a JSON object with "model" as a table, and no more
		refused,  // no document the view shows: reason says why
		absent,   // no path, or no file at it
		unread,   // not looked at: the primary file serves
	};
	const char *path;
	state_kind state;
	refusal_kind kind;
	// before and after hold the status of the descriptor that was read,
	// taken before and after the read; false when no file was read.
	bool stated;
	// The refusal is json-c's parse of the text read (explain_json): the
	// linter takes it as it is.
	bool parsed;
	unsigned long line, column; // syntax, not_object
	const char *detail;         // syntax: what is wrong (a constant text)
	unsigned long long blob_bytes;
	std::size_t key_length;
	// Said of the file ("is owned by another user ..."); for incomplete,
	// what the library lacks ("\"hwinfo\" is missing").
	char reason[256];
	struct stat before, after;
};

struct board_view {
	blob_attr *doc;    // unnamed table (malloc'd, the caller frees) or NULL
	int chosen;        // the file doc comes from: 0 primary, 1 fallback, -1 none
	int record_status; // what vostrel_get_struct gives on these files: 0, 2 or 3
	file_verdict files[2];
};

// Reads the two board files once, as the library reads them, and chooses
// the document the view shows: the first file that passes the library's
// rule, else the first that is a JSON object with "model" as a table. The
// fallback is not read when the primary file passes. 0 with a document, 2
// out of memory, 3 none.
VOSTREL_TOOLS_API int load_view(board_view *v, const board_paths &files = paths)
	VOSTREL_TOOLS_NAME(load_view);

// vostrel_get's read (out not NULL) with v->files[] judged as load_view
// judges them, from that same read: a file it did not read is unread. The
// view's document stays NULL.
VOSTREL_TOOLS_API int get_judged(const char *key, blob_attr **out, board_view *v)
	VOSTREL_TOOLS_NAME(get_judged);

// One file read and judged as the library reads it (fallback: with the
// fallback's checks). doc receives any JSON object read, also one that the
// view does not show (f->kind incomplete), as an unnamed table the caller
// frees, else NULL. 0 with a document, 2 out of memory, 3 none. report,
// when not NULL, receives what that read found, with the bytes it took
// (keep_text; huge when there are none for the size), so that the caller
// looks at the same version of the file as the verdict; it frees the text.
int read_view_file(const char *path, bool fallback, file_verdict *f, blob_attr **doc,
		   read_report *report = nullptr);

// What the command and the bindings say of a file: f's reason as a phrase
// after the file's name ("is rejected by the library: ...").
VOSTREL_TOOLS_API void verdict_reason(const file_verdict &f, char *reason, std::size_t n)
	VOSTREL_TOOLS_NAME(verdict_reason);
// One line for a view that found no document: "no board description:
// PATH: reason; PATH: reason".
VOSTREL_TOOLS_API void describe_failure(const board_view &v, char *line, std::size_t n)
	VOSTREL_TOOLS_NAME(describe_failure);
// Appends what fmt makes to the text in line (n bytes, at of them used),
// cut where line ends; the length of the text now.
std::size_t append(char *line, std::size_t n, std::size_t at, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));

// The words for a refused file, shared with the command.
VOSTREL_TOOLS_API const char *type_phrase(int type) // "an object", "a string", ...
	VOSTREL_TOOLS_NAME(type_phrase);
const char *json_kind(json_object *obj); // the same of a json-c value
void describe_untrusted(const opened_file &file, char *reason, std::size_t n);
// The padded length of the head of a freshly set-up table buffer.
std::uint64_t empty_table_length();
// Fills f's kind and reason when a document of that size does not fit a
// blob; false when it fits.
bool describe_size(const json_size &size, file_verdict &f);
// Why a text gave no document, from json-c's parse as the loader's parse
// reads it: len bytes at text, or with text NULL the file at fd read in
// pieces. f.kind stays none for an object that fits. For a key too long,
// root, when not NULL, receives json-c's document (the caller puts it).
void explain_json(const char *text, std::size_t len, int fd, file_verdict &f,
		  json_object **root = nullptr);

} // namespace vostrel
