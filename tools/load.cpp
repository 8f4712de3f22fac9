// Reading board files as the library reads them, and saying in plain words
// why one cannot be used.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json-c/json.h>

#include "cli.h"

namespace tool {

namespace {

enum class parsed { unreadable, empty_object, object };

const char *file_kind(mode_t mode)
{
	if (S_ISDIR(mode))
		return "a directory";
	if (S_ISFIFO(mode))
		return "a FIFO";
	if (S_ISCHR(mode) || S_ISBLK(mode))
		return "a device";
	if (S_ISSOCK(mode))
		return "a socket";
	return "not a regular file";
}

const char *json_kind(json_object *obj)
{
	switch (json_object_get_type(obj)) {
	case json_type_array: return "an array";
	case json_type_string: return "a string";
	case json_type_int: return "an integer";
	case json_type_double: return "a number";
	case json_type_boolean: return "a boolean";
	case json_type_null: return "null";
	default: return "not an object";
	}
}

// Parses the file in pieces with json-c, as the library's parse would see
// it, to find why the library could not use it: the line and column of a
// JSON error, a top level that is no object. A FIFO or device is never read.
parsed diagnose(const char *path, bool fallback, char *reason, std::size_t n)
{
	if (!path) {
		std::snprintf(reason, n, "no file is set");
		return parsed::unreadable;
	}
	const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0) {
		std::snprintf(reason, n, "%s", std::strerror(errno));
		return parsed::unreadable;
	}
	struct stat st;
	if (fstat(fd, &st) != 0) {
		std::snprintf(reason, n, "%s", std::strerror(errno));
		close(fd);
		return parsed::unreadable;
	}
	if (!S_ISREG(st.st_mode)) {
		std::snprintf(reason, n, "is %s", file_kind(st.st_mode));
		close(fd);
		return parsed::unreadable;
	}
	if (fallback && st.st_uid != 0 && st.st_uid != geteuid()) {
		std::snprintf(reason, n,
			      "is owned by another user (uid %u), so the library does not trust it",
			      static_cast<unsigned>(st.st_uid));
		close(fd);
		return parsed::unreadable;
	}
	if (fallback && (st.st_mode & (S_IWGRP | S_IWOTH))) {
		std::snprintf(reason, n,
			      "is writable by group or others, so the library does not trust it");
		close(fd);
		return parsed::unreadable;
	}

	json_tokener *tok = json_tokener_new();
	if (!tok) {
		close(fd);
		std::snprintf(reason, n, "out of memory");
		return parsed::unreadable;
	}
	char chunk[4096];
	unsigned long line = 1, column = 1;
	bool any = false;  // a byte other than white space was read
	char first = '\0'; // the first such byte
	json_object *obj = nullptr;
	bool failed = false;
	for (;;) {
		const ssize_t got = read(fd, chunk, sizeof(chunk));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			std::snprintf(reason, n, "%s", std::strerror(errno));
			failed = true;
			break;
		}
		if (got == 0)
			break;
		obj = json_tokener_parse_ex(tok, chunk, static_cast<int>(got));
		const json_tokener_error e = json_tokener_get_error(tok);
		std::size_t used = static_cast<std::size_t>(got);
		if (e != json_tokener_continue && e != json_tokener_success)
			used = json_tokener_get_parse_end(tok);
		for (std::size_t i = 0; i < used && i < static_cast<std::size_t>(got); i++) {
			const char c = chunk[i];
			if (!any && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
				any = true;
				first = c;
			}
			if (c == '\n') {
				line++;
				column = 1;
			} else {
				column++;
			}
		}
		if (obj || e == json_tokener_success)
			break;
		if (e != json_tokener_continue) {
			std::snprintf(reason, n, "is not valid JSON: line %lu, column %lu: %s",
				      line, column, json_tokener_error_desc(e));
			failed = true;
			break;
		}
	}
	json_tokener_free(tok);
	close(fd);
	if (failed)
		return parsed::unreadable;

	if (!obj) {
		if (!any)
			std::snprintf(reason, n, "is empty");
		else if (first != '{')
			std::snprintf(reason, n, "has no JSON object at the top level");
		else
			std::snprintf(reason, n, "is not valid JSON: it ends at line %lu before the document does",
				      line);
		return parsed::unreadable;
	}
	parsed result = parsed::object;
	if (!json_object_is_type(obj, json_type_object)) {
		std::snprintf(reason, n, "has %s at the top level, not an object", json_kind(obj));
		result = parsed::unreadable;
	} else if (json_object_object_length(obj) == 0) {
		result = parsed::empty_object;
	} else {
		// json-c reads it, so only the conversion can have failed.
		std::snprintf(reason, n, "does not fit into a blob (16 MiB at most)");
		result = parsed::unreadable;
	}
	json_object_put(obj);
	return result;
}

// Says which required sections doc lacks, or has as something else.
void explain_incomplete(const blob_attr *doc, char *reason, std::size_t n)
{
	using namespace vostrel;
	blob_attr *tb[TOP_COUNT];
	parse_keys(top_policy, tb, doc);
	const int required[] = {TOP_MODEL, TOP_NETWORK, TOP_HWINFO};
	int wrong[3];
	int count = 0;
	for (const int key : required)
		if (!tb[key])
			wrong[count++] = key;

	sink s = sink::into(reason, n);
	s.put("is rejected by the library: ");
	for (int i = 0; i < count; i++) {
		if (i > 0)
			s.put(i + 1 < count ? ", " : " and ");
		const char *name = top_policy[wrong[i]].name;
		const blob_attr *found = nullptr;
		blob_attr *cur;
		size_t rem;
		blobmsg_for_each_attr(cur, doc, rem)
		{
			if (std::strcmp(blobmsg_name(cur), name) == 0) {
				found = cur;
				break;
			}
		}
		if (found)
			s.printf("\"%s\" is %s", name, type_phrase(static_cast<int>(blob_id(found))));
		else
			s.printf("\"%s\" is missing", name);
	}
}

} // namespace

const char *type_phrase(int type)
{
	switch (type) {
	case BLOBMSG_TYPE_TABLE: return "an object";
	case BLOBMSG_TYPE_ARRAY: return "an array";
	case BLOBMSG_TYPE_STRING: return "a string";
	case BLOBMSG_TYPE_INT64: return "an integer beyond 32 bits";
	case BLOBMSG_TYPE_INT32:
	case BLOBMSG_TYPE_INT16: return "an integer";
	case BLOBMSG_TYPE_BOOL: return "a boolean";
	case BLOBMSG_TYPE_DOUBLE: return "a number with a fraction";
	case BLOBMSG_TYPE_UNSPEC: return "null";
	default: return "of an unknown type";
	}
}

file_state read_board_file(const char *path, bool fallback, blob_attr **doc,
			   char *reason, std::size_t reason_size)
{
	*doc = nullptr;
	reason[0] = '\0';
	const vostrel::board_paths saved = vostrel::paths;
	vostrel::paths = fallback ? vostrel::board_paths{nullptr, path}
				  : vostrel::board_paths{path, nullptr};
	blob_attr *got = nullptr;
	const int status = vostrel_get(nullptr, &got);
	vostrel::paths = saved;

	if (status == 0 && got) {
		*doc = got;
		return file_state::ok;
	}
	if (status == 0 || status == 2 || !got) {
		std::free(got);
		std::snprintf(reason, reason_size, "cannot be read: out of memory");
		return file_state::unreadable;
	}
	if (blobmsg_data_len(got) > 0) {
		explain_incomplete(got, reason, reason_size);
		*doc = got;
		return file_state::incomplete;
	}
	std::free(got);
	switch (diagnose(path, fallback, reason, reason_size)) {
	case parsed::empty_object:
		std::snprintf(reason, reason_size,
			      "is rejected by the library: it is an empty object");
		return file_state::incomplete;
	case parsed::object:
	case parsed::unreadable:
		break;
	}
	return file_state::unreadable;
}

int board_unavailable(int status)
{
	char reason[512];
	blob_attr *doc;
	if (status == 2)
		return fail(EXIT_UNAVAILABLE, "out of memory reading the board description");
	if (given_file) {
		read_board_file(given_file, false, &doc, reason, sizeof(reason));
		std::free(doc);
		return fail(EXIT_UNAVAILABLE, "%s: %s", given_file, reason);
	}

	char line[1200];
	sink s = sink::into(line, sizeof(line));
	s.put("no board description");
	const char *sep = ": ";
	const char *files[] = {vostrel::paths.primary, vostrel::paths.fallback};
	for (int i = 0; i < 2; i++) {
		if (!files[i])
			continue;
		read_board_file(files[i], i == 1, &doc, reason, sizeof(reason));
		std::free(doc);
		s.put(sep);
		s.put(files[i]);
		s.put(": ");
		s.put(reason);
		sep = "; ";
	}
	return fail(EXIT_UNAVAILABLE, "%s", line);
}

int load_record(vostrel_board *board)
{
	const int status = vostrel_get_struct(board);
	return status == 0 ? 0 : board_unavailable(status);
}

} // namespace tool
