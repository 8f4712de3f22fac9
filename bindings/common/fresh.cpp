// SPDX-License-Identifier: ISC
// The freshness check in front of the library's cache (fresh.h).

#include "fresh.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "internal.h"

namespace vostrel {

namespace {

// What stat(2) says about one path, in the fields that change when a file is
// written, replaced, moved, chmod-ed or removed; and what lstat(2) says about
// the path itself, since the loader's trust in a symbolic link depends on the
// link (its owner), not only on the file it names.
struct identity {
	int error = 0; // errno of a failed stat, else 0
	dev_t dev = 0;
	ino_t ino = 0;
	off_t size = 0;
	timespec mtime{};
	timespec ctime{};
	mode_t mode = 0;
	ino_t link_ino = 0; // the path's own inode and change time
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
	       a.link_ino == b.link_ino && same_time(a.link_ctime, b.link_ctime);
}

identity identify(const char *path)
{
	identity id;
	struct stat st;
	if (path && lstat(path, &st) == 0) {
		id.link_ino = st.st_ino;
		id.link_ctime = st.st_ctim;
	}
	if (!path) {
		id.error = ENOENT;
	} else if (stat(path, &st) != 0) {
		id.error = errno;
	} else {
		id.dev = st.st_dev;
		id.ino = st.st_ino;
		id.size = st.st_size;
		id.mtime = st.st_mtim;
		id.ctime = st.st_ctim;
		id.mode = st.st_mode;
	}
	return id;
}

// A path the identity belongs to, kept as text: the loader's paths may be
// pointed elsewhere (tests, tools) between calls.
constexpr std::size_t path_room = 4096;

struct watched {
	bool set = false;
	char path[path_room];
	identity id;
};

bool same_path(const watched &w, const char *path)
{
	return path ? std::strcmp(w.path, path) == 0 : w.path[0] == '\0';
}

void watch(watched &w, const char *path, const identity &id)
{
	w.set = true;
	std::snprintf(w.path, sizeof(w.path), "%s", path ? path : "");
	w.id = id;
}

// Not built yet for the files' current identity.
constexpr int not_tried = -1;

// One file's document as the raw view reads it: status 0 with a whole
// board; 3 with what could be read (a document the record build refuses,
// whose members the raw view still finds), or an empty table.
struct file_doc {
	int status = not_tried;
	blob_attr *blob = nullptr;
};

struct state {
	watched files[2];
	int record = not_tried; // status of the record build
	file_doc docs[2];       // the primary and the fallback
	char why[2 * path_room + 256] = "";
};

state cache;

void drop_docs()
{
	for (file_doc &d : cache.docs) {
		std::free(d.blob);
		d = file_doc{};
	}
}

void drop()
{
	vostrel_free();
	cache.record = not_tried;
	drop_docs();
}

// Compares both files with what the cache was built from; on any change the
// cache is released, to be built again from the files as they are now. The
// identity is taken before the files are read: a file replaced after this
// point shows as a change on the next call.
void check_files()
{
	const char *now[2] = {paths.primary, paths.fallback};
	identity ids[2];
	bool changed = false;
	for (int i = 0; i < 2; i++) {
		ids[i] = identify(now[i]);
		const watched &w = cache.files[i];
		if (!w.set || !same_path(w, now[i]) || !same(w.id, ids[i]))
			changed = true;
	}
	if (!changed)
		return;
	drop();
	for (int i = 0; i < 2; i++)
		watch(cache.files[i], now[i], ids[i]);
}

// What is wrong with one file, in a few words, from its identity; a file that
// is there as a regular file was read and refused.
const char *file_reason(const identity &id, char *buf, std::size_t size)
{
	if (id.error) {
		std::snprintf(buf, size, "%s", std::strerror(id.error));
	} else if (!S_ISREG(id.mode)) {
		std::snprintf(buf, size, "%s", S_ISDIR(id.mode) ? "a directory" : "not a regular file");
	} else {
		std::snprintf(buf, size,
			      "not a board description the library accepts (vostrel check says why)");
	}
	return buf;
}

void explain(int status)
{
	if (status == fresh_no_memory) {
		std::snprintf(cache.why, sizeof(cache.why),
			      "no board description: out of memory reading it");
		return;
	}
	int len = std::snprintf(cache.why, sizeof(cache.why), "no board description");
	const char *sep = ": ";
	for (const watched &w : cache.files) {
		if (!w.path[0] || len < 0 || static_cast<std::size_t>(len) >= sizeof(cache.why))
			continue;
		char reason[256];
		len += std::snprintf(cache.why + len, sizeof(cache.why) - len, "%s%s: %s", sep,
				     w.path, file_reason(w.id, reason, sizeof(reason)));
		sep = "; ";
	}
}

// A status to remember for the files' current identity: out of memory passes,
// so the next call tries again.
int remembered(int status)
{
	return status == fresh_no_memory ? not_tried : status;
}

void quiet_log(int, const char *) {}

// The loader counts a document it had no memory to hold as unreadable (3),
// which would be remembered until the files change: a board that comes out
// unreadable is read once more, quietly, before that answer stands.
template <typename Load>
int settled(Load load)
{
	const int got = load();
	if (got != fresh_no_board)
		return got;
	const log_fn saved = log_sink;
	log_sink = quiet_log;
	const int again = load();
	log_sink = saved;
	return again;
}

} // namespace

const vostrel_board *fresh_board(int *status)
{
	check_files();
	int got = cache.record;
	if (got == not_tried || got == fresh_found) {
		// board_request answers from the library's cache once it is built.
		got = settled([] { return board_request(nullptr); });
		cache.record = remembered(got);
		if (got != fresh_found)
			explain(got);
	}
	*status = got;
	return got == fresh_found ? &g_board_cache : nullptr;
}

namespace {

// Reads each file once for the files' current identity, alone, as the raw
// view reads it: false when there was no memory (nothing is kept then).
bool load_docs()
{
	if (cache.docs[0].status != not_tried)
		return true;
	const board_paths saved = paths;
	const board_paths alone[2] = {{saved.primary, nullptr}, {nullptr, saved.fallback}};
	bool ok = true;
	for (int i = 0; i < 2 && ok; i++) {
		paths = alone[i];
		blob_attr *blob = nullptr;
		const int got = settled([&blob] {
			std::free(blob);
			blob = nullptr;
			return vostrel_get(nullptr, &blob);
		});
		ok = got != fresh_no_memory && blob;
		cache.docs[i] = {got, blob};
	}
	paths = saved;
	if (!ok) {
		drop_docs();
		explain(fresh_no_memory);
	}
	return ok;
}

// The whole document: the primary's when it is a whole board, else the
// fallback's, as vostrel_get(NULL) chooses.
const blob_attr *whole_document()
{
	for (const file_doc &d : cache.docs)
		if (d.status == fresh_found)
			return d.blob;
	return nullptr;
}

const blob_attr *find_member(const blob_attr *table, const char *name)
{
	blob_attr *cur;
	std::size_t rem;
	blobmsg_for_each_attr(cur, const_cast<blob_attr *>(table), rem)
	{
		if (std::strcmp(blobmsg_name(cur), name) == 0)
			return cur;
	}
	return nullptr;
}

} // namespace

const blob_attr *fresh_document(int *status)
{
	check_files();
	if (!load_docs()) {
		*status = fresh_no_memory;
		return nullptr;
	}
	const blob_attr *doc = whole_document();
	*status = doc ? fresh_found : fresh_no_board;
	if (!doc)
		explain(fresh_no_board);
	return doc;
}

// As vostrel_get(name): the first member of that name in the primary, else
// in the fallback, whether or not the file is a whole board.
const blob_attr *fresh_section(const char *name, int *status)
{
	check_files();
	if (!load_docs()) {
		*status = fresh_no_memory;
		return nullptr;
	}
	for (const file_doc &d : cache.docs) {
		const blob_attr *found = name ? find_member(d.blob, name) : nullptr;
		if (found) {
			*status = fresh_found;
			return found;
		}
	}
	if (whole_document()) {
		*status = fresh_missing;
		return nullptr;
	}
	*status = fresh_no_board;
	explain(fresh_no_board);
	return nullptr;
}

int fresh_feature(const char *name)
{
	int status;
	if (!fresh_board(&status))
		return status;
	return vostrel_get_hwinfo(name);
}

int fresh_default_modem(vostrel_modem *m)
{
	int status;
	return fresh_board(&status) ? vostrel_get_default_modem(m) : status;
}

int fresh_modem_by_id(const char *id, vostrel_modem *m)
{
	int status;
	return fresh_board(&status) ? vostrel_get_modem_by_id(id, m) : status;
}

int fresh_modem_by_num(int num, vostrel_modem *m)
{
	int status;
	return fresh_board(&status) ? vostrel_get_modem_by_num(num, m) : status;
}

const char *fresh_why()
{
	return cache.why;
}

void fresh_release()
{
	drop();
	for (watched &w : cache.files)
		w.set = false;
}

} // namespace vostrel
