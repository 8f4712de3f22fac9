// SPDX-License-Identifier: ISC
// JSON output of the command: a small writer, and the emitter that writes the
// record walker's stream through it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output.h"
#include "walk.h"

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

// A double as JSON: the shortest form that reads back as the same double,
// always with a fraction or an exponent so that it stays a double. JSON has
// no infinity or NaN: those are written as null.
void put_json_real(sink &s, double value);

class json_writer {
public:
	explicit json_writer(FILE *f, bool pretty = true);

	// name is the member name inside an object, NULL inside an array or
	// for the top value.
	void begin_object(const char *name = nullptr);
	void end_object();
	void begin_array(const char *name = nullptr);
	void end_array();
	void string(const char *name, const char *value); // NULL value: null
	void string(const char *name, const char *value, std::size_t n);
	void integer(const char *name, int64_t value);
	void boolean(const char *name, bool value);
	void number(const char *name, double value);
	void null(const char *name);
	// Ends the document with a newline.
	void finish();
	// begin_object or begin_array by the opening bracket, and their ends
	// by the closing one.
	void open(const char *name, char bracket);
	void close(char bracket);

private:
	static constexpr int max_depth = 128;
	void member(const char *name);
	void indent();
	sink out_;
	bool pretty_;
	int depth_;
	bool empty_[max_depth + 1];
};

// The record walker's stream written through w.
vostrel::record_emitter json_emitter(json_writer &w);

// A blobmsg value as JSON, as the record walker gives it (walk_blob).
void write_blob(json_writer &w, const char *name, const blob_attr *attr);

#pragma GCC visibility pop

} // namespace tool
