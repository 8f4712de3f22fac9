// SPDX-License-Identifier: ISC
// JSON helpers for the bus test, over json-c:
//
//   json_tool same A B     exit 0 when the files hold the same JSON value:
//                          members in the same order, numbers by value
//                          (ubus prints 1.5 as 1.500000), else 1 and the
//                          first difference on stderr
//   json_tool lines FILE   the lines of FILE as a JSON array of strings
//   json_tool get FILE KEY the string member KEY of the object in FILE
//   json_tool kind FILE    the type of the value in FILE: object, string, ...

#include <cstdio>
#include <cstring>
#include <string>

#include <json-c/json.h>

namespace {

// Parses a file and reports a failure on stderr. The caller owns the result and must release it
// with json_object_put, which also accepts the null returned on failure.
json_object *load(const char *path)
{
	json_object *obj = json_object_from_file(path);
	if (!obj)
		std::fprintf(stderr, "json_tool: %s: %s\n", path, json_util_get_last_err());
	return obj;
}

bool number(json_object *v)
{
	return json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double);
}

// Compares depth first and stops at the first difference. where is the path so far, such as
// ".a[0]", and is empty at the top. Both values are borrowed.
bool same(json_object *a, json_object *b, const std::string &where)
{
	// Prints both values and returns false, so that "equal || differ(...)" reports only on a
	// mismatch and still yields the result.
	auto differ = [&](const char *what) {
		std::fprintf(stderr, "json_tool: %s: %s\n  %s\n  %s\n", where.empty() ? "(top)" : where.c_str(),
			     what, json_object_to_json_string_ext(a, JSON_C_TO_STRING_PLAIN),
			     json_object_to_json_string_ext(b, JSON_C_TO_STRING_PLAIN));
		return false;
	};
	// Has to come before the type check, which would reject 1 against 1.0 as int and double.
	if (number(a) && number(b)) {
		// Two integers are compared as integers, because a double cannot tell 9007199254740993
		// from 9007199254740992.
		if (json_object_is_type(a, json_type_int) && json_object_is_type(b, json_type_int))
			return json_object_get_int64(a) == json_object_get_int64(b) || differ("numbers differ");
		return json_object_get_double(a) == json_object_get_double(b) || differ("numbers differ");
	}
	if (json_object_get_type(a) != json_object_get_type(b))
		return differ("types differ");
	switch (json_object_get_type(a)) {
	// json-c represents JSON null as a null pointer, so a and b may be null up to here.
	case json_type_null:
		return true;
	case json_type_boolean:
		return json_object_get_boolean(a) == json_object_get_boolean(b) || differ("booleans differ");
	case json_type_string:
		return (json_object_get_string_len(a) == json_object_get_string_len(b) &&
			std::memcmp(json_object_get_string(a), json_object_get_string(b),
				    json_object_get_string_len(a)) == 0) ||
		       differ("strings differ");
	case json_type_array: {
		const std::size_t n = json_object_array_length(a);
		if (n != json_object_array_length(b))
			return differ("lengths differ");
		for (std::size_t i = 0; i < n; i++)
			if (!same(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i),
				  where + "[" + std::to_string(i) + "]"))
				return false;
		return true;
	}
	case json_type_object: {
		if (json_object_object_length(a) != json_object_object_length(b))
			return differ("member counts differ");
		// Walks both linked lists in step, in insertion order; a lookup by key would not notice a
		// changed order. The equal counts checked above allow the loop to test ea alone.
		lh_entry *eb = json_object_get_object(b)->head;
		for (lh_entry *ea = json_object_get_object(a)->head; ea; ea = ea->next, eb = eb->next) {
			const char *ka = static_cast<const char *>(lh_entry_k(ea));
			const char *kb = static_cast<const char *>(lh_entry_k(eb));
			const std::string at = where + "." + ka;
			if (std::strcmp(ka, kb) != 0)
				return differ(("member names or order differ: " + std::string(ka) + " / " + kb).c_str());
			if (!same(static_cast<json_object *>(lh_entry_v(ea)),
				  static_cast<json_object *>(lh_entry_v(eb)), at))
				return false;
		}
		return true;
	}
	default:
		return differ("unknown type");
	}
}

int lines(const char *path)
{
	FILE *f = std::fopen(path, "r");
	if (!f) {
		std::perror(path);
		return 2;
	}
	json_object *array = json_object_new_array();
	std::string line;
	// c is an int so that EOF stays distinct from the byte 0xff.
	for (int c; (c = std::fgetc(f)) != EOF;) {
		if (c != '\n') {
			line += static_cast<char>(c);
			continue;
		}
		// The array takes ownership of the new string. Blank lines are kept: "a\n\nb" becomes
		// ["a","","b"].
		json_object_array_add(array, json_object_new_string_len(line.data(), static_cast<int>(line.size())));
		line.clear();
	}
	// Adds a last line that has no newline; a file ending in one gets no extra empty element.
	if (!line.empty())
		json_object_array_add(array, json_object_new_string_len(line.data(), static_cast<int>(line.size())));
	std::fclose(f);
	// The text belongs to array, so it is printed before the release.
	std::puts(json_object_to_json_string_ext(array, JSON_C_TO_STRING_PLAIN));
	json_object_put(array);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc == 4 && std::strcmp(argv[1], "same") == 0) {
		json_object *a = load(argv[2]), *b = load(argv[3]);
		// The null checks matter: same() takes a null pointer for JSON null, so two unreadable
		// files would otherwise count as equal.
		const bool equal = a && b && same(a, b, "");
		json_object_put(a);
		json_object_put(b);
		return equal ? 0 : 1;
	}
	if (argc == 3 && std::strcmp(argv[1], "lines") == 0)
		return lines(argv[2]);
	if (argc == 4 && std::strcmp(argv[1], "get") == 0) {
		json_object *obj = load(argv[2]), *value = nullptr;
		// value is borrowed from obj: it is printed before obj is released and never released
		// itself. A missing key or a member that is not a string gives exit status 1.
		const bool found = obj && json_object_object_get_ex(obj, argv[3], &value) &&
				   json_object_is_type(value, json_type_string);
		if (found)
			std::puts(json_object_get_string(value));
		json_object_put(obj);
		return found ? 0 : 1;
	}
	if (argc == 3 && std::strcmp(argv[1], "kind") == 0) {
		json_object *obj = load(argv[2]);
		if (!obj)
			return 1;
		std::puts(json_type_to_name(json_object_get_type(obj)));
		json_object_put(obj);
		return 0;
	}
	std::fputs("usage: json_tool same A B | lines FILE | get FILE KEY | kind FILE\n", stderr);
	// Status 2 marks wrong usage, apart from the 1 for a negative answer or a failed load.
	return 2;
}
