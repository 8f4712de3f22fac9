// JSON output: a small writer over stdio, and the printer of blobmsg values
// that the raw view and the service modes of a modem go through.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli.h"

namespace tool {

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
	if (depth_ > 0) {
		if (!empty_[depth_])
			out_.putc(',');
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

void json_writer::begin_object(const char *name)
{
	member(name);
	out_.putc('{');
	if (depth_ < max_depth)
		depth_++;
	empty_[depth_] = true;
}

void json_writer::end_object()
{
	const bool was_empty = empty_[depth_];
	if (depth_ > 0)
		depth_--;
	if (!was_empty)
		indent();
	out_.putc('}');
}

void json_writer::begin_array(const char *name)
{
	member(name);
	out_.putc('[');
	if (depth_ < max_depth)
		depth_++;
	empty_[depth_] = true;
}

void json_writer::end_array()
{
	const bool was_empty = empty_[depth_];
	if (depth_ > 0)
		depth_--;
	if (!was_empty)
		indent();
	out_.putc(']');
}

void json_writer::string(const char *name, const char *value)
{
	if (!value) {
		null(name);
		return;
	}
	member(name);
	put_escaped(out_, value, true);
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

// The shortest form that reads back as the same double, always with a
// fraction or an exponent so that it stays a double. JSON has no infinity
// or NaN: those are written as null.
void json_writer::number(const char *name, double value)
{
	if (!std::isfinite(value)) {
		null(name);
		return;
	}
	char text[40];
	for (int digits = 15; digits <= 17; digits++) {
		std::snprintf(text, sizeof(text), "%.*g", digits, value);
		if (std::strtod(text, nullptr) == value)
			break;
	}
	if (!std::strpbrk(text, ".eE"))
		std::strcat(text, ".0");
	member(name);
	out_.put(text);
}

void json_writer::null(const char *name)
{
	member(name);
	out_.put("null");
}

void json_writer::finish()
{
	out_.putc('\n');
}

namespace {

uint64_t read_be(const void *data, std::size_t n)
{
	const auto *p = static_cast<const unsigned char *>(data);
	uint64_t v = 0;
	for (std::size_t i = 0; i < n; i++)
		v = v << 8 | p[i];
	return v;
}

// Deeper than json-c ever nests; a hand-made blob that goes further is cut
// there rather than recursing without end.
constexpr int max_blob_depth = 100;

void write_value(json_writer &w, const char *name, const blob_attr *attr, int depth);

void write_members(json_writer &w, const blob_attr *container, bool named, int depth)
{
	blob_attr *cur;
	size_t rem;
	blobmsg_for_each_attr(cur, container, rem)
	{
		if (!vostrel::attr_is_sound(cur) || !blob_is_extended(cur)) {
			if (!named)
				w.null(nullptr);
			continue;
		}
		write_value(w, named ? blobmsg_name(cur) : nullptr, cur, depth + 1);
	}
}

void write_value(json_writer &w, const char *name, const blob_attr *attr, int depth)
{
	const void *data = blobmsg_data(attr);
	const std::size_t len = blobmsg_data_len(attr);
	switch (depth > max_blob_depth ? -1 : static_cast<int>(blob_id(attr))) {
	case BLOBMSG_TYPE_TABLE:
		w.begin_object(name);
		write_members(w, attr, true, depth);
		w.end_object();
		return;
	case BLOBMSG_TYPE_ARRAY:
		w.begin_array(name);
		write_members(w, attr, false, depth);
		w.end_array();
		return;
	case BLOBMSG_TYPE_STRING:
		w.string(name, static_cast<const char *>(data), len);
		return;
	case BLOBMSG_TYPE_INT64:
		if (len == 8) {
			w.integer(name, static_cast<int64_t>(read_be(data, 8)));
			return;
		}
		break;
	case BLOBMSG_TYPE_INT32:
		if (len == 4) {
			w.integer(name, static_cast<int32_t>(read_be(data, 4)));
			return;
		}
		break;
	case BLOBMSG_TYPE_INT16:
		if (len == 2) {
			w.integer(name, static_cast<int16_t>(read_be(data, 2)));
			return;
		}
		break;
	case BLOBMSG_TYPE_BOOL:
		if (len == 1) {
			w.boolean(name, *static_cast<const unsigned char *>(data) != 0);
			return;
		}
		break;
	case BLOBMSG_TYPE_DOUBLE:
		if (len >= 8) {
			const uint64_t bits = read_be(data, 8);
			double value;
			std::memcpy(&value, &bits, sizeof(value));
			w.number(name, value);
			return;
		}
		break;
	default:
		break;
	}
	w.null(name);
}

} // namespace

void write_blob(json_writer &w, const char *name, const blob_attr *attr)
{
	if (!vostrel::attr_is_sound(attr)) {
		w.null(name);
		return;
	}
	if (!blob_is_extended(attr)) {
		// A buffer head: a table without a name header.
		w.begin_object(name);
		write_members(w, attr, true, 0);
		w.end_object();
		return;
	}
	write_value(w, name, attr, 0);
}

} // namespace tool
