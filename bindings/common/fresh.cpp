// SPDX-License-Identifier: ISC
// The snapshot in front of the library's cache (fresh.h).

#include "fresh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>

#include "internal.h"
#include "walk.h"

namespace vostrel {

namespace {

// What stat(2) says about one path, in the fields that change when a file is
// written, replaced, moved, chmod-ed or removed; for the fallback also what
// lstat(2) says about the path itself, since the loader's trust in a link
// depends on the link's owner, not only on the file it names.
struct identity {
	int error = 0; // errno of a failed stat, else 0
	dev_t dev = 0;
	ino_t ino = 0;
	off_t size = 0;
	timespec mtime{};
	timespec ctime{};
	mode_t mode = 0;
	uid_t uid = 0;
	ino_t link_ino = 0; // the path's own inode and change time (fallback)
	timespec link_ctime{};
};

bool same_time(const timespec &a, const timespec &b)
{
	return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool same(const identity &a, const identity &b)
{
	return a.error == b.error && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
	       same_time(a.mtime, b.mtime) && same_time(a.ctime, b.ctime) && a.mode == b.mode &&
	       a.uid == b.uid && a.link_ino == b.link_ino && same_time(a.link_ctime, b.link_ctime);
}

void take_status(identity &id, const struct stat &st)
{
	id.dev = st.st_dev;
	id.ino = st.st_ino;
	id.size = st.st_size;
	id.mtime = st.st_mtim;
	id.ctime = st.st_ctim;
	id.mode = st.st_mode;
	id.uid = st.st_uid;
}

// The primary file costs one stat(2); the fallback an lstat(2) as well.
identity identify(const char *path, bool fallback)
{
	identity id;
	struct stat st;
	if (!path) {
		id.error = ENOENT;
		return id;
	}
	if (fallback && lstat(path, &st) == 0) {
		id.link_ino = st.st_ino;
		id.link_ctime = st.st_ctim;
	}
	if (stat(path, &st) != 0)
		id.error = errno;
	else
		take_status(id, st);
	return id;
}

// Whether a read overlapped a write: the descriptor's size or times moved
// between before and after.
bool moved(const struct stat &before, const struct stat &after)
{
	return before.st_size != after.st_size || !same_time(before.st_mtim, after.st_mtim) ||
	       !same_time(before.st_ctim, after.st_ctim);
}

// Whether a file changed within the second of the read (or later, by a clock
// set back): a rewrite in that same second may leave every field of its
// identity as it was, on a file system that keeps whole seconds.
bool racy(const identity &id, const timespec &read_at)
{
	return id.error == 0 &&
	       (id.mtime.tv_sec >= read_at.tv_sec || id.ctime.tv_sec >= read_at.tv_sec);
}

// How often a read that overlapped a write, or whose text did not parse
// while the file was being changed, is made again before the call reports
// it.
constexpr int read_tries = 4;

// Reads past this size give their memory back to the system when done: a
// long-lived process keeps no heap grown for a large or refused board.
constexpr off_t large_read = 256 * 1024;

// The paths the identity belongs to, kept as text: the loader's paths may be
// pointed elsewhere (file(PATH), tests, tools) between calls.
constexpr std::size_t path_room = fresh_path_max + 1;

struct watched {
	bool set = false; // a path was given
	identity id;
};

// Everything here starts as zero bytes: the state lies in .bss, whose pages
// a process that loads the module but never calls it does not own, and a
// call writes only the pages of the fields it sets. The small fields come
// first, the text buffers last: both paths are kept one after the other in
// names, so that a call of the usual kind writes the first page or two of
// the state and nothing of the buffers past their first bytes. status is
// set by every read before it is given out.
struct state {
	bool valid = false;          // a snapshot for the files as watched
	bool primary_serves = false; // only the primary is checked
	bool racy = false;           // read again on the next call
	bool record_built = false;
	int status = 0;
	watched files[2];
	board_view view{}; // its doc is the snapshot's, its paths point at names
	// The primary's path and its NUL, then the fallback's (an empty text for
	// a file not given).
	char names[2 * path_room] = "";
	char why[2 * path_room + 512] = "";
};

state cache;

// The files the bindings chose (fresh_use), kept apart from the library's
// paths; chosen is false until a binding has chosen.
struct chosen_files {
	bool chosen = false;
	bool quiet = false;
	board_paths files{};
	char alone[fresh_path_max + 1] = "";
} use;

const board_paths &files_now()
{
	return use.chosen ? use.files : paths;
}

// The path files[i] was read from (meaningful while files[i].set).
const char *watched_path(int i)
{
	return i == 0 ? cache.names : cache.names + std::strlen(cache.names) + 1;
}

bool same_path(int i, const char *path)
{
	const watched &w = cache.files[i];
	return path ? w.set && std::strcmp(watched_path(i), path) == 0 : !w.set;
}

// Keeps now[] as the paths the identity belongs to.
void watch_paths(const char *const now[2])
{
	std::size_t at = 0;
	for (int i = 0; i < 2; i++) {
		const char *path = now[i] ? now[i] : "";
		const std::size_t len = strnlen(path, fresh_path_max); // cut as file(PATH) refuses
		std::memcpy(cache.names + at, path, len);
		cache.names[at + len] = '\0';
		at += len + 1;
		cache.files[i].set = now[i] != nullptr;
	}
}

void drop_snapshot()
{
	std::free(cache.view.doc);
	cache.view = board_view{};
	cache.view.chosen = -1;
	cache.view.record_status = fresh_no_board;
	// Only this layer fills the library's cache in a binding's process:
	// while no record was built it is empty, and releasing it would write
	// its pages for nothing.
	if (cache.record_built)
		vostrel_free();
	cache.record_built = false;
	cache.valid = false;
}

// Whether the files are as the snapshot was read from: no system call for
// a racy snapshot (it is read again), one stat(2) while the primary serves.
bool unchanged()
{
	const board_paths &files = files_now();
	const char *now[2] = {files.primary, files.fallback};
	if (!cache.valid || cache.racy || !same_path(0, now[0]) || !same_path(1, now[1]))
		return false;
	const int checked = cache.primary_serves ? 1 : 2;
	for (int i = 0; i < checked; i++)
		if (!same(identify(now[i], i == 1), cache.files[i].id))
			return false;
	return true;
}

void explain(const board_view &v)
{
	describe_failure(v, cache.why, sizeof(cache.why));
}

void explain_memory()
{
	std::snprintf(cache.why, sizeof(cache.why), "no board description: out of memory reading it");
}

void explain_overlap(const board_view &v)
{
	std::size_t len = append(cache.why, sizeof(cache.why), 0, "no board description");
	const char *sep = ": ";
	for (const file_verdict &f : v.files) {
		if (!f.stated || !moved(f.before, f.after))
			continue;
		len = append(cache.why, sizeof(cache.why), len,
			     "%s%s: changed while it was read, %d times in a row", sep, f.path, read_tries);
		sep = "; ";
	}
}

bool out_of_memory(int got, const board_view &v)
{
	if (got == fresh_no_memory)
		return true;
	for (const file_verdict &f : v.files)
		if (f.kind == refusal_kind::memory)
			return true;
	return false;
}

bool overlapped(const board_view &v)
{
	for (const file_verdict &f : v.files)
		if (f.stated && moved(f.before, f.after))
			return true;
	return false;
}

// A text that did not parse, of a file changed within the second of the
// read: perhaps read half way through a rewrite in place.
bool half_written(const board_view &v, const timespec &read_at)
{
	for (const file_verdict &f : v.files) {
		if (!f.stated || (f.kind != refusal_kind::syntax && f.kind != refusal_kind::empty))
			continue;
		identity id;
		take_status(id, f.after);
		if (racy(id, read_at))
			return true;
	}
	return false;
}

// Whether the new read holds what the snapshot holds, byte for byte: a racy
// snapshot read again keeps its document and record (and their pointers).
bool same_content(const board_view &v)
{
	const board_view &old = cache.view;
	if (!cache.valid || v.chosen != old.chosen || v.record_status != old.record_status)
		return false;
	if (!v.doc || !old.doc)
		return !v.doc && !old.doc;
	const std::size_t size = blob_pad_len(v.doc);
	return size == blob_pad_len(old.doc) && std::memcmp(v.doc, old.doc, size) == 0;
}

// Hands the heap's free memory back to the system: glibc keeps what a large
// read left free in its heap for the process to use again, and a process
// such as rpcd may never need it again.
void give_back()
{
#if defined(__GLIBC__)
	malloc_trim(0);
#endif
	// musl's allocator gives large blocks back by itself.
}

// Whether a read or a snapshot held enough of the heap to give back.
bool large(const board_view &v)
{
	if (v.doc && blob_pad_len(v.doc) > large_read)
		return true;
	for (const file_verdict &f : v.files)
		if (f.stated && f.before.st_size > large_read)
			return true;
	return false;
}

// Reads both files again, as the view reads them, and makes the result the
// snapshot.
void reload()
{
	const board_paths &files = files_now();
	const char *now[2] = {files.primary, files.fallback};
	timespec read_at{};
	clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
	// The identity before the read: a change after this point shows on the
	// next call.
	identity ids[2] = {identify(now[0], false), identify(now[1], true)};
	board_view v;
	int got = fresh_no_board;
	bool memory = false;
	for (int tries = 1;; tries++) {
		got = load_view(&v, files);
		memory = out_of_memory(got, v);
		if (memory || tries == read_tries || (!overlapped(v) && !half_written(v, read_at)))
			break;
		std::free(v.doc);
	}
	// A large read, or a large snapshot about to go: its memory goes back
	// to the system once the call is done with it.
	const bool trim = large(v) || large(cache.view);

	if (memory || overlapped(v)) {
		// Not remembered: the next call reads again.
		std::free(v.doc);
		drop_snapshot();
		if (memory) {
			explain_memory();
			cache.status = cache.view.record_status = fresh_no_memory;
		} else {
			explain_overlap(v);
			cache.status = fresh_no_board;
		}
		if (trim)
			give_back();
		return;
	}

	// What was read is the identity: the descriptor's status, where a file
	// was read, with the link's own status taken before.
	for (int i = 0; i < 2; i++) {
		if (v.files[i].stated)
			take_status(ids[i], v.files[i].before);
	}
	bool identity_changed = !cache.valid;
	for (int i = 0; i < 2; i++) {
		identity_changed = identity_changed || !same_path(i, now[i]) ||
				   !same(cache.files[i].id, ids[i]);
		cache.files[i].id = ids[i];
	}
	if (identity_changed)
		watch_paths(now);

	// The verdicts name the files by the paths kept here: the loader's may
	// be pointed elsewhere before the snapshot is used again.
	for (int i = 0; i < 2; i++)
		v.files[i].path = cache.files[i].set ? watched_path(i) : nullptr;
	if (same_content(v)) {
		// The same document, with this read's verdicts.
		std::free(v.doc);
		v.doc = cache.view.doc;
	} else {
		drop_snapshot();
		cache.status = got == fresh_found ? fresh_found : fresh_no_board;
	}
	cache.view = v;
	cache.valid = true;
	cache.primary_serves = v.files[0].state == file_verdict::accepted;
	cache.racy = racy(ids[0], read_at) || (!cache.primary_serves && racy(ids[1], read_at));
	if (cache.view.record_status != fresh_found) {
		explain(v);
		if (identity_changed && !use.quiet)
			log_error("vostrel_get error");
	}
	if (trim)
		give_back();
}

} // namespace

bool fresh_use(const char *file, const board_paths &board_files, bool quiet)
{
	if (!file) {
		use.files = board_files;
	} else {
		const std::size_t len = std::strlen(file);
		if (len > fresh_path_max)
			return false;
		std::memmove(use.alone, file, len + 1);
		use.files = {use.alone, nullptr};
	}
	use.chosen = true;
	use.quiet = quiet;
	return true;
}

const board_paths &fresh_files()
{
	return files_now();
}

void fresh_give_back()
{
	give_back();
}

fresh_view fresh_take()
{
	if (!unchanged())
		reload();
	if (!cache.valid || cache.status != fresh_found)
		return {cache.status, nullptr, nullptr, cache.view.record_status};
	return {cache.status, &cache.view, cache.view.doc, cache.view.record_status};
}

const vostrel_board *fresh_record(const fresh_view &view, int *status)
{
	*status = view.record_status;
	if (view.record_status != fresh_found || view.doc != cache.view.doc || !view.doc)
		return nullptr;
	if (!cache.record_built) {
		board_cache_build(cache.view.doc);
		cache.record_built = true;
	}
	return &g_board_cache;
}

const blob_attr *fresh_member(const fresh_view &view, const char *name, int *status)
{
	*status = view.status;
	if (view.status != fresh_found || !view.doc)
		return nullptr;
	const blob_attr *found = name ? member_of(view.doc, name) : nullptr;
	*status = found ? fresh_found : fresh_missing;
	return found;
}

int fresh_feature(const fresh_view &view, const char *name)
{
	if (!name)
		return fresh_no_board;
	if (view.status != fresh_found || !view.doc)
		return view.status;
	// As the command answers it, from the document: a board without
	// "hwinfo" has no feature set.
	return hwinfo_table_true(member_of(view.doc, "hwinfo"), name) ? fresh_found : fresh_missing;
}

int fresh_default_modem(const fresh_view &view, vostrel_modem *m)
{
	int status;
	return fresh_record(view, &status) ? vostrel_get_default_modem(m) : status;
}

int fresh_modem_by_id(const fresh_view &view, const char *id, vostrel_modem *m)
{
	int status;
	return fresh_record(view, &status) ? vostrel_get_modem_by_id(id, m) : status;
}

int fresh_modem_by_num(const fresh_view &view, int num, vostrel_modem *m)
{
	int status;
	return fresh_record(view, &status) ? vostrel_get_modem_by_num(num, m) : status;
}

const char *fresh_why()
{
	return cache.why;
}

const vostrel_board *fresh_board(int *status)
{
	return fresh_record(fresh_take(), status);
}

const blob_attr *fresh_document(int *status)
{
	const fresh_view view = fresh_take();
	*status = view.status;
	return view.status == fresh_found ? view.doc : nullptr;
}

const blob_attr *fresh_section(const char *name, int *status)
{
	return fresh_member(fresh_take(), name, status);
}

int fresh_feature(const char *name)
{
	return fresh_feature(fresh_take(), name);
}

int fresh_default_modem(vostrel_modem *m)
{
	return fresh_default_modem(fresh_take(), m);
}

int fresh_modem_by_id(const char *id, vostrel_modem *m)
{
	return fresh_modem_by_id(fresh_take(), id, m);
}

int fresh_modem_by_num(int num, vostrel_modem *m)
{
	return fresh_modem_by_num(fresh_take(), num, m);
}

void fresh_release()
{
	use.chosen = false;
	drop_snapshot();
	cache.racy = false;
	cache.primary_serves = false;
	for (watched &w : cache.files)
		w = watched{};
}

} // namespace vostrel
