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
	std::free(const_cast<char *>(x.f.path));
	std::free(const_cast<char *>(x.f.message));
	std::free(const_cast<char *>(x.mend.text));
	std::free(const_cast<char *>(x.mend.description));
	x = item{};
}

bool kept_findings::copy(item &x, const finding &f)
{
	x.f = f;
	x.f.path = strdup(f.path);
	x.f.message = strdup(f.message);
	x.mend = fix{f.mend ? strdup(f.mend->description) : nullptr, f.mend ? strdup(f.mend->text) : nullptr};
	x.f.mend = nullptr;
	if (!x.f.path || !x.f.message || (f.mend && (!x.mend.text || !x.mend.description))) {
		release(x);
		return false;
	}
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
	if (k.count_ < k.limit_) {
		if (!k.copy(k.items_[k.count_], f)) {
			k.lost_ = true; // no memory for it: counted, not kept
			return;
		}
		k.items_[k.count_].seq = x.seq;
		// Once full, the kept ones are made a heap: the last on top.
		if (++k.count_ == k.limit_)
			k.make_heap();
		return;
	}
	// Full: it replaces the last kept one if it comes before it.
	if (!k.count_ || !before(x, k.items_[0]))
		return;
	item fresh;
	if (!k.copy(fresh, f)) {
		k.lost_ = true;
		return;
	}
	fresh.seq = x.seq;
	release(k.items_[0]);
	k.items_[0] = fresh;
	k.sift_down(0);
}

void kept_findings::make_heap()
{
	for (std::size_t i = count_ / 2; i-- > 0;)
		sift_down(i);
}

void kept_findings::finish()
{
	// Heap sort: the last in file order goes to the end, one at a time.
	make_heap();
	const std::size_t n = count_;
	while (count_ > 1) {
		const item t = items_[0];
		items_[0] = items_[count_ - 1];
		items_[count_ - 1] = t;
		count_--;
		sift_down(0);
	}
	count_ = n;
	for (std::size_t i = 0; i < count_; i++)
		items_[i].f.mend = items_[i].mend.text ? &items_[i].mend : nullptr;
}

namespace {

void number(const vostrel::record_emitter &e, const char *key, unsigned long long n)
{
	e.number(e.ctx, key, static_cast<long long>(n));
}

void text(const vostrel::record_emitter &e, const char *key, const char *value)
{
	e.text(e.ctx, key, value, std::strlen(value));
}

} // namespace

int lint_kept(const check_options &opt, kept_findings &kept, const char *path)
{
	const lint_file alone{path, path};
	const int status = lint(path ? &alone : nullptr, path ? 1 : 0, opt, kept.sink());
	kept.finish();
	return status;
}

void emit_reply(const kept_findings &kept, int status, const vostrel::record_emitter &out)
{
	out.open(out.ctx, nullptr, false);
	number(out, "status", static_cast<unsigned long long>(status));
	number(out, "total", kept.total());
	out.open(out.ctx, "findings", true);
	for (std::size_t i = 0; i < kept.size(); i++) {
		const finding &f = kept.at(i);
		out.open(out.ctx, nullptr, false);
		text(out, "file", kept.file_name(f.file));
		if (f.at.line) {
			number(out, "line", f.at.line);
			number(out, "column", f.at.column);
		}
		if (f.at.end_line) {
			number(out, "end_line", f.at.end_line);
			number(out, "end_column", f.at.end_column);
		}
		text(out, "level", level_name(f.lvl));
		text(out, "rule", rule_of(f.rule).id());
		text(out, "path", shown_path(f.path, f.at));
		text(out, "message", f.message);
		number(out, "count", f.count);
		if (f.mend) {
			out.open(out.ctx, "fix", false);
			text(out, "description", f.mend->description);
			text(out, "text", f.mend->text);
			out.close(out.ctx, false);
		}
		out.close(out.ctx, false);
	}
	out.close(out.ctx, true);
	out.close(out.ctx, false);
}

} // namespace tool
