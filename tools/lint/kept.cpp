// SPDX-License-Identifier: ISC
// The first findings of a run in file order, in bounded memory: the first
// limit findings as they come, then a heap of them with the last on top,
// which a finding that comes earlier in the file replaces.

#include "kept.h"

#include <cstdlib>
#include <cstring>

namespace tool {

bool kept_findings::start(std::size_t limit)
{
	release();
	items_ = limit ? static_cast<item *>(std::calloc(limit, sizeof(item))) : nullptr;
	limit_ = items_ ? limit : 0;
	return items_ || !limit;
}

void kept_findings::release()
{
	for (std::size_t i = 0; i < count_; i++)
		release(items_[i]);
	std::free(items_);
	items_ = nullptr;
	limit_ = count_ = total_ = 0;
	seq_ = 0;
	lost_ = false;
	for (const char *&name : files_)
		name = nullptr;
}

finding_sink kept_findings::sink()
{
	return finding_sink{take_file, take, this};
}

const char *kept_findings::file_name(int file) const
{
	return file >= 0 && file < static_cast<int>(sizeof(files_) / sizeof(files_[0])) && files_[file]
		       ? files_[file]
		       : "";
}

// File order: the file, its line and column, then the order found.
bool kept_findings::before(const item &a, const item &b)
{
	if (a.f.file != b.f.file)
		return a.f.file < b.f.file;
	if (a.f.at.line != b.f.at.line)
		return a.f.at.line < b.f.at.line;
	if (a.f.at.column != b.f.at.column)
		return a.f.at.column < b.f.at.column;
	return a.seq < b.seq;
}

void kept_findings::take_file(void *context, int file, const char *name)
{
	auto &k = *static_cast<kept_findings *>(context);
	if (file >= 0 && file < static_cast<int>(sizeof(k.files_) / sizeof(k.files_[0])))
		k.files_[file] = name;
}

void kept_findings::release(item &x)
{
	std::free(const_cast<char *>(x.f.path)); // with the other texts, in one block
	x = item{};
}

bool copy_texts(const finding &f, char *copies[4])
{
	const char *texts[4] = {f.path, f.message, f.mend ? f.mend->description : nullptr,
				f.mend ? f.mend->text : nullptr};
	std::size_t sizes[4], total = 0;
	for (int i = 0; i < 4; i++) {
		sizes[i] = texts[i] ? std::strlen(texts[i]) + 1 : 0;
		total += sizes[i];
	}
	char *at = static_cast<char *>(std::calloc(1, total));
	if (!at)
		return false;
	for (int i = 0; i < 4; i++) {
		copies[i] = texts[i] ? static_cast<char *>(std::memcpy(at, texts[i], sizes[i])) : nullptr;
		at += sizes[i];
	}
	return true;
}

bool kept_findings::copy(item &x, const finding &f)
{
	char *copies[4];
	if (!copy_texts(f, copies))
		return false;
	x.f = f;
	x.f.path = copies[0];
	x.f.message = copies[1];
	x.f.mend = nullptr;
	x.mend = fix{copies[2], copies[3]};
	return true;
}

void kept_findings::sift_down(std::size_t i)
{
	for (;;) {
		std::size_t last = i;
		const std::size_t left = 2 * i + 1, right = left + 1;
		if (left < count_ && before(items_[last], items_[left]))
			last = left;
		if (right < count_ && before(items_[last], items_[right]))
			last = right;
		if (last == i)
			return;
		const item t = items_[last];
		items_[last] = items_[i];
		items_[i] = t;
		i = last;
	}
}

void kept_findings::take(void *context, const finding &f)
{
	auto &k = *static_cast<kept_findings *>(context);
	k.total_++;
	item x{f, k.seq_++, fix{nullptr, nullptr}};
	// Once full, it replaces the last kept one if it comes before it.
	const bool room = k.count_ < k.limit_;
	if (!room && (!k.count_ || !before(x, k.items_[0])))
		return;
	if (!k.copy(x, f)) {
		k.lost_ = true; // no memory for it: counted, not kept
		return;
	}
	if (room) {
		k.items_[k.count_++] = x;
		// Once full, the kept ones are made a heap: the last on top.
		if (k.count_ == k.limit_)
			k.make_heap();
		return;
	}
	release(k.items_[0]);
	k.items_[0] = x;
	k.sift_down(0);
}

void kept_findings::make_heap()
{
	for (std::size_t i = count_ / 2; i-- > 0;)
		sift_down(i);
}

int kept_findings::compare(const void *a, const void *b)
{
	return before(*static_cast<const item *>(a), *static_cast<const item *>(b)) ? -1 : 1;
}

void kept_findings::finish()
{
	// No two have the same place in the order found.
	if (count_ > 1)
		std::qsort(items_, count_, sizeof(item), compare);
	for (std::size_t i = 0; i < count_; i++)
		items_[i].f.mend = items_[i].mend.text ? &items_[i].mend : nullptr;
}

int lint_kept(const check_options &opt, kept_findings &kept, const char *path)
{
	const lint_file alone{path, path};
	const int status = lint(path ? &alone : nullptr, path ? 1 : 0, opt, kept.sink());
	kept.finish();
	return status;
}

void emit_reply(const kept_findings &kept, int status, const vostrel::record_emitter &out)
{
	const vostrel::emit e{out};
	e.open(nullptr);
	e.number("status", status);
	e.number("total", static_cast<long long>(kept.total()));
	e.open("findings", true);
	for (std::size_t i = 0; i < kept.size(); i++) {
		const finding &f = kept.at(i);
		e.open(nullptr);
		e.string("file", kept.file_name(f.file));
		if (f.at.line) {
			e.number("line", static_cast<long long>(f.at.line));
			e.number("column", static_cast<long long>(f.at.column));
		}
		if (f.at.end_line) {
			e.number("end_line", static_cast<long long>(f.at.end_line));
			e.number("end_column", static_cast<long long>(f.at.end_column));
		}
		e.string("level", level_name(f.lvl));
		e.string("rule", rule_of(f.rule).id());
		e.string("path", shown_path(f.path, f.at));
		e.string("message", f.message);
		e.number("count", static_cast<long long>(f.count));
		if (f.mend) {
			e.open("fix");
			e.string("description", f.mend->description);
			e.string("text", f.mend->text);
			e.close();
		}
		e.close();
	}
	e.close(true);
	e.close();
}

} // namespace tool
