// SPDX-License-Identifier: ISC
// The bindings' questions, answered from one snapshot (answer.h).

#include "answer.h"

#include "internal.h"

namespace vostrel {

namespace {

// The document view, as `vostrel show --json` prints it.
answer board(const fresh_view &view, const record_emitter &out)
{
	if (!view.view)
		return answer::no_board;
	walk_view(*view.view, out);
	return answer::given;
}

answer walked(const blob_attr *attr, const record_emitter &out)
{
	walk_blob(attr, nullptr, out);
	return answer::given;
}

// The document, or its first top-level member q.name.
answer raw(const question &q, const fresh_view &view, const record_emitter &out)
{
	if (!q.name)
		return view.doc ? walked(view.doc, out) : answer::no_board;
	int status;
	if (const blob_attr *attr = fresh_member(view, q.name, &status))
		return walked(attr, out);
	return status == fresh_missing ? answer::no_member : answer::no_board;
}

answer feature(const question &q, const fresh_view &view, const record_emitter &out)
{
	const int status = fresh_feature(view, q.name);
	if (status != fresh_found && status != fresh_missing)
		return answer::no_board;
	out.boolean(out.ctx, nullptr, status == fresh_found);
	return answer::given;
}

answer modem(const question &q, const fresh_view &view, const record_emitter &out)
{
	if (!view.view)
		return answer::no_board;
	const int index = view_find_modem(view.doc, q.name, q.by_num, q.num);
	if (index < 0)
		return answer::no_modem;
	walk_view_modem(view.doc, index, out);
	return answer::given;
}

// The linter on the chosen files, as `vostrel check` runs it: on the one
// file that file(PATH) chose alone.
answer check(const question &q, const record_emitter &out)
{
	tool::kept_findings &kept = *q.kept;
	tool::check_options opt;
	opt.profile = q.profile;
	opt.installed = &fresh_files();
	if (!kept.start(tool::kept_findings::reply_limit))
		return answer::no_memory;
	const int status = tool::lint_kept(opt, kept, q.file ? fresh_files().primary : nullptr);
	if (kept.lost())
		return answer::no_memory;
	tool::emit_reply(kept, status, out);
	return answer::given;
}

// The files q's interpreter chose, one snapshot of them (but for check,
// whose linter reads the files itself), and the answer from it.
answer asked(const question &q, const record_emitter &out)
{
	fresh_use(q.file, q.board_files ? *q.board_files : default_paths, q.quiet);
	if (q.what == ask::check)
		return check(q, out);
	const fresh_view view = fresh_take();
	switch (q.what) {
	case ask::raw: return raw(q, view, out);
	case ask::feature: return feature(q, view, out);
	case ask::modem: return modem(q, view, out);
	default: return board(view, out);
	}
}

} // namespace

reply ask_board(const question &q, const record_emitter &out)
{
	const answer a = asked(q, out);
	return {a, a == answer::no_board ? fresh_why() : nullptr};
}

} // namespace vostrel
