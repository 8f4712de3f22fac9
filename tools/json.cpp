// SPDX-License-Identifier: ISC
// JSON output: a small writer over stdio, and the emitter that writes the
// record walker's stream (records and blobmsg values) through it.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json_out.h"

namespace tool {

json_writer::json_writer(FILE *f, bool pretty) : out_(sink::to(f)), pretty_(pretty), depth_(0)
{
	// empty_[d] tells whether the container open at depth d still has no member. Slot 0 stays
	// false, so a close at depth 0 still reads a set value.
	std::memset(empty_, 0, sizeof(empty_));
}

void json_writer::indent()
{
	if (!pretty_)
		return;
	out_.putc('\n');
	for (int i = 0; i < depth_; i++)
		out_.put("  ");
}

// The separator, the indent and the name of the next value.
void json_writer::member(const char *name)
{
	// A value at depth 0 has nothing before it, so it gets no comma and no line break.
	if (depth_ > 0) {
		if (!empty_[depth_])
			out_.putc(',');
		// Compact output separates members with ", "; pretty output leaves the blank to the line
		// break that indent() writes.
		if (!pretty_ && !empty_[depth_])
			out_.putc(' ');
		empty_[depth_] = false;
		indent();
	}
	if (name) {
		put_escaped(out_, name, true);
		out_.put(": ");
	}
}

// An object or an array: bracket is its opening one.
void json_writer::open(const char *name, char bracket)
{
	member(name);
	out_.putc(bracket);
	// depth_ stops at 128, the last index of empty_, so deeper nesting still writes inside the
	// array.
	if (depth_ < max_depth)
		depth_++;
	empty_[depth_] = true;
}

void json_writer::close(char bracket)
{
	// Read before depth_ drops, as the flag belongs to the container being closed. The indent
	// comes after, which lines the bracket up with the line that opened it; an empty container
	// closes on the same line, as {} or [].
	const bool was_empty = empty_[depth_];
	if (depth_ > 0)
		depth_--;
	if (!was_empty)
		indent();
	out_.putc(bracket);
}

void json_writer::begin_object(const char *name)
{
	open(name, '{');
}

void json_writer::end_object()
{
	close('}');
}

void json_writer::begin_array(const char *name)
{
	open(name, '[');
}

void json_writer::end_array()
{
	close(']');
}

void json_writer::string(const char *name, const char *value)
{
	if (!value)
		null(name);
	else
		string(name, value, static_cast<std::size_t>(-1));
}

void json_writer::string(const char *name, const char *value, std::size_t n)
{
	member(name);
	put_escaped(out_, value, n, true);
}

void json_writer::integer(const char *name, int64_t value)
{
	member(name);
	out_.printf("%lld", static_cast<long long>(value));
}

void json_writer::boolean(const char *name, bool value)
{
	member(name);
	out_.put(value ? "true" : "false");
}

void put_json_real(sink &s, double value)
{
	if (!std::isfinite(value)) {
		s.put("null");
		return;
	}
	char text[40];
	// 0.1 already reads back equal at 15 digits, while 0.1 + 0.2 goes on to 17 and gives
	// 0.30000000000000004. 17 digits are enough for any IEEE double, so the last pass needs no
	// check of its own.
	for (int digits = 15; digits <= 17; digits++) {
		std::snprintf(text, sizeof(text), "%.*g", digits, value);
		if (std::strtod(text, nullptr) == value)
			break;
	}
	s.put(text);
	// 3.0 is printed as "3" and becomes "3.0"; "1e+20" has its exponent and stays.
	if (!std::strpbrk(text, ".eE"))
		s.put(".0");
}

void json_writer::number(const char *name, double value)
{
	member(name);
	put_json_real(out_, value);
}

void json_writer::null(const char *name)
{
	member(name);
	out_.put("null");
}

// Closes nothing: the caller ends each open object and array first.
void json_writer::finish()
{
	out_.putc('\n');
}

namespace {

json_writer &writer(void *ctx)
{
	return *static_cast<json_writer *>(ctx);
}

void emit_open(void *ctx, const char *key, bool array)
{
	writer(ctx).open(key, array ? '[' : '{');
}

void emit_close(void *ctx, bool array)
{
	writer(ctx).close(array ? ']' : '}');
}

void emit_text(void *ctx, const char *key, const char *value, std::size_t len)
{
	writer(ctx).string(key, value, len);
}

void emit_number(void *ctx, const char *key, long long value)
{
	writer(ctx).integer(key, value);
}

void emit_boolean(void *ctx, const char *key, bool value)
{
	writer(ctx).boolean(key, value);
}

void emit_null(void *ctx, const char *key)
{
	writer(ctx).null(key);
}

void emit_real(void *ctx, const char *key, double value)
{
	writer(ctx).number(key, value);
}

} // namespace

// The emitter holds the address of w, which writer() casts back, so w must outlive it. The
// callbacks are given by position and must keep the order of record_emitter's fields.
vostrel::record_emitter json_emitter(json_writer &w)
{
	return vostrel::record_emitter{&w,	     emit_open,	   emit_close, emit_text,
				       emit_number, emit_boolean, emit_null,  emit_real};
}

void write_blob(json_writer &w, const char *name, const blob_attr *attr)
{
	vostrel::walk_blob(attr, name, json_emitter(w));
}

} // namespace tool
