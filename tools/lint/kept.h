// SPDX-License-Identifier: ISC
// The first findings of a run in file order, for a reply of bounded size
// from a long-lived process (the bindings' check() in rpcd): at most a fixed
// number of them are ever held, each with texts of its own, however many
// the run finds; the rest are only counted.
#pragma once

#include <cstddef>

#include "lint.h"
#include "walk.h"

namespace tool {

class kept_findings {
public:
	// What a binding's reply holds at most.
	static constexpr std::size_t reply_limit = 1000;

	kept_findings() = default;
	~kept_findings() { release(); }
	kept_findings(const kept_findings &) = delete;
	kept_findings &operator=(const kept_findings &) = delete;

	// Makes room for limit findings, releasing any kept before; false
	// without memory for them.
	bool start(std::size_t limit);
	// Gives back every finding and the room for them.
	void release() VOSTREL_TOOLS_NAME(kept_findings_release);

	// The sink that fills it. File names must outlive it.
	finding_sink sink();
	// Once the run is over: the kept findings in file order (as the
	// command prints them), at(0) to at(size() - 1).
	void finish();

	std::size_t size() const { return count_; }
	const finding &at(std::size_t i) const { return items_[i].f; }
	const char *file_name(int file) const;
	// Every finding of the run, kept or not.
	std::size_t total() const { return total_; }
	// Whether a finding that belonged among the kept ones had no memory.
	bool lost() const { return lost_; }

private:
	struct item {
		finding f;
		unsigned long seq;
		fix mend;
	};
	static bool before(const item &a, const item &b);
	static int compare(const void *a, const void *b);
	static void take_file(void *context, int file, const char *name);
	static void take(void *context, const finding &f);
	static void release(item &x);
	bool lost_ = false; // a finding had no memory to be kept
	void sift_down(std::size_t i);
	void make_heap();
	bool copy(item &x, const finding &f);

	// Once full, a heap with the last in file order on top; in file order
	// after finish().
	item *items_ = nullptr;
	std::size_t limit_ = 0, count_ = 0, total_ = 0;
	unsigned long seq_ = 0;
	const char *files_[64] = {};
};

// The path of a finding as the formats show it: "(top level)" for the
// document as a whole, "" for the file as a whole (no place in it).
inline const char *shown_path(const char *path, const span &at)
{
	return path[0] ? path : at.line ? "(top level)" : "";
}

// The linter on the files a binding reads (the library's two, or the one
// file path when it is not NULL) into kept, which start() has made room in;
// its findings are then in file order. Returns the run's status.
int lint_kept(const check_options &opt, kept_findings &kept, const char *path = nullptr);

// A binding's reply, as one object through out: {"status", "total",
// "findings": [...]}, each finding with the members `vostrel check --format
// json` gives it, the kept ones in file order, and total the number there
// were in all. It owns nothing: out may leave it at any point (a Lua error).
void emit_reply(const kept_findings &kept, int status, const vostrel::record_emitter &out);

} // namespace tool
