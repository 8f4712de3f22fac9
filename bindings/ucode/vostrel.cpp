// SPDX-License-Identifier: ISC
// The ucode module `vostrel` (lib/ucode/vostrel.so): the board description
// inside ucode, and so inside rpcd's ucode host, read by the library's own
// rules and kept fresh by the bindings' shared layer (fresh.h).
//
//   board()               the record, as `vostrel show --json` prints it
//   raw(), raw(section)   the whole document, or the value of one top-level member
//   feature(name)         true or false
//   modem()               the default modem; modem({id: ID}), modem({num: N})
//   check(), check({profile: "openwrt"})
//                         {status, total, findings}: the linter on the two board
//                         files, its status, how many findings there were, and
//                         the first 1000 of them as `vostrel check --format json`
//   file(PATH), file()    this VM reads PATH alone (as `vostrel --file PATH`),
//                         or the two board files again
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


// module.h defines uc_module_entry, the interpreter's entry point, in this
// object: it stays visible while everything of ours is hidden.
#pragma GCC visibility push(default)
extern "C" {
#include <ucode/module.h>
}
#pragma GCC visibility pop

#include "answer.h"
#include "internal.h"

namespace {

constexpr const char *error_key = "vostrel.error";
constexpr const char *file_key = "vostrel.file";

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

// A caller's text in a message: at most this many bytes of it, the rest cut.
constexpr int quoted_max = 80;

// Whether the string v holds a NUL before its end: the library would read
// only what comes before it.
bool has_nul(uc_value_t *v)
{
	return std::strlen(ucv_string_get(v)) != ucv_string_length(v);
}

// --- Values from the library's data.

// The record walker's stream (walk.h) built into ucode values: the board,
// a modem and the raw view give the same objects as the command's JSON.
constexpr int max_depth = 64;

struct value_builder {
	uc_vm_t *vm;
	uc_value_t *root = nullptr;
	uc_value_t *open[max_depth];
	bool array[max_depth];
	int depth = 0;   // containers open
	bool deep = false; // past max_depth: the answer is refused

	explicit value_builder(uc_vm_t *v) : vm(v) {}
	~value_builder() { ucv_put(root); }
	value_builder(const value_builder &) = delete;
	value_builder &operator=(const value_builder &) = delete;

	void put(const char *key, uc_value_t *v)
	{
		if (depth > max_depth) {
			ucv_put(v);
			return;
		}
		if (depth == 0) {
			ucv_put(root);
			root = v;
		} else if (array[depth - 1]) {
			ucv_array_push(open[depth - 1], v);
		} else {
			ucv_object_add(open[depth - 1], key ? key : "", v);
		}
	}

	// The finished value, handed over; NULL when it nested too deep.
	uc_value_t *take()
	{
		uc_value_t *v = deep ? nullptr : root;
		if (!deep)
			root = nullptr;
		return v;
	}

	static value_builder &of(void *ctx) { return *static_cast<value_builder *>(ctx); }

	static void on_open(void *ctx, const char *key, bool is_array)
	{
		value_builder &b = of(ctx);
		if (b.depth >= max_depth) {
			b.deep = true;
			b.depth++;
			return;
		}
		uc_value_t *v = is_array ? ucv_array_new(b.vm) : ucv_object_new(b.vm);
		b.put(key, v);
		b.open[b.depth] = v;
		b.array[b.depth] = is_array;
		b.depth++;
	}
	static void on_close(void *ctx, bool) { of(ctx).depth--; }
	static void on_text(void *ctx, const char *key, const char *value, std::size_t len)
	{
		of(ctx).put(key, ucv_string_new_length(value, len));
	}
	static void on_number(void *ctx, const char *key, long long value)
	{
		of(ctx).put(key, ucv_int64_new(value));
	}
	static void on_boolean(void *ctx, const char *key, bool value)
	{
		of(ctx).put(key, ucv_boolean_new(value));
	}
	static void on_null(void *ctx, const char *key) { of(ctx).put(key, nullptr); }
	static void on_real(void *ctx, const char *key, double value)
	{
		of(ctx).put(key, ucv_double_new(value));
	}

	vostrel::record_emitter emitter()
	{
		return {this, on_open, on_close, on_text, on_number, on_boolean, on_null, on_real};
	}
};

uc_value_t *too_deep(uc_vm_t *vm)
{
	set_error(vm, "the value nests deeper than %d levels", max_depth);
	return nullptr;
}

// A walked value, or null and the reason.
uc_value_t *built(uc_vm_t *vm, value_builder &b)
{
	uc_value_t *v = b.take();
	return b.deep ? too_deep(vm) : success(vm, v);
}

uc_value_t *no_memory(uc_vm_t *vm)
{
	set_error(vm, "out of memory");
	return nullptr;
}

// --- The functions.

// q asked of the shared layer on the files this VM reads: the two board
// files, or the one file(PATH) named (given with every question: another
// VM of the process, another of rpcd's scripts, may have chosen
// otherwise). The value, or null and the reason.
uc_value_t *ask(uc_vm_t *vm, vostrel::question &q)
{
	uc_value_t *file = uc_vm_registry_get(vm, file_key);
	q.file = file ? ucv_string_get(file) : nullptr;
	// The layer would write a syslog line for every change of the files
	// that fails; a module inside rpcd says why through error() instead.
	q.quiet = true;
	value_builder out(vm);
	const vostrel::reply r = vostrel::ask_board(q, out.emitter());
	switch (r.outcome) {
	case vostrel::answer::given:
		return built(vm, out);
	case vostrel::answer::no_member:
		set_error(vm, "the board description has no top-level member \"%.*s\"", quoted_max,
			  q.name);
		return nullptr;
	case vostrel::answer::no_modem:
		if (q.name)
			set_error(vm, "no modem with id \"%.*s\"", quoted_max, q.name);
		else if (q.by_num)
			set_error(vm, "no modem with num %d", q.num);
		else
			set_error(vm, "no modem marked as the default");
		return nullptr;
	case vostrel::answer::no_memory:
		return no_memory(vm);
	default: // no board description (status 2 or 3), and the layer's reason
		set_error(vm, "%s", r.why);
		return nullptr;
	}
}

// The document view of this call's snapshot, as `vostrel show --json`
// prints it.
uc_value_t *uc_board(uc_vm_t *vm, size_t)
{
	vostrel::question q{vostrel::ask::board};
	return ask(vm, q);
}

// Whether the argument v is a string without NUL; else the error is set:
// what names the argument ("raw: the section"). Its text is read by the
// caller: ucode keeps a short string inside the value itself, and the text
// ucv_string_get gives lives as long as the variable it reads.
bool text_argument(uc_vm_t *vm, uc_value_t *v, const char *what)
{
	if (ucv_type(v) != UC_STRING) {
		set_error(vm, "%s must be a string, not %s", what, v ? ucv_typename(v) : "null");
		return false;
	}
	if (has_nul(v)) {
		set_error(vm, "%s must not hold a NUL character", what);
		return false;
	}
	return true;
}

uc_value_t *uc_raw(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *section = uc_fn_arg(0);
	if (section && !text_argument(vm, section, "raw: the section"))
		return nullptr;
	vostrel::question q{vostrel::ask::raw};
	q.name = section ? ucv_string_get(section) : nullptr;
	return ask(vm, q);
}

uc_value_t *uc_feature(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *name = uc_fn_arg(0);
	if (!text_argument(vm, name, "feature: the name"))
		return nullptr;
	vostrel::question q{vostrel::ask::feature};
	q.name = ucv_string_get(name);
	return ask(vm, q);
}

// modem(), modem({id: ID}), modem({num: N}): which lookup, from the argument.
// The id is kept as the value: ucode keeps a short string inside the value
// itself, and the text ucv_string_get gives lives as long as the variable
// it reads.
bool read_modem_query(uc_vm_t *vm, uc_value_t *arg, uc_value_t *&id, vostrel::question &q)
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
			if (ucv_type(value) != UC_STRING || has_nul(value)) {
				set_error(vm, "modem: \"id\" must be a string without NUL");
				return false;
			}
			id = value;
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
	uc_value_t *id = nullptr;
	vostrel::question q{vostrel::ask::modem};
	if (!read_modem_query(vm, uc_fn_arg(0), id, q))
		return nullptr;
	q.name = id ? ucv_string_get(id) : nullptr;
	return ask(vm, q);
}

// check()'s argument: nothing, or {profile: "library" | "openwrt"}.
bool read_check_options(uc_vm_t *vm, uc_value_t *arg, vostrel::question &q)
{
	if (!arg)
		return true;
	if (ucv_type(arg) != UC_OBJECT) {
		set_error(vm, "check: the argument must be an object, {profile: NAME}, not %s", ucv_typename(arg));
		return false;
	}
	ucv_object_foreach(arg, key, value)
	{
		if (std::strcmp(key, "profile") != 0) {
			set_error(vm, "check: unknown key \"%.*s\"", quoted_max, key);
			return false;
		}
		if (ucv_type(value) != UC_STRING || !tool::find_profile(ucv_string_get(value), &q.profile)) {
			set_error(vm, "check: \"profile\" must be \"library\" or \"openwrt\"");
			return false;
		}
	}
	return true;
}

uc_value_t *check_reply(uc_vm_t *vm, uc_value_t *arg)
{
	vostrel::question q{vostrel::ask::check};
	if (!read_check_options(vm, arg, q))
		return nullptr;
	tool::kept_findings kept;
	q.kept = &kept;
	return ask(vm, q);
}

// The linter's reading of the files and its findings are gone once
// check_reply returns: the memory they took goes back to the system (rpcd
// lives on).
uc_value_t *uc_check(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *reply = check_reply(vm, uc_fn_arg(0));
	vostrel::fresh_give_back();
	return reply;
}

uc_value_t *uc_file(uc_vm_t *vm, size_t nargs)
{
	uc_value_t *path = uc_fn_arg(0);
	if (!path) {
		uc_vm_registry_set(vm, file_key, nullptr);
		return success(vm, ucv_boolean_new(true));
	}
	if (ucv_type(path) != UC_STRING) {
		set_error(vm, "file: the path must be a string, not %s", ucv_typename(path));
		return nullptr;
	}
	const std::size_t len = ucv_string_length(path);
	if (len == 0 || has_nul(path)) {
		set_error(vm, "file: the path must be a text without NUL, not empty");
		return nullptr;
	}
	if (len > vostrel::fresh_path_max) {
		set_error(vm, "file: the path is longer than %zu bytes", vostrel::fresh_path_max);
		return nullptr;
	}
	uc_vm_registry_set(vm, file_key, ucv_get(path));
	return success(vm, ucv_boolean_new(true));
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
	{"file", uc_file},
	{"error", uc_error},
	{"message_size", uc_message_size},
};

} // namespace

// Called by uc_module_entry, which ucode's module.h defines in this object.
extern "C" __attribute__((visibility("default"))) void uc_module_init(uc_vm_t *vm, uc_value_t *scope)
{
	(void)vm;
	uc_function_list_register(scope, functions);
}
