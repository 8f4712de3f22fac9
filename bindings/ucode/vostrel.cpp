// The ucode module `vostrel` (lib/ucode/vostrel.so): the board description
// inside ucode, and so inside rpcd's ucode host, read by the library's own
// rules and kept fresh by the bindings' shared layer (fresh.h).
//
//   board()               the record, as `vostrel show --json` prints it
//   raw(), raw(section)   the whole document, or the value of one top-level member
//   feature(name)         true or false
//   modem()               the default modem; modem({id: ID}), modem({num: N})
//   check()               {status, findings}: the linter on the two board files,
//                         its status and findings as `vostrel check --format json`
//   error()               why the last call gave null, or null after a success
//   message_size(value)   the bytes value takes in a ubus message, as rpcd writes it
//
// A call that has no answer gives null and leaves the reason for error(); a
// bad argument is such a call too, so nothing here aborts a script. The
// module runs inside rpcd: it writes nothing but its own values and the
// library's cache, reads only the two board files, and logs nothing.

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <json-c/json.h>

// module.h defines uc_module_entry, the interpreter's entry point, in this
// object: it stays visible while everything of ours is hidden.
#pragma GCC visibility push(default)
extern "C" {
#include <ucode/module.h>
}
#pragma GCC visibility pop

#include "cli.h"
#include "fresh.h"
#include "internal.h"

namespace {

constexpr const char *error_key = "vostrel.error";

// --- error(): one text per VM, in the VM's registry.

void set_error(uc_vm_t *vm, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void set_error(uc_vm_t *vm, const char *fmt, ...)
{
	char text[1024];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(text, sizeof(text), fmt, ap);
	va_end(ap);
	uc_vm_registry_set(vm, error_key, ucv_string_new(text));
}

void clear_error(uc_vm_t *vm)
{
	uc_vm_registry_set(vm, error_key, nullptr);
}

// A value, with the error cleared; or null with the error set by the caller.
uc_value_t *success(uc_vm_t *vm, uc_value_t *value)
{
	clear_error(vm);
	return value;
}

// No board description (status 2 or 3): null, and the layer's reason.
uc_value_t *no_board(uc_vm_t *vm)
{
	set_error(vm, "%s", vostrel::fresh_why());
	return nullptr;
}

// A caller's text in a message: at most this many bytes of it, the rest cut.
constexpr int quoted_max = 80;

// --- Values from the library's data.

// blobmsg nests no deeper than json-c reads; a deeper blob is not ours.
constexpr int max_depth = 64;

uc_value_t *from_blob(uc_vm_t *vm, const blob_attr *attr, int depth, bool *ok);

uc_value_t *from_container(uc_vm_t *vm, const blob_attr *attr, bool table, int depth, bool *ok)
{
	uc_value_t *out = table ? ucv_object_new(vm) : ucv_array_new(vm);
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(attr), rem)
	{
		uc_value_t *v = from_blob(vm, cur, depth + 1, ok);
		if (table)
			ucv_object_add(out, blobmsg_name(cur), v);
		else
			ucv_array_push(out, v);
	}
	return out;
}

// One blobmsg value as ucode's blob conversion (and the JSON view) reads it:
// an 8-bit integer is a boolean, the others are integers.
uc_value_t *from_blob(uc_vm_t *vm, const blob_attr *attr, int depth, bool *ok)
{
	if (depth > max_depth) {
		*ok = false;
		return nullptr;
	}
	switch (blobmsg_type(attr)) {
	case BLOBMSG_TYPE_TABLE:
		return from_container(vm, attr, true, depth, ok);
	case BLOBMSG_TYPE_ARRAY:
		return from_container(vm, attr, false, depth, ok);
	case BLOBMSG_TYPE_STRING: {
		const std::size_t len = blobmsg_data_len(attr);
		return ucv_string_new_length(static_cast<const char *>(blobmsg_data(attr)),
					     len ? len - 1 : 0);
	}
	case BLOBMSG_TYPE_INT8:
		return ucv_boolean_new(blobmsg_get_u8(const_cast<blob_attr *>(attr)) != 0);
	case BLOBMSG_TYPE_INT16:
		return ucv_int64_new(static_cast<int16_t>(blobmsg_get_u16(const_cast<blob_attr *>(attr))));
	case BLOBMSG_TYPE_INT32:
		return ucv_int64_new(static_cast<int32_t>(blobmsg_get_u32(const_cast<blob_attr *>(attr))));
	case BLOBMSG_TYPE_INT64:
		return ucv_int64_new(static_cast<int64_t>(blobmsg_get_u64(const_cast<blob_attr *>(attr))));
	case BLOBMSG_TYPE_DOUBLE:
		return ucv_double_new(blobmsg_get_double(const_cast<blob_attr *>(attr)));
	default:
		return nullptr;
	}
}

// What the command writes (a JSON text, into memory), as a value; false when
// there was no memory for the text or its parse.
struct json_text {
	char *data = nullptr;
	std::size_t len = 0;
	FILE *f = nullptr;
	json_text() { f = open_memstream(&data, &len); }
	~json_text()
	{
		if (f)
			std::fclose(f);
		std::free(data);
	}
	json_text(const json_text &) = delete;
	json_text &operator=(const json_text &) = delete;

	bool value(uc_vm_t *vm, uc_value_t **out)
	{
		if (!f)
			return false;
		const bool written = std::fclose(f) == 0;
		f = nullptr;
		if (!written || !data)
			return false;
		json_tokener *tok = json_tokener_new();
		if (!tok)
			return false;
		json_object *obj = json_tokener_parse_ex(tok, data, static_cast<int>(len));
		json_tokener_free(tok);
		if (!obj)
			return false;
		*out = ucv_from_json(vm, obj);
		json_object_put(obj);
		return true;
	}
};

uc_value_t *no_memory(uc_vm_t *vm)
{
	set_error(vm, "out of memory");
	return nullptr;
}

// --- The functions.

uc_value_t *uc_board(uc_vm_t *vm, size_t)
{
	int status;
	const vostrel_board *b = vostrel::fresh_board(&status);
	if (!b)
		return no_board(vm);
	json_text text;
	uc_value_t *out = nullptr;
	if (text.f)
		tool::show_json(text.f, *b);
	return text.value(vm, &out) ? success(vm, out) : no_memory(vm);
}

uc_value_t *uc_raw(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *section = uc_fn_arg(0);
	if (section && ucv_type(section) != UC_STRING) {
		set_error(vm, "raw: the section must be a string, not %s", ucv_typename(section));
		return nullptr;
	}
	int status;
	const blob_attr *attr;
	if (!section) {
		attr = vostrel::fresh_document(&status);
		if (!attr)
			return no_board(vm);
		bool ok = true;
		uc_value_t *out = from_container(vm, attr, true, 0, &ok);
		if (!ok) {
			ucv_put(out);
			set_error(vm, "raw: the document nests deeper than %d levels", max_depth);
			return nullptr;
		}
		return success(vm, out);
	}
	const char *name = ucv_string_get(section);
	if (std::strlen(name) != ucv_string_length(section)) {
		set_error(vm, "raw: the section must not hold a NUL character");
		return nullptr;
	}
	attr = vostrel::fresh_section(name, &status);
	if (!attr && status == vostrel::fresh_missing) {
		set_error(vm, "the board description has no top-level member \"%.*s\"", quoted_max,
			  name);
		return nullptr;
	}
	if (!attr)
		return no_board(vm);
	bool ok = true;
	uc_value_t *out = from_blob(vm, attr, 0, &ok);
	if (!ok) {
		ucv_put(out);
		set_error(vm, "raw: \"%.*s\" nests deeper than %d levels", quoted_max, name, max_depth);
		return nullptr;
	}
	return success(vm, out);
}

uc_value_t *uc_feature(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *name = uc_fn_arg(0);
	if (ucv_type(name) != UC_STRING) {
		set_error(vm, "feature: the name must be a string, not %s",
			  name ? ucv_typename(name) : "null");
		return nullptr;
	}
	if (std::strlen(ucv_string_get(name)) != ucv_string_length(name)) {
		set_error(vm, "feature: the name must not hold a NUL character");
		return nullptr;
	}
	const int status = vostrel::fresh_feature(ucv_string_get(name));
	if (status != 0 && status != 1)
		return no_board(vm);
	return success(vm, ucv_boolean_new(status == 0));
}

// modem(), modem({id: ID}), modem({num: N}): which lookup, from the argument.
struct modem_query {
	const char *id = nullptr;
	bool by_num = false;
	int num = 0;
};

bool read_modem_query(uc_vm_t *vm, uc_value_t *arg, modem_query &q)
{
	if (!arg)
		return true;
	if (ucv_type(arg) != UC_OBJECT) {
		set_error(vm, "modem: the argument must be an object, {id: ID} or {num: N}, not %s",
			  ucv_typename(arg));
		return false;
	}
	bool seen = false;
	ucv_object_foreach(arg, key, value)
	{
		if (seen) {
			set_error(vm, "modem: give \"id\" or \"num\", one of them");
			return false;
		}
		seen = true;
		if (std::strcmp(key, "id") == 0) {
			if (ucv_type(value) != UC_STRING ||
			    std::strlen(ucv_string_get(value)) != ucv_string_length(value)) {
				set_error(vm, "modem: \"id\" must be a string without NUL");
				return false;
			}
			q.id = ucv_string_get(value);
		} else if (std::strcmp(key, "num") == 0) {
			errno = 0;
			const int64_t n = ucv_type(value) == UC_INTEGER ? ucv_int64_get(value) : 0;
			if (ucv_type(value) != UC_INTEGER || errno == ERANGE || n < INT32_MIN ||
			    n > INT32_MAX) {
				set_error(vm, "modem: \"num\" must be a whole number of 32 bits");
				return false;
			}
			q.by_num = true;
			q.num = static_cast<int>(n);
		} else {
			set_error(vm, "modem: unknown key \"%.*s\"", quoted_max, key);
			return false;
		}
	}
	return true;
}

uc_value_t *uc_modem(uc_vm_t *vm, size_t nargs)
{
	modem_query q;
	if (!read_modem_query(vm, uc_fn_arg(0), q))
		return nullptr;
	vostrel_modem m;
	std::memset(&m, 0, sizeof(m));
	const int status = q.id ? vostrel::fresh_modem_by_id(q.id, &m)
			   : q.by_num ? vostrel::fresh_modem_by_num(q.num, &m)
				      : vostrel::fresh_default_modem(&m);
	if (status == 1) {
		if (q.id)
			set_error(vm, "no modem with id \"%.*s\"", quoted_max, q.id);
		else if (q.by_num)
			set_error(vm, "no modem with num %d", q.num);
		else
			set_error(vm, "no modem marked as the default");
		return nullptr;
	}
	if (status != 0)
		return no_board(vm);
	json_text text;
	uc_value_t *out = nullptr;
	if (text.f) {
		tool::json_writer w(text.f, false);
		tool::json_modem(w, nullptr, m);
		w.finish();
	}
	return text.value(vm, &out) ? success(vm, out) : no_memory(vm);
}

uc_value_t *uc_check(uc_vm_t *vm, size_t)
{
	json_text text;
	uc_value_t *findings = nullptr;
	int status = 2;
	if (text.f)
		status = tool::check_json(text.f, nullptr, 0, tool::check_options{});
	if (!text.value(vm, &findings))
		return no_memory(vm);
	uc_value_t *out = ucv_object_new(vm);
	ucv_object_add(out, "status", ucv_int64_new(status));
	ucv_object_add(out, "findings", findings);
	return success(vm, out);
}

uc_value_t *uc_error(uc_vm_t *vm, size_t)
{
	uc_value_t *e = uc_vm_registry_get(vm, error_key);
	if (!e)
		return nullptr;
	uc_value_t *out = ucv_get(e);
	clear_error(vm);
	return out;
}

// --- message_size(): how large a reply is on the bus.

constexpr uint64_t padded(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// One blobmsg attribute with a name of namelen bytes and value_len bytes.
constexpr uint64_t attr_size(std::size_t namelen, uint64_t value_len)
{
	return padded(sizeof(blob_attr) + padded(sizeof(blobmsg_hdr) + namelen + 1) + value_len);
}

// The bytes of v's value as rpcd's ucode host writes it into a blob (nested
// containers: their members); false past max_depth.
bool value_size(uc_value_t *v, int depth, uint64_t *size)
{
	if (depth > max_depth)
		return false;
	switch (ucv_type(v)) {
	case UC_BOOLEAN:
		*size += 1;
		return true;
	case UC_INTEGER: {
		errno = 0;
		const int64_t n = ucv_int64_get(v);
		*size += (errno != ERANGE && n >= INT32_MIN && n <= INT32_MAX) ? 4 : 8;
		return true;
	}
	case UC_DOUBLE:
		*size += 8;
		return true;
	case UC_STRING:
		*size += std::strlen(ucv_string_get(v)) + 1;
		return true;
	case UC_ARRAY:
		for (std::size_t i = 0; i < ucv_array_length(v); i++) {
			uint64_t inner = 0;
			if (!value_size(ucv_array_get(v, i), depth + 1, &inner))
				return false;
			*size += attr_size(0, inner);
		}
		return true;
	case UC_OBJECT: {
		bool ok = true;
		ucv_object_foreach(v, key, member)
		{
			uint64_t inner = 0;
			ok = ok && value_size(member, depth + 1, &inner);
			*size += attr_size(std::strlen(key), inner);
		}
		return ok;
	}
	default: // null, and what rpcd leaves out
		return true;
	}
}

uc_value_t *uc_message_size(uc_vm_t *vm, size_t nargs)
{
	uint64_t size = 0;
	if (!value_size(uc_fn_arg(0), 0, &size)) {
		set_error(vm, "message_size: the value nests deeper than %d levels", max_depth);
		return nullptr;
	}
	return success(vm, ucv_uint64_new(size));
}

const uc_function_list_t functions[] = {
	{"board", uc_board},
	{"raw", uc_raw},
	{"feature", uc_feature},
	{"modem", uc_modem},
	{"check", uc_check},
	{"error", uc_error},
	{"message_size", uc_message_size},
};

// The library would write a syslog line for every failed build; the layer
// already limits them to one per change of the files, and a module inside
// rpcd says why through error() instead.
void quiet_log(int, const char *) {}

} // namespace

// Called by uc_module_entry, which ucode's module.h defines in this object.
extern "C" __attribute__((visibility("default"))) void uc_module_init(uc_vm_t *vm, uc_value_t *scope)
{
	(void)vm;
	vostrel::log_sink = quiet_log;
	uc_function_list_register(scope, functions);
}
