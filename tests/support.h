// SPDX-License-Identifier: ISC
// Shared test fixtures: a temporary folder holding the primary and fallback
// board files, captured log lines, and blobs made from JSON text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "internal.h"

namespace test {

// Log lines written by the library since the last clear.
std::vector<std::string> &log_lines();
int log_count(const std::string &text);

// A heap blob released with free().
struct free_deleter {
	void operator()(void *p) const { std::free(p); }
};
using blob_ptr = std::unique_ptr<blob_attr, free_deleter>;

// The head table of a buffer filled from JSON text (an object), copied out.
blob_ptr blob_from_json(const std::string &json);
// The first member of a table or array blob with that name, or NULL.
blob_attr *member(const blob_attr *table, const std::string &name);

// Each test gets its own folder with "board.json" as the primary file and
// "fallback.json" as the fallback, an empty cache, and captured log lines.
class BoardFiles : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	std::string primary() const { return dir_ + "/board.json"; }
	std::string fallback() const { return dir_ + "/fallback.json"; }
	std::string dir() const { return dir_; }

	void write_primary(const std::string &content);
	// Written with mode 0644, as a fallback must be to be trusted.
	void write_fallback(const std::string &content);
	static void write_file(const std::string &path, const std::string &content);
	// Both files afresh: each one given (not NULL) is written, the other
	// one is not there.
	void lay_out(const char *primary_text, const char *fallback_text);

private:
	std::string dir_;
};

// A minimal complete document with the given extra top-level members
// (a comma-separated JSON fragment, may be empty).
std::string board_json(const std::string &extra = "");

} // namespace test
