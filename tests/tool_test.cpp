// SPDX-License-Identifier: ISC
// The `vostrel` command, run as a program on fixtures: its output, exit
// statuses and messages. show --json and raw are compared with what the
// library itself gives for the same file; check's default mode, which reads
// the library's two fixed paths, runs in-process with the paths pointed at a
// test folder.

#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "cli.h"
#include "help_text.h"
#include "lint/kept.h"
#include "report/report.h"

// The C library's list of environment variables. run() passes it to posix_spawnp, so the command
// sees the same environment as the test, PATH included.
extern char **environ;

// The commands run in this process (run_here) reach this memfd_create rather
// than the C library's: a test can make it fail as on a kernel without
// memory files.
static bool memfd_fails = false;

extern "C" int memfd_create(const char *name, unsigned int flags) noexcept
{
	if (memfd_fails) {
		errno = ENOSYS;
		return -1;
	}
	return static_cast<int>(syscall(SYS_memfd_create, name, flags));
}

namespace {

// Without the variable, names are taken relative to the current folder. A name may climb out of
// the data folder: CheckListsItsRules asks for "../../docs/command.md", so the variable must name
// a folder two levels below the one that holds docs.
std::string data(const std::string &name)
{
	const char *dir = std::getenv("VOSTREL_TEST_DATA");
	return std::string(dir ? dir : ".") + "/" + name;
}

const std::string example = VOSTREL_EXAMPLE_BOARD;

// A file that cannot be opened gives an empty text and no failure of its own. A missing file of
// expected output therefore shows up as a mismatch against "" in the comparison that uses it.
std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

std::vector<std::string> lines(const std::string &text)
{
	// std::getline drops the newline and reports no empty rest: "a\nb\n" and "a\nb" both give two
	// lines, "\n" gives one empty line and "" gives none. Tests that care about the final newline
	// compare the text itself.
	std::vector<std::string> out;
	std::stringstream s(text);
	for (std::string line; std::getline(s, line);)
		out.push_back(line);
	return out;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to)
{
	// The search goes on behind the inserted text, so a replacement that contains `from` is not
	// replaced again. `from` must not be empty, since the empty string is found at whatever
	// position the search starts and the loop would not end.
	for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
		text.replace(at, from.size(), to);
	return text;
}

struct run_result {
	int status; // exit status, or -1 when the command did not exit
	std::string out;
	std::string err;
};

// Lets a check append `<< r`, so that a failure shows the status and both streams of the run, not
// just the value that differed.
std::ostream &operator<<(std::ostream &os, const run_result &r)
{
	return os << "status " << r.status << "\nstdout:\n" << r.out << "stderr:\n" << r.err;
}

// The caller owns the result and wraps it in json_ptr. json-c represents JSON null by the NULL
// pointer, so NULL means either a syntax error or the text "null"; the tests here expect an object
// or array and take NULL as a failure.
json_object *parse(const std::string &text)
{
	return json_tokener_parse(text.c_str());
}

// Gives back one reference, and the last one frees the whole tree. Values reached through get(),
// array() or member_at() are borrowed from that tree: they must not be put and are valid while the
// json_ptr lives.
struct json_put {
	void operator()(json_object *o) const { json_object_put(o); }
};
using json_ptr = std::unique_ptr<json_object, json_put>;

// nullptr comes back in two cases: the key is absent, which is recorded as a failure here, or its
// value is JSON null, which json-c stores as NULL. So EXPECT_EQ(get(o, key), nullptr) says that
// the key is there and null.
json_object *get(json_object *o, const char *key)
{
	json_object *v = nullptr;
	EXPECT_TRUE(json_object_object_get_ex(o, key, &v)) << "no member " << key;
	return v;
}

// The JSON value that write_blob makes of a blobmsg value, compared member
// by member.
void expect_same(json_object *j, const blob_attr *a, const std::string &where)
{
	// The traces of the nested calls add up, so a mismatch deep inside prints the way to it, such
	// as raw.t.i[2]. A failed ASSERT leaves the current level of the recursion; the level above
	// goes on with its next member.
	SCOPED_TRACE(where);
	auto *attr = const_cast<blob_attr *>(a);
	switch (blob_id(attr)) {
	case BLOBMSG_TYPE_TABLE: {
		ASSERT_TRUE(json_object_is_type(j, json_type_object));
		int count = 0;
		blob_attr *cur;
		size_t rem;
		blobmsg_for_each_attr(cur, attr, rem)
		{
			count++;
			json_object *member = nullptr;
			ASSERT_TRUE(json_object_object_get_ex(j, blobmsg_name(cur), &member))
				<< blobmsg_name(cur);
			expect_same(member, cur, where + "." + blobmsg_name(cur));
		}
		// The lookups above find blob members that the JSON lacks; this count finds members that
		// the JSON has in excess. Equality needs both.
		EXPECT_EQ(json_object_object_length(j), count);
		break;
	}
	case BLOBMSG_TYPE_ARRAY: {
		ASSERT_TRUE(json_object_is_type(j, json_type_array));
		std::size_t i = 0;
		blob_attr *cur;
		size_t rem;
		blobmsg_for_each_attr(cur, attr, rem)
		{
			// Stops before fetching an element the JSON array does not have. An array that is too
			// long is found after the loop, where i is the number of blob elements.
			ASSERT_LT(i, json_object_array_length(j));
			expect_same(json_object_array_get_idx(j, i), cur,
				    where + "[" + std::to_string(i) + "]");
			i++;
		}
		EXPECT_EQ(json_object_array_length(j), i);
		break;
	}
	case BLOBMSG_TYPE_STRING:
		ASSERT_TRUE(json_object_is_type(j, json_type_string));
		EXPECT_STREQ(json_object_get_string(j), blobmsg_get_string(attr));
		break;
	case BLOBMSG_TYPE_INT64:
		ASSERT_TRUE(json_object_is_type(j, json_type_int));
		EXPECT_EQ(json_object_get_int64(j), static_cast<int64_t>(blobmsg_get_u64(attr)));
		break;
	case BLOBMSG_TYPE_INT32:
		ASSERT_TRUE(json_object_is_type(j, json_type_int));
		// blobmsg hands the number out unsigned, so the cast restores the sign before the value is
		// widened: the bits 0x80000000 become -2147483648, as in the JSON, and not 2147483648.
		EXPECT_EQ(json_object_get_int64(j), static_cast<int32_t>(blobmsg_get_u32(attr)));
		break;
	case BLOBMSG_TYPE_BOOL:
		ASSERT_TRUE(json_object_is_type(j, json_type_boolean));
		EXPECT_EQ(json_object_get_boolean(j) != 0, blobmsg_get_bool(attr));
		break;
	case BLOBMSG_TYPE_DOUBLE:
		ASSERT_TRUE(json_object_is_type(j, json_type_double));
		// Compared exactly, not within a tolerance: the printed text has to carry enough digits to
		// give the same double when it is read again.
		EXPECT_EQ(json_object_get_double(j), blobmsg_get_double(attr));
		break;
	case BLOBMSG_TYPE_UNSPEC:
		// The one type for which j has to be NULL, json-c's form of null. In the other cases a
		// NULL fails the type check first.
		EXPECT_EQ(j, nullptr);
		break;
	default:
		ADD_FAILURE() << "unexpected blobmsg type " << blob_id(attr);
	}
}

// A member of an object of the view, or NULL when the object itself is
// null (a section the file does not have).
json_object *view_member(json_object *o, const char *key)
{
	return o ? get(o, key) : nullptr;
}

// The view shows what the file has; the record holds "", 0 or false for
// what it lacks: a null stands for those.
void expect_text(json_object *o, const char *key, const char *field)
{
	json_object *v = view_member(o, key);
	if (!field || !v) {
		EXPECT_FALSE(is_string_defined(field) && !v) << key;
		EXPECT_FALSE(!field && v) << key;
		return;
	}
	ASSERT_TRUE(json_object_is_type(v, json_type_string)) << key;
	EXPECT_STREQ(json_object_get_string(v), field) << key;
}

void expect_int(json_object *o, const char *key, int64_t field)
{
	json_object *v = view_member(o, key);
	if (!v) {
		EXPECT_EQ(field, 0) << key;
		return;
	}
	ASSERT_TRUE(json_object_is_type(v, json_type_int)) << key;
	EXPECT_EQ(json_object_get_int64(v), field) << key;
}

void expect_bool(json_object *o, const char *key, bool field)
{
	json_object *v = view_member(o, key);
	if (!v) {
		EXPECT_FALSE(field) << key;
		return;
	}
	ASSERT_TRUE(json_object_is_type(v, json_type_boolean)) << key;
	EXPECT_EQ(json_object_get_boolean(v) != 0, field) << key;
}

json_object *array(json_object *o, const char *key, std::size_t length)
{
	json_object *v = view_member(o, key);
	if (!v && length == 0)
		return v;
	EXPECT_TRUE(json_object_is_type(v, json_type_array)) << key;
	EXPECT_EQ(json_object_array_length(v), length) << key;
	return v;
}

// The entries of one kind of a serial record that the view lists are the
// enabled ones: the view lists the file's own values, in the file's order,
// those the library does not know among them.
template <typename Entry, std::size_t N, typename Value>
void expect_enabled(json_object *o, const char *key, const Entry (&entries)[N],
		    Value Entry::*field)
{
	json_object *list = get(o, key);
	const std::size_t n = json_object_is_type(list, json_type_array) ? json_object_array_length(list) : 0;
	for (const Entry &e : entries) {
		bool listed = false;
		for (std::size_t i = 0; i < n; i++)
			listed = listed || json_object_get_int64(json_object_array_get_idx(list, i)) == e.*field;
		EXPECT_EQ(listed, e.enabled != 0) << key << " " << e.*field;
	}
}

template <std::size_t N>
void expect_enabled(json_object *o, const char *key, const vostrel_serial_mode (&entries)[N])
{
	json_object *list = get(o, key);
	const std::size_t n = json_object_is_type(list, json_type_array) ? json_object_array_length(list) : 0;
	for (const auto &e : entries) {
		bool listed = false;
		for (std::size_t i = 0; i < n; i++)
			listed = listed || std::string(json_object_get_string(json_object_array_get_idx(list, i))) == e.name;
		EXPECT_EQ(listed, e.enabled != 0) << key << " " << e.name;
	}
}

void expect_modem(json_object *j, const vostrel_modem &m)
{
	expect_text(j, "id", m.id);
	expect_text(j, "vendor", m.vendor);
	expect_text(j, "product", m.product);
	expect_text(j, "type", m.type);
	expect_text(j, "desc", m.desc);
	expect_int(j, "num", m.num);
	expect_bool(j, "builtin", m.builtin);
	expect_bool(j, "primary", m.primary);
	expect_int(j, "simcount", m.simcount);
	expect_int(j, "gps", m.gps);
	expect_bool(j, "gps_out", m.gps_out);
	expect_int(j, "stop_bits", m.stop_bits);
	// The JSON key follows the spelling of the key in the board file, while the record's field is
	// called baudrate. The next line makes sure that the other spelling is not printed as well.
	expect_int(j, "boudrate", m.baudrate);
	EXPECT_FALSE(json_object_object_get_ex(j, "baudrate", nullptr)) << "the key is spelt boudrate";
	expect_int(j, "control", m.control);
	expect_int(j, "modem_type", m.modem_type);
	// The role is not stored in the record: it is the text the library gives for modem_type, for
	// instance "primary modem" for type 0.
	expect_text(j, "role", vostrel_modem_type_itoa(m.modem_type));
	if (m.service_modes)
		expect_same(get(j, "service_modes"), m.service_modes, "service_modes");
	else
		EXPECT_EQ(get(j, "service_modes"), nullptr);
}

// show --json against the record vostrel_get_struct builds from the same
// file, field by field.
void expect_record(json_object *doc, const vostrel_board &b)
{
	json_object *model = get(doc, "model");
	expect_text(model, "id", b.model_id);
	expect_text(model, "name", b.model_name);
	expect_text(model, "platform", b.model_platform);
	json_object *bridge = get(doc, "bridge");
	expect_text(bridge, "name", b.bridge_name);
	expect_text(bridge, "macaddr", b.bridge_macaddr);
	expect_text(doc, "release_version", b.release_version);

	json_object *networks = array(doc, "networks", b.network_count);
	for (int i = 0; i < b.network_count; i++) {
		SCOPED_TRACE("network " + std::to_string(i));
		const vostrel_network &n = b.networks[i];
		json_object *j = json_object_array_get_idx(networks, i);
		expect_text(j, "name", n.name);
		expect_text(j, "device", n.device);
		expect_text(j, "ifname", n.ifname);
		expect_text(j, "macaddr", n.macaddr);
		expect_text(j, "proto", n.proto);
		expect_text(j, "protocol", n.protocol);
		expect_text(j, "default_ip", n.default_ip);
		json_object *ports = array(j, "ports", n.port_count);
		for (uint32_t p = 0; p < n.port_count; p++) {
			json_object *port = json_object_array_get_idx(ports, p);
			// A port the file writes as a plain string: the view
			// shows it by that name, the record keeps none of it.
			if (!is_string_defined(n.ports[p].name) && !get(port, "type"))
				EXPECT_TRUE(json_object_is_type(get(port, "name"), json_type_string));
			else
				expect_text(port, "name", n.ports[p].name);
			expect_text(port, "type", n.ports[p].type);
			expect_text(port, "num", n.ports[p].num);
			expect_text(port, "position", n.ports[p].position);
			expect_text(port, "block", n.ports[p].block);
		}
	}

	json_object *switches = array(doc, "switches", b.switch_count);
	for (int i = 0; i < b.switch_count; i++) {
		SCOPED_TRACE("switch " + std::to_string(i));
		const vostrel_switch &s = b.switches[i];
		json_object *j = json_object_array_get_idx(switches, i);
		expect_text(j, "name", s.name);
		expect_bool(j, "enable", s.enable);
		expect_bool(j, "reset", s.reset);
		json_object *ports = array(j, "ports", s.port_count);
		for (int p = 0; p < s.port_count; p++) {
			json_object *port = json_object_array_get_idx(ports, p);
			expect_int(port, "num", s.ports[p].num);
			expect_int(port, "index", s.ports[p].index);
			expect_text(port, "role", s.ports[p].role);
			expect_text(port, "device", s.ports[p].device);
			expect_bool(port, "need_tag", s.ports[p].need_tag);
			expect_bool(port, "want_untag", s.ports[p].want_untag);
		}
		json_object *roles = array(j, "roles", s.role_count);
		for (int r = 0; r < s.role_count; r++) {
			json_object *role = json_object_array_get_idx(roles, r);
			expect_text(role, "role", s.roles[r].role);
			expect_text(role, "ports", s.roles[r].ports);
			expect_text(role, "device", s.roles[r].device);
		}
	}

	json_object *modems = array(doc, "modems", b.modem_count);
	for (int i = 0; i < b.modem_count; i++) {
		SCOPED_TRACE("modem " + std::to_string(i));
		expect_modem(json_object_array_get_idx(modems, i), b.modems[i]);
	}

	// Each of the 36 keys, true exactly when the feature query says so, and
	// as many true ones as the record has bits set.
	// A flag the file does not have as a boolean is null.
	json_object *hwinfo = get(doc, "hwinfo");
	int true_flags = 0;
	for (const blobmsg_policy &key : vostrel::hwinfo_policy) {
		ASSERT_TRUE(json_object_object_get_ex(hwinfo, key.name, nullptr)) << key.name;
		json_object *v = get(hwinfo, key.name);
		if (!v) {
			EXPECT_NE(vostrel_get_hwinfo(key.name), 0) << key.name;
			continue;
		}
		ASSERT_TRUE(json_object_is_type(v, json_type_boolean)) << key.name;
		EXPECT_EQ(json_object_get_boolean(v) != 0, vostrel_get_hwinfo(key.name) == 0) << key.name;
		true_flags += json_object_get_boolean(v) != 0;
	}
	unsigned char bytes[sizeof(b.hwinfo)];
	std::memcpy(bytes, &b.hwinfo, sizeof(bytes));
	int bits = 0;
	for (unsigned char byte : bytes)
		bits += __builtin_popcount(byte);
	EXPECT_EQ(true_flags, bits);

	json_object *serial = array(doc, "serial", b.serial_count);
	for (int i = 0; i < b.serial_count; i++) {
		SCOPED_TRACE("serial " + std::to_string(i));
		const vostrel_serial &s = b.serial[i];
		json_object *j = json_object_array_get_idx(serial, i);
		expect_text(j, "device", s.device);
		expect_text(j, "path", s.path);
		expect_enabled(j, "bauds", s.bauds, &vostrel_serial_baud::rate);
		expect_enabled(j, "data_bits", s.data_bits, &vostrel_serial_bits::value);
		expect_enabled(j, "stop_bits", s.stop_bits, &vostrel_serial_bits::value);
		expect_enabled(j, "parity_types", s.parity_types);
		expect_enabled(j, "flow_control", s.flow_control);
		expect_enabled(j, "duplex", s.duplex);
	}
}

// run() starts the built command as a process, while run_here() calls its entry function inside
// the test, where vostrel::paths can be set. The folder from BoardFiles takes the input files and
// the captured output. Tests may change the library's paths freely, since SetUp sets them and
// TearDown puts the defaults back.
class Tool : public test::BoardFiles {
protected:
	// Runs the built command with args. stdin: what standard input gives,
	// through a pipe (empty: /dev/null); stdout_path: where standard output
	// goes instead of a file of this test (/dev/full, say).
	run_result run(const std::vector<std::string> &args, const std::string &stdin_text = "",
		       const std::string &stdout_path = "")
	{
		// Output goes to files rather than pipes: nobody has to read while the command runs, so a
		// long output cannot block it. A second run in the same test truncates and reuses both
		// files.
		const std::string out_path = dir() + "/stdout", err_path = dir() + "/stderr";
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		// The -1 stays when no pipe is needed, and the clean-up after the spawn uses it to tell
		// the two cases apart.
		int pipe_fds[2] = {-1, -1};
		if (stdin_text.empty()) {
			posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		} else {
			// Written before the command starts (a command that does not
			// read it must not make the write fail): small texts only,
			// which the pipe holds whole.
			EXPECT_EQ(pipe(pipe_fds), 0);
			EXPECT_EQ(write(pipe_fds[1], stdin_text.data(), stdin_text.size()),
				  static_cast<ssize_t>(stdin_text.size()));
			posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
			// The command would otherwise inherit the write end of its own standard input and,
			// holding it open, wait without reaching the end of the input.
			posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
		}
		// A file of this test is created or truncated; a path given by the caller is opened
		// without O_CREAT, so it has to exist already, as /dev/full does.
		if (stdout_path.empty())
			posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
							 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		else
			posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
						 O_WRONLY | O_CREAT | O_TRUNC, 0600);
		// A cross-built command runs under the build's emulator, as the
		// test itself does.
		std::vector<std::string> words;
		// The launcher's words are separated by tabs, so a word may contain spaces. They go in
		// front of the command; when there are none, the command itself becomes argv[0].
		std::stringstream emulator(VOSTREL_TOOL_EMULATOR);
		for (std::string word; std::getline(emulator, word, '\t');)
			if (!word.empty())
				words.push_back(word);
		words.emplace_back(VOSTREL_TOOL);
		words.insert(words.end(), args.begin(), args.end());
		// The pointers lead into the strings of `words`, so that vector must not change from here
		// until the spawn. The list has to end with a null pointer.
		std::vector<char *> argv;
		for (auto &w : words)
			argv.push_back(&w[0]);
		argv.push_back(nullptr);
		pid_t pid;
		run_result r{-1, "", ""};
		// Returns an error number instead of setting errno, and leaves pid unset on failure; that
		// is why the failure branch below returns before waitpid. A name without a slash is looked
		// up in PATH.
		const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
		posix_spawn_file_actions_destroy(&actions);
		// This process has to close its write end as well, or the command would not see the end of
		// its input. The text already written stays in the pipe for the command to read. Closing
		// comes before the error check, so the descriptors are released on both ways out.
		if (pipe_fds[0] >= 0) {
			close(pipe_fds[0]);
			close(pipe_fds[1]);
		}
		if (spawned != 0) {
			ADD_FAILURE() << "cannot run " << VOSTREL_TOOL;
			return r;
		}
		int wstatus = 0;
		waitpid(pid, &wstatus, 0);
		// A command ended by a signal has no exit status; the -1 then fails a comparison with 0 to
		// 4 instead of passing as some status.
		r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
		// Read after waitpid, when the command has finished writing. With a caller's own
		// stdout_path nothing was captured, and the text is empty.
		r.out = stdout_path.empty() ? slurp(out_path) : "";
		r.err = slurp(err_path);
		return r;
	}

	// Runs the command in this process, with the library's two paths at
	// this test's primary and fallback files.
	run_result run_here(const std::vector<std::string> &args)
	{
		// Copies of the arguments, because argv needs writable characters; the first one takes the
		// place of the program name. The count passed below is that of `owned`, so it leaves out
		// the closing null pointer.
		std::vector<std::string> owned{"vostrel"};
		owned.insert(owned.end(), args.begin(), args.end());
		std::vector<char *> argv;
		for (auto &a : owned)
			argv.push_back(&a[0]);
		argv.push_back(nullptr);
		FILE *out = std::tmpfile(), *err = std::tmpfile();
		// The command writes through these two globals. They are pointed at temporary files for
		// the call and set back right after it, before the files are read and closed, so that no
		// later output goes to a closed stream.
		tool::out = out;
		tool::err = err;
		run_result r{tool::run(static_cast<int>(owned.size()), argv.data()), "", ""};
		tool::out = stdout;
		tool::err = stderr;
		for (auto [file, text] : {std::pair{out, &r.out}, std::pair{err, &r.err}}) {
			// The same stream was just written, and C requires a flush or a repositioning between
			// writing and reading; rewind does this and also moves to the start.
			std::rewind(file);
			char buf[4096];
			for (std::size_t n; (n = std::fread(buf, 1, sizeof(buf), file)) > 0;)
				text->append(buf, n);
			std::fclose(file);
		}
		return r;
	}

	std::string file(const std::string &name, const std::string &content)
	{
		// Returns the path so that tables of cases can create their input in place. Using the same
		// name again in one test replaces the content.
		const std::string path = dir() + "/" + name;
		write_file(path, content);
		return path;
	}

	// The record the library builds from path alone.
	const vostrel_board &record(const std::string &path)
	{
		// Drops the cached board first, since the library could otherwise answer from a file read
		// before. The null fallback keeps another file from standing in when this one is rejected.
		vostrel_free();
		vostrel::paths = {path.c_str(), nullptr};
		// One static object is handed out by reference, so the next call overwrites what an
		// earlier caller still holds. It is zeroed before the build so that bytes the library
		// leaves alone hold nothing of the previous board.
		static vostrel_board board;
		std::memset(&board, 0, sizeof(board));
		EXPECT_EQ(vostrel_get_struct(&board), 0);
		return board;
	}
};

// --- The command line.

struct usage_case {
	std::vector<std::string> args;
	const char *error; // the first line on stderr
	const char *usage; // how the usage line begins
};

TEST_F(Tool, UsageErrorsGiveOneLineTheUsageAndStatusTwo)
{
	const std::string f = example;
	const usage_case cases[] = {
		{{}, "vostrel: missing command", "usage: vostrel [--file PATH] COMMAND"},
		{{"frobnicate"}, "vostrel: unknown command 'frobnicate'", "usage: vostrel [--file PATH] COMMAND"},
		{{"--bogus", "show"}, "vostrel: unknown option '--bogus'", "usage: vostrel [--file PATH] COMMAND"},
		{{"--file"}, "vostrel: option '--file' needs a path", "usage: vostrel [--file PATH] COMMAND"},
		{{"show", "--bogus"}, "vostrel: unknown option '--bogus'", "usage: vostrel [--file PATH] show [--json]"},
		{{"show", "extra"}, "vostrel: unexpected argument 'extra'", "usage: vostrel [--file PATH] show"},
		{{"show", "--file"}, "vostrel: option '--file' needs a path", "usage: vostrel [--file PATH] show"},
		{{"raw", "model", "network"}, "vostrel: unexpected argument 'network'", "usage: vostrel [--file PATH] raw"},
		{{"feature"}, "vostrel: feature: no NAME", "usage: vostrel [--file PATH] feature [-v] [-q] NAME"},
		{{"feature", "-x", "usb"}, "vostrel: unknown option '-x'", "usage: vostrel [--file PATH] feature"},
		{{"modem"}, "vostrel: modem: say default, id ID or num N", "usage: vostrel [--file PATH] modem"},
		{{"modem", "sideways"}, "vostrel: unknown lookup 'sideways'", "usage: vostrel [--file PATH] modem"},
		{{"modem", "id"}, "vostrel: missing ID", "usage: vostrel [--file PATH] modem"},
		{{"modem", "num", "2x"}, "vostrel: N must be a whole number: '2x'", "usage: vostrel [--file PATH] modem"},
		{{"modem", "num", "99999999999"}, "vostrel: N must be a whole number: '99999999999'", "usage: vostrel [--file PATH] modem"},
		{{"modem", "default", "1"}, "vostrel: unexpected argument '1'", "usage: vostrel [--file PATH] modem"},
		{{"--file", f, "check", f}, "vostrel: give the files either as FILE or with --file", "usage: vostrel [--file PATH] check"},
		{{"check", "--format", "xml"}, "vostrel: unknown format 'xml' (text, json, sarif or github)", "usage: vostrel [--file PATH] check"},
		{{"check", "--format"}, "vostrel: option '--format' needs an argument", "usage: vostrel [--file PATH] check"},
		{{"check", "--list-rules", f}, "vostrel: --list-rules takes no FILE and prints text only", "usage: vostrel [--file PATH] check"},
		{{"check", "--list-rules", "--format", "json"}, "vostrel: --list-rules takes no FILE and prints text only", "usage: vostrel [--file PATH] check"},
		{{"get"}, "vostrel: get: no PATH (e.g. vostrel get model.name)", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "network.lan.device"}, "vostrel: --shell: network.lan.device is not NAME=PATH", "usage: vostrel [--file PATH] get"},
		{{"get", "a..b"}, "vostrel: 'a..b' is no path (name.name[0][\"name\"])", "usage: vostrel [--file PATH] get"},
		{{"get", "a[x]"}, "vostrel: 'a[x]' is no path (name.name[0][\"name\"])", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "1x", "a"}, "vostrel: '1x' is not a valid shell variable name", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "a;b", "a"}, "vostrel: 'a;b' is not a valid shell variable name", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "my-var=model.name"}, "vostrel: 'my-var' is not a valid shell variable name", "usage: vostrel [--file PATH] get"},
		{{"raw", "--value"}, "vostrel: --value needs a SECTION", "usage: vostrel [--file PATH] raw"},
		{{"get", "--keys", "--shell", "X", "a"}, "vostrel: --keys and --shell do not go together", "usage: vostrel [--file PATH] get"},
		{{"get", "--keys", "--paths", "a"}, "vostrel: --keys and --paths do not go together", "usage: vostrel [--file PATH] get"},
		{{"get", "--paths", "--shell", "X=a"}, "vostrel: --paths and --shell do not go together", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "X", "a", "b"}, "vostrel: --shell NAME takes one PATH; for several, --shell NAME=PATH...", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "A=a", "b"}, "vostrel: --shell: b is not NAME=PATH", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "A=a", "1B=b"}, "vostrel: '1B' is not a valid shell variable name", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "=a"}, "vostrel: '' is not a valid shell variable name", "usage: vostrel [--file PATH] get"},
		{{"get", "--shell", "A=a", "B=a..b"}, "vostrel: 'a..b' is no path (name.name[0][\"name\"])", "usage: vostrel [--file PATH] get"},
		// Escapes that JSON does not have, and names no blob holds.
		{{"get", R"(a["x\q"])"}, R"(vostrel: 'a["x\q"]' is no path (name.name[0]["name"]))", "usage: vostrel [--file PATH] get"},
		{{"get", R"(a["\u0000"])"}, R"(vostrel: 'a["\u0000"]' is no path (name.name[0]["name"]))", "usage: vostrel [--file PATH] get"},
		{{"get", R"(a["\ud800"])"}, R"(vostrel: 'a["\ud800"]' is no path (name.name[0]["name"]))", "usage: vostrel [--file PATH] get"},
		{{"get", R"(a["\udc00x"])"}, R"(vostrel: 'a["\udc00x"]' is no path (name.name[0]["name"]))", "usage: vostrel [--file PATH] get"},
		{{"get", R"(a["\u12"])"}, R"(vostrel: 'a["\u12"]' is no path (name.name[0]["name"]))", "usage: vostrel [--file PATH] get"},
		// jsonfilter's form gets the form get takes.
		{{"get", "@['model']"}, "vostrel: '@['model']' is no path; a path in jsonfilter's form (@.a.b) is written here without its '@', as model.id, modems[0].id or network[\"a.b\"].device", "usage: vostrel [--file PATH] get"},
		{{"get", "$.a..b"}, "vostrel: '$.a..b' is no path; a path in jsonfilter's form (@.a.b) is written here without its '$', as model.id, modems[0].id or network[\"a.b\"].device", "usage: vostrel [--file PATH] get"},
		{{"modem", "default", "--field", "baudrate"}, "vostrel: no modem field \"baudrate\"; did you mean \"boudrate\"?", "usage: vostrel [--file PATH] modem"},
		{{"modem", "default", "--field", "speed"}, "vostrel: no modem field \"speed\" (the names of modem --json)", "usage: vostrel [--file PATH] modem"},
		{{"modem", "default", "--field"}, "vostrel: option '--field' needs an argument", "usage: vostrel [--file PATH] modem"},
		{{"modem", "default", "--json", "--field", "id"}, "vostrel: --json and --field do not go together", "usage: vostrel [--file PATH] modem"},
	};
	for (const auto &c : cases) {
		const run_result r = run(c.args);
		SCOPED_TRACE(c.error);
		EXPECT_EQ(r.status, 2) << r;
		EXPECT_EQ(r.out, "") << r;
		const auto err = lines(r.err);
		ASSERT_GE(err.size(), 2u) << r;
		EXPECT_EQ(err[0], c.error);
		EXPECT_EQ(err[1].rfind(c.usage, 0), 0u) << err[1];
	}
}

TEST_F(Tool, HelpForEveryCommandGoesToStdout)
{
	for (const char *cmd : {"show", "get", "raw", "feature", "modem", "check"}) {
		const run_result r = run({cmd, "--help"});
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.err, "") << r;
		EXPECT_EQ(r.out.rfind(std::string("usage: vostrel [--file PATH] ") + cmd, 0), 0u) << r;
	}
	const run_result r = run({"--help"});
	EXPECT_EQ(r.status, 0) << r;
	for (const char *cmd : {"show [--json]", "get [-q] [--keys | --paths] PATH... | [-q] --shell NAME=PATH...",
				"raw [--value] [SECTION]", "feature [-v] [-q] NAME",
				"modem default | id ID | num N [--json | --field NAME]",
				"check [--profile library|openwrt] [--strict] [--exclude RULE[,RULE...]] [--format text|json|sarif|github] [FILE...]"})
		EXPECT_NE(r.out.find(std::string("\n  ") + cmd + "\n"), std::string::npos) << cmd;
}

// A text of N bytes, NUL included, made at compile time.
template <std::size_t N> struct text_of {
	char text[N];
};

// Every help word back to back, and every ASCII byte but NUL.
constexpr std::size_t all_words_size = [] {
	std::size_t n = 1;
	for (const char *w : tool::help_words)
		n += tool::help_word_length(w);
	return n;
}();
constexpr auto all_words = [] {
	text_of<all_words_size> t{};
	std::size_t at = 0;
	for (const char *w : tool::help_words)
		while (*w)
			t.text[at++] = *w++;
	return t;
}();
constexpr auto every_byte = [] {
	text_of<128> t{};
	for (int c = 1; c < 128; c++)
		t.text[c - 1] = static_cast<char>(c);
	return t;
}();

// The help texts are kept coded (help_text.h): each prints as it was
// written, whatever words it holds and wherever they stand, and the
// commands' help says what their sources say.
TEST_F(Tool, CodedHelpPrintsAsWritten)
{
	static constexpr char words_inside[] = "theory thee descriptions the";
	static constexpr char layout[] = "\n  --format json     the findings\n\t\"a\" 100%% \\n.";
	static constexpr char no_words[] = "xyz";
	static constexpr char empty[] = "";
	static constexpr auto c1 = tool::code_help<tool::coded_help_size(words_inside)>(words_inside);
	static constexpr auto c2 = tool::code_help<tool::coded_help_size(layout)>(layout);
	static constexpr auto c3 = tool::code_help<tool::coded_help_size(no_words)>(no_words);
	static constexpr auto c4 = tool::code_help<tool::coded_help_size(empty)>(empty);
	static constexpr auto c5 = tool::code_help<tool::coded_help_size(all_words.text)>(all_words.text);
	static constexpr auto c6 = tool::code_help<tool::coded_help_size(every_byte.text)>(every_byte.text);
	const struct {
		const char *plain;
		const char *coded;
	} cases[] = {{words_inside, c1.text}, {layout, c2.text},	   {no_words, c3.text},
		     {empty, c4.text},	      {all_words.text, c5.text}, {every_byte.text, c6.text}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.plain);
		FILE *f = std::tmpfile();
		ASSERT_NE(f, nullptr);
		tool::put_help(f, c.coded);
		std::rewind(f);
		std::string printed;
		for (int ch; (ch = std::fgetc(f)) != EOF;)
			printed += static_cast<char>(ch);
		std::fclose(f);
		EXPECT_EQ(printed, c.plain);
	}

	// A command's help as its source has it, a line of each part.
	const struct {
		const char *cmd;
		const char *line;
	} helps[] = {
		{"check", "  warning  a value is ignored or probably wrong: unknown keys, repeated\n"},
		{"get", "  --shell NAME=PATH...  print NAME='value' for each pair, quoted for the\n"},
		{"modem", "  num N    the first modem whose \"num\" reads as the number N\n"},
		{"show", "  --json  one JSON document of the same content, for scripts\n"},
	};
	for (const auto &h : helps) {
		const run_result r = run({h.cmd, "--help"});
		EXPECT_NE(r.out.find(h.line), std::string::npos) << r;
	}
	const run_result general = run({"--help"});
	EXPECT_NE(general.out.find("\noptions:\n  --file PATH  read PATH alone instead of the two board files\n"),
		  std::string::npos)
		<< general;
}

// Every command that needs the record says in one line why there is none.
TEST_F(Tool, UnavailableBoardIsOneLineAndStatusThree)
{
	const std::string missing = dir() + "/missing.json";
	struct {
		std::string path;
		std::string reason;
	} files[] = {
		{missing, "No such file or directory"},
		{dir(), "is a directory"},
		{file("bad.json", "{\n  \"model\": {\n    \"name\": oops\n}"), "is not valid JSON: line 3, column 13"},
		{file("cut.json", "{\"model\": {\"name\": \"M\""), "is not valid JSON: it ends at line 1 before the document does"},
		{file("empty.json", " \n"), "is empty"},
		{file("array.json", "[{\"model\": {}}]"), "has an array at the top level, not an object"},
		{file("none.json", "{}"), "is rejected by the library: it is an empty object"},
		{file("part.json", R"({"model": [], "network": [], "extra": 1})"),
		 "is rejected by the library: \"model\" is an array, \"network\" is an array and \"hwinfo\" is missing"},
	};
	const std::vector<std::string> commands[] = {
		{"show"}, {"show", "--json"}, {"raw"}, {"feature", "usb"}, {"modem", "default"}, {"modem", "id", "x"},
	};
	for (const auto &f : files) {
		for (const auto &cmd : commands) {
			std::vector<std::string> args{"--file", f.path};
			args.insert(args.end(), cmd.begin(), cmd.end());
			const run_result r = run(args);
			SCOPED_TRACE(f.path + " " + cmd[0]);
			EXPECT_EQ(r.status, 3) << r;
			EXPECT_EQ(r.out, "") << r;
			ASSERT_EQ(lines(r.err).size(), 1u) << r;
			EXPECT_EQ(r.err.rfind("vostrel: " + f.path + ": " + f.reason, 0), 0u) << r;
		}
	}
}

// --- show

TEST_F(Tool, ShowPrintsTheExampleAlignedForReading)
{
	const run_result r = run({"--file", example, "show"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.err, "");
	std::string expected = slurp(data("tool-example-show.txt"));
	const std::string mark = "@EXAMPLE@";
	expected.replace(expected.find(mark), mark.size(), example);
	EXPECT_EQ(r.out, expected);
}

TEST_F(Tool, ShowJsonAgreesWithTheRecordFieldByField)
{
	for (const std::string &path : {example, data("tool-show.json")}) {
		SCOPED_TRACE(path);
		const run_result r = run({"--file", path, "show", "--json"});
		ASSERT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.err, "");
		json_ptr doc(parse(r.out));
		ASSERT_TRUE(doc) << r.out;
		// The command read the file in its own process; record() reads it again in this one
		// through the library, and the two results are compared.
		expect_record(doc.get(), record(path));
	}
}

// Texts from the file never reach the terminal raw: control characters and
// invalid UTF-8 are escaped, and the columns stay aligned.
TEST_F(Tool, ShowEscapesHostileTexts)
{
	const std::string path = file("hostile.json", "{\"model\": {\"name\": \"a\\u001b[2Jb\\nc\"}, \"hwinfo\": {},"
						      "\"network\": {\"x\\ty\": {\"device\": \"\xff\xfe\"}}}");
	const run_result r = run({"--file", path, "show"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_NE(r.out.find("  name              a\\u001b[2Jb\\nc\n"), std::string::npos) << r;
	EXPECT_NE(r.out.find("  x\\ty\n    device          \\ufffd\\ufffd\n"), std::string::npos) << r;
	EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

	const run_result j = run({"--file", path, "show", "--json"});
	json_ptr doc(parse(j.out));
	ASSERT_TRUE(doc) << j.out;
	// In the JSON form escaping is a matter of notation: after parsing, the name has its escape
	// character and newline back.
	EXPECT_STREQ(json_object_get_string(get(get(doc.get(), "model"), "name")), "a\x1b[2Jb\nc");
}

// --- raw

TEST_F(Tool, RawAgreesWithTheBlobOfTheLibrary)
{
	const std::string path = data("tool-show.json");
	// For the vostrel_get calls in this process; the command gets the same file by --file. The
	// cache is empty at this point, because SetUp cleared it.
	vostrel::paths = {path.c_str(), nullptr};
	// The null pointer asks for the whole document. The cast gives the braces one element type,
	// without which `auto` could not deduce the list.
	for (const char *section : {static_cast<const char *>(nullptr), "extras", "modems", "release_version"}) {
		SCOPED_TRACE(section ? section : "(whole)");
		std::vector<std::string> args{"--file", path, "raw"};
		if (section)
			args.emplace_back(section);
		const run_result r = run(args);
		ASSERT_EQ(r.status, 0) << r;
		json_ptr doc(parse(r.out));
		ASSERT_TRUE(doc) << r.out;
		blob_attr *blob = nullptr;
		ASSERT_EQ(vostrel_get(section, &blob), 0);
		// The blob belongs to the caller and is released with free() at the end of the loop body,
		// also when a check fails before that.
		test::blob_ptr owned(blob);
		expect_same(doc.get(), blob, "raw");
	}
}

TEST_F(Tool, RawPrettyPrintsEveryType)
{
	// -2147483648 is the smallest 32-bit integer and 2147483648 is one more than the largest, so
	// the list needs both integer widths. 3.0 has to keep its fraction, or it would be read back
	// as an integer. U+0001 stays an escape, while U+00E9 is printed as the character itself.
	const std::string path = file("types.json", R"({"t": {"a": {"e": {}, "l": [], "n": null, "b": true},
		"i": [-2147483648, 2147483648, 0.5, 1e300, 3.0], "s": "q\"b\\s\u0001\u00e9"}})");
	const run_result r = run({"--file", path, "raw", "t"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, R"({
  "t": {
    "a": {
      "e": {},
      "l": [],
      "n": null,
      "b": true
    },
    "i": [
      -2147483648,
      2147483648,
      0.5,
      1e+300,
      3.0
    ],
    "s": "q\"b\\s\u0001é"
  }
}
)");
}

// raw needs no required section for one member, and says when there is no
// member of that name.
TEST_F(Tool, RawSection)
{
	const std::string path = file("only.json", R"({"release_version": "R1"})");
	run_result r = run({"--file", path, "raw", "release_version"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "{\n  \"release_version\": \"R1\"\n}\n");

	// Names are compared with their case, so this is an absent member of a readable file, status
	// 1. The whole document is stricter: the next run needs the required sections, which this file
	// lacks, and gives 3.
	r = run({"--file", path, "raw", "Release_version"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.out, "");
	EXPECT_EQ(r.err, "vostrel: " + path + " has no top-level member \"Release_version\"\n");

	r = run({"--file", path, "raw"});
	EXPECT_EQ(r.status, 3) << r;
}

// --- feature and modem

// The feature help lists the record's flags as the library knows them: each
// one of its table, as a word of its own, and no line wider than the screen.
TEST_F(Tool, FeatureHelpListsEveryFlag)
{
	const run_result r = run({"feature", "--help"});
	ASSERT_EQ(r.status, 0) << r;
	const std::size_t list = r.out.find("flags of the record:\n");
	ASSERT_NE(list, std::string::npos) << r;
	// A name counts when a space stands before it and a space or newline behind it, so a flag
	// whose name is part of a longer one is not found by accident. The added spaces give the first
	// and last word their neighbours.
	const std::string words = " " + r.out.substr(list) + " ";
	for (const vostrel::hwinfo_flag &flag : vostrel::hwinfo_flags) {
		const std::string word = std::string(flag.key);
		EXPECT_TRUE(words.find(" " + word + " ") != std::string::npos ||
			    words.find(" " + word + "\n") != std::string::npos)
			<< word;
	}
	// Goes through the whole help text, not just the list of flags. end - start leaves out the
	// newline, so 78 is the number of bytes a line may show.
	std::size_t start = 0;
	for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
		EXPECT_LE(end - start, 78u) << r.out.substr(start, end - start);
}

TEST_F(Tool, FeatureAnswersWithItsStatus)
{
	const std::string path = data("tool-show.json");
	// A name that is none of the 36 flags and not in the file, near a
	// flag, gets a hint; a flag, a member of the file, or a name near no
	// flag (a board's own flag, perhaps) is answered silently.
	const struct {
		const char *name;
		int status;
		// Set only where a hint is expected. "custom_flg" has none although "custom_flag" is in
		// the file: suggestions come from the library's flags, not from the board's own members.
		const char *near; // the flag the hint names
		const char *shown = nullptr; // the name in the hint, when escaped
	} cases[] = {
		{"usb", 0, nullptr},
		{"2_5_gigabit_port", 0, nullptr},
		{"custom_flag", 0, nullptr},
		{"dual_sim", 1, nullptr},
		{"wifi", 1, nullptr}, // the number 1
		{"custom_flg", 1, nullptr},
		{"nosuch", 1, nullptr},
		{"wfi", 1, "wifi"},
		{"USB", 1, "usb"},
		{"us", 1, "usb"},
		{"dual_sym", 1, "dual_sim"},
		{"us\x1b", 1, "usb", "us\\u001b"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// Built once for the three runs below: the plain form and -v must give the same hint on
		// stderr, and -q must drop it along with the answer.
		const std::string hint = c.near ? std::string("vostrel: \"") + (c.shown ? c.shown : c.name) +
							  "\" is no feature flag and not in hwinfo; did you mean \"" +
							  c.near + "\"?\n"
						: "";
		run_result r = run({"--file", path, "feature", c.name});
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, hint);
		r = run({"--file", path, "feature", "-v", c.name});
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.out, std::string(c.shown ? c.shown : c.name) + (c.status == 0 ? ": yes\n" : ": no\n"));
		EXPECT_EQ(r.err, hint);
		r = run({"--file", path, "feature", "-q", c.name});
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(r.out + r.err, "");
	}
}

// feature answers from the raw view without building the record: the same
// answer as the library's own query, with the fallback file chosen alike.
TEST_F(Tool, FeatureAgreesWithTheLibrarysQuery)
{
	const struct {
		const char *primary;
		const char *fallback;
		bool shown; // the view shows a board the library refuses: no flag is set
	} files[] = {
		{R"({"model": {}, "network": {}, "hwinfo": {"usb": true, "x": false, "y": 1}})", nullptr, false},
		// The primary file lacks "model": the fallback's hwinfo answers.
		{R"({"network": {}, "hwinfo": {"usb": true}})", R"({"model": {}, "network": {}, "hwinfo": {"x": true}})",
		 false},
		// "hwinfo" of another type: no record, but a board with no feature.
		{R"({"model": {}, "network": {}, "hwinfo": [true]})", nullptr, true},
		{R"({"model": {}, "network": {}, "hwinfo": {"usb": "true", "x": {"y": true}, "": true}})", nullptr,
		 false},
	};
	for (const auto &f : files) {
		SCOPED_TRACE(f.primary);
		write_primary(f.primary);
		if (f.fallback)
			write_fallback(f.fallback);
		const std::string p = primary(), fb = fallback();
		for (const char *name : {"usb", "x", "y", "", "wifi"}) {
			SCOPED_TRACE(name);
			vostrel::paths = {p.c_str(), fb.c_str()};
			vostrel_free();
			const int expected = vostrel_get_hwinfo(name);
			vostrel_free();
			EXPECT_EQ(expected, f.shown ? 3 : expected);
			EXPECT_EQ(run_here({"feature", "-q", name}).status, f.shown ? 1 : expected);
		}
		unlink(fb.c_str());
	}
}

TEST_F(Tool, ModemLookups)
{
	const struct {
		std::vector<std::string> args;
		int status;
		const char *id; // of the modem printed
		const char *err;
	} cases[] = {
		{{"default"}, 0, "1-1", ""},
		{{"id", "1-1.2"}, 0, "1-1.2", ""},
		{{"num", "2"}, 0, "1-1.2", ""},
		{{"num", "-0"}, 1, nullptr, "vostrel: no modem with num \"-0\"\n"},
		{{"id", "1-1.3"}, 1, nullptr, "vostrel: no modem with id \"1-1.3\"\n"},
	};
	for (const auto &c : cases) {
		for (bool json : {false, true}) {
			std::vector<std::string> args{"--file", example, "modem"};
			args.insert(args.end(), c.args.begin(), c.args.end());
			if (json)
				args.emplace_back("--json");
			const run_result r = run(args);
			SCOPED_TRACE(args.back());
			EXPECT_EQ(r.status, c.status) << r;
			EXPECT_EQ(r.err, c.err);
			if (!c.id) {
				EXPECT_EQ(r.out, "");
			} else if (json) {
				json_ptr doc(parse(r.out));
				ASSERT_TRUE(doc) << r.out;
				vostrel_modem m;
				record(example);
				ASSERT_EQ(vostrel_get_modem_by_id(c.id, &m), 0);
				expect_modem(doc.get(), m);
			} else {
				EXPECT_EQ(r.out.rfind(std::string("id                  ") + c.id + "\n", 0), 0u) << r;
			}
		}
	}

	// Without a default: two built-in modems, neither primary.
	const std::string path = file("two.json", test::board_json(R"("modems": [{"builtin": true}, {"builtin": true}])"));
	const run_result r = run({"--file", path, "modem", "default"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.err, "vostrel: no modem marked as the default\n");

	// A board without modems says so, whatever the lookup.
	const std::string none = file("none.json", test::board_json(""));
	for (const std::vector<std::string> &lookup : {std::vector<std::string>{"default"}, {"id", "1-1"}, {"num", "1"}}) {
		std::vector<std::string> args = {"--file", none, "modem"};
		args.insert(args.end(), lookup.begin(), lookup.end());
		const run_result n = run(args);
		EXPECT_EQ(n.status, 1) << n;
		EXPECT_EQ(n.err, "vostrel: this board has no modems\n") << n;
	}
}

// modem --field NAME: one field of the chosen modem, bare, by its JSON name.
TEST_F(Tool, ModemField)
{
	const std::string path = file("modems.json", test::board_json(
		R"("modems": [{"id": "1-1", "num": "1", "builtin": true, "primary": true, "boudrate": "115200",
		               "desc": "it's \"q\"", "service_modes": {"4G": ["lte"]}},
		              {"id": "2-1", "num": "2", "vendor": ""}])"));
	// A field the modem does not have prints nothing, with status 1.
	const struct {
		std::vector<std::string> lookup;
		const char *field;
		const char *out;
		int status;
	} cases[] = {
		{{"default"}, "id", "1-1\n", 0},
		{{"default"}, "boudrate", "115200\n", 0},
		{{"default"}, "builtin", "true\n", 0},
		{{"default"}, "gps_out", "", 1},
		{{"default"}, "desc", "it's \"q\"\n", 0},
		{{"default"}, "role", "primary modem\n", 0},
		{{"default"}, "modem_type", "0\n", 0},
		{{"default"}, "service_modes", "{\"4G\": [\"lte\"]}\n", 0},
		{{"default"}, "other", "", 1},
		{{"num", "2"}, "id", "2-1\n", 0},
		{{"num", "2"}, "vendor", "\n", 0},
		{{"num", "2"}, "service_modes", "", 1},
		{{"num", "2"}, "simcount", "", 1},
		{{"id", "2-1"}, "num", "2\n", 0},
		{{"id", "2-1"}, "role", "external modem\n", 0},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args{"--file", path, "modem"};
		args.insert(args.end(), c.lookup.begin(), c.lookup.end());
		args.insert(args.end(), {"--field", c.field});
		SCOPED_TRACE(c.field);
		const run_result r = run(args);
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.out, c.out);
	}
	// Every field of --json, under the same name and with the same value.
	const run_result j = run({"--file", path, "modem", "default", "--json"});
	json_ptr doc(parse(j.out));
	ASSERT_TRUE(doc) << j;
	json_object_object_foreach(doc.get(), key, value)
	{
		const run_result r = run({"--file", path, "modem", "default", "--field", key});
		if (!value) {
			EXPECT_EQ(r.status, 1) << key << "\n" << r;
			EXPECT_EQ(r.out, "") << key;
			continue;
		}
		EXPECT_EQ(r.status, 0) << key << "\n" << r;
		const char *bare = json_object_is_type(value, json_type_string) ? json_object_get_string(value)
			: json_object_to_json_string_ext(value, JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE);
		if (json_object_is_type(value, json_type_object))
			EXPECT_EQ(json_ptr(parse(r.out)) != nullptr, true) << key;
		else
			EXPECT_EQ(r.out, std::string(bare) + "\n") << key;
	}
	// No modem: status 1, nothing printed.
	const run_result r = run({"--file", path, "modem", "id", "9-9", "--field", "id"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.out, "");
}

// modem --field of an object or an array: compact JSON as --json writes it,
// doubles in their shortest form, escapes and empty containers kept.
TEST_F(Tool, ModemFieldCompactJson)
{
	const std::string path = file("modem-doubles.json", test::board_json(
		R"("modems": [{"id": "1-1", "num": "1", "builtin": true, "primary": true,
		               "service_modes": {"r": [0.1, 2.0, 1e300, -0.0, "t\u0001"], "e": {}, "l": [], "n": null},
		               "odd": 0.1, "odd2": {"deep": [0.25, {"x": 1e-7}]}}])"));
	const struct {
		const char *field;
		const char *out;
	} cases[] = {
		{"service_modes", "{\"r\": [0.1, 2.0, 1e+300, -0.0, \"t\\u0001\"], \"e\": {}, \"l\": [], \"n\": null}\n"},
		{"other", "{\"odd\": 0.1, \"odd2\": {\"deep\": [0.25, {\"x\": 1e-07}]}}\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.field);
		const run_result r = run({"--file", path, "modem", "default", "--field", c.field});
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.out, c.out);
	}
}

// A complete document with its own "network" and more top-level members:
// no key repeats, which check would report.
std::string doc_with(const std::string &network, const std::string &extra = "")
{
	// test::board_json already writes an empty "network", so passing one as an extra member there
	// gives the key twice. Here the network is put in its place, and the comma comes only with a
	// non-empty `extra`.
	return R"({"model": {"id": "acme,r1", "name": "Acme R1"}, "hwinfo": {}, "network": )" + network +
	       (extra.empty() ? "" : ", " + extra) + "}";
}

// --- Exit statuses and output, the same for every command.

TEST_F(Tool, VersionAndOptionsEnd)
{
	run_result r = run({"--version"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, std::string("vostrel ") + VOSTREL_TEST_VERSION + "\n");

	// "--" ends the options before the command as after it.
	r = run({"--file", example, "--", "raw", "--", "release_version"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "{\n  \"release_version\": \"NW-LTE4_R_00.07.06.3\"\n}\n");
	r = run({"--file", example, "--", "feature", "--", "usb"});
	EXPECT_EQ(r.status, 0) << r;
	// Here "--" comes first, so "--file" is no longer an option: it is taken as the name of the
	// command, which does not exist.
	r = run({"--", "--file", example, "show"});
	EXPECT_EQ(r.status, 2) << r;
	EXPECT_EQ(lines(r.err)[0], "vostrel: unknown command '--file'");
}

// A member that is absent from a file that can be read is "not found" (1);
// no file that can be read is "no board description" (3), for raw SECTION
// and get alike, as for every other command.
TEST_F(Tool, NotFoundIsOneNoBoardIsThree)
{
	// A FIFO that nobody writes to blocks a plain open for reading. The command has to find out
	// what it is before that, or this test would hang.
	const std::string fifo = dir() + "/fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// 20u << 20 is 20971520 characters, more than the 16777215 bytes a blob can hold, so the size
	// alone makes this file unusable.
	std::string big = "{\"model\": {\"name\": \"" + std::string(20u << 20, 'x') + "\"}, \"network\": {}, \"hwinfo\": {}}";
	const struct {
		std::string path;
		int status;
	} files[] = {
		{dir() + "/nonexist", 3},
		{dir(), 3},
		{fifo, 3},
		{file("empty.json", ""), 3},
		{file("invalid.json", "{\"model\": "), 3},
		{file("big.json", big), 3},
		{file("other.json", R"({"release_version": "R1"})"), 1},
		{example, 1},
	};
	for (const auto &f : files) {
		SCOPED_TRACE(f.path);
		run_result r = run({"--file", f.path, "raw", "modems_x"});
		EXPECT_EQ(r.status, f.status) << r;
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(lines(r.err).size(), 1u) << r;
		r = run({"--file", f.path, "get", "modems_x"});
		// get reads the whole document: one without the required
		// sections is no board description either. An absent path
		// has its line, empty.
		EXPECT_EQ(r.status, f.path == example ? 1 : 3) << r;
		EXPECT_EQ(r.out, f.path == example ? "\n" : "");
	}
	// Without --file: the library's two paths, both missing.
	vostrel::paths = {nullptr, nullptr};
	EXPECT_EQ(run_here({"raw", "model"}).status, 3);
	// Now one of the two files can be read. It lacks "model", but for a single member that is an
	// absent member, status 1, and not a missing board.
	write_fallback(R"({"release_version": "R1"})");
	const std::string p = primary(), f = fallback();
	vostrel::paths = {p.c_str(), f.c_str()};
	EXPECT_EQ(run_here({"raw", "model"}).status, 1);
}

// A write that fails (a full disk) is an error, never a silently cut output.
TEST_F(Tool, FailedWritesAreErrors)
{
	if (access("/dev/full", W_OK) != 0)
		GTEST_SKIP() << "no /dev/full";
	// Nearly the same failure can come at different moments: a short output is held in the buffer
	// and fails when it is flushed at the end, a long one may fail earlier. Help and version texts
	// are held to the same rule.
	const std::vector<std::string> commands[] = {
		{"--file", example, "show"},    {"--file", example, "show", "--json"},
		{"--file", example, "raw"},     {"--file", example, "get", "model"},
		{"check", example},             {"check", "--format", "json", example},
		{"--help"},                     {"--version"},
		{"--file", example, "modem", "default"}, {"show", "--help"},
	};
	for (const auto &args : commands) {
		SCOPED_TRACE(args.back());
		const run_result r = run(args, "", "/dev/full");
		EXPECT_EQ(r.status, 4) << r;
		EXPECT_EQ(r.err, "vostrel: write error: No space left on device\n") << r;
	}
}

// "-" is standard input, and so is /dev/stdin when it is a pipe.
TEST_F(Tool, StandardInput)
{
	// Written to the pipe as a whole before the command starts, so the example has to fit into the
	// pipe's buffer.
	const std::string board = slurp(example);
	for (const char *name : {"-", "/dev/stdin"}) {
		SCOPED_TRACE(name);
		run_result r = run({"--file", name, "get", "model.id"}, board);
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.out, "northwind,nw-lte4\n");
		r = run({"check", name}, board);
		EXPECT_EQ(r.status, 0) << r;
		// The name shown is <stdin> for both spellings, whether the file is given as FILE or by
		// --file.
		EXPECT_EQ(r.out, "<stdin>: no problems found\n");
		r = run({"--file", name, "check"}, board);
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.out, "<stdin>: no problems found\n");
		r = run({"--file", name, "show"}, "{\"model\": 1}");
		EXPECT_EQ(r.status, 3) << r;
		EXPECT_EQ(r.err.rfind("vostrel: <stdin>: is rejected by the library", 0), 0u) << r;
	}
	// A FIFO that is not standard input is still refused, never read.
	const std::string fifo = dir() + "/fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// A complete board waits on standard input, so a command that took its input from there
	// instead of refusing the FIFO would succeed and fail the test.
	const run_result r = run({"--file", fifo, "show"}, board);
	EXPECT_EQ(r.status, 3) << r;
	EXPECT_EQ(r.err, "vostrel: " + fifo + ": is a FIFO\n");
}

// Without memory files standard input is copied to a temporary file in
// TMPDIR, which is gone once the run ends; a TMPDIR where none can be made
// is a file that cannot be read.
TEST_F(Tool, StandardInputWithoutMemoryFiles)
{
	const std::string board = slurp(example);
	const std::string missing = dir() + "/missing";
	const struct {
		std::string tmpdir;
		int status;
		const char *out, *err;
	} cases[] = {
		{dir(), 0, "northwind,nw-lte4\n", ""},
		{missing, 3, "", "vostrel: cannot copy standard input: No such file or directory\n"},
	};
	const char *saved_tmpdir = std::getenv("TMPDIR");
	const std::string kept_tmpdir = saved_tmpdir ? saved_tmpdir : "";
	for (const auto &c : cases) {
		SCOPED_TRACE(c.tmpdir);
		int fds[2];
		ASSERT_EQ(pipe(fds), 0);
		ASSERT_EQ(write(fds[1], board.data(), board.size()), static_cast<ssize_t>(board.size()));
		close(fds[1]);
		const int saved_stdin = dup(0);
		dup2(fds[0], 0);
		close(fds[0]);
		setenv("TMPDIR", c.tmpdir.c_str(), 1);
		memfd_fails = true;
		const run_result r = run_here({"--file", "-", "get", "model.id"});
		memfd_fails = false;
		dup2(saved_stdin, 0);
		close(saved_stdin);
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}
	if (saved_tmpdir)
		setenv("TMPDIR", kept_tmpdir.c_str(), 1);
	else
		unsetenv("TMPDIR");
	// Nothing of the copy is left behind.
	std::vector<std::string> left;
	if (DIR *d = opendir(dir().c_str())) {
		while (const dirent *e = readdir(d))
			if (std::strncmp(e->d_name, "vostrel-", 8) == 0)
				left.emplace_back(e->d_name);
		closedir(d);
	}
	EXPECT_EQ(left, std::vector<std::string>{});
}

// --- get

TEST_F(Tool, GetPrintsOneBareValue)
{
	const std::string path = file("get.json", test::board_json(
		R"("network": {"lan": {"device": "br-lan", "ports": [{"name": "LAN1"}]}, "a.b": {"device": "x y"}},
		   "modems": [{"id": "1-1", "simcount": 2, "builtin": true}],
		   "switch": {"switch0": {"ports": [{"num": 0}, {"num": 1}, {"num": 6}]}},
		   "odd": {"q": "it's", "d": 0.5, "n": null, "l": [1, "two", false], "e": {}})"));
	// A leading dot is optional. An absent value and null differ: null prints "null" with status
	// 0, an absent path prints an empty line with status 1. Going on by name into an array, as in
	// modems.id, or into a string, as in network.lan.device.x, also counts as absent.
	const struct {
		const char *path;
		int status;
		const char *out;
	} cases[] = {
		{"network.lan.device", 0, "br-lan\n"},
		{".network.lan.device", 0, "br-lan\n"},
		{"network.lan.ports[0].name", 0, "LAN1\n"},
		{"network[\"a.b\"].device", 0, "x y\n"},
		{"modems[0].id", 0, "1-1\n"},
		{"modems[0].simcount", 0, "2\n"},
		{"modems[0].builtin", 0, "true\n"},
		{"switch.switch0.ports[2].num", 0, "6\n"},
		{"odd.d", 0, "0.5\n"},
		{"odd.n", 0, "null\n"},
		{"odd.l", 0, "[1, \"two\", false]\n"},
		{"odd.e", 0, "{}\n"},
		{"network.lan.ports", 0, "[{\"name\": \"LAN1\"}]\n"},
		{"network.wan.device", 1, "\n"},
		{"modems[1]", 1, "\n"},
		{"modems.id", 1, "\n"},
		{"network.lan.device.x", 1, "\n"},
		{"Network", 1, "\n"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		run_result r = run({"--file", path, "get", c.path});
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(lines(r.err).size(), c.status ? 1u : 0u) << r;
		if (c.status) {
			// -q silences the message but not the output: the empty line stays, so a script that
			// reads line by line keeps its place.
			r = run({"--file", path, "get", "-q", c.path});
			EXPECT_EQ(r.status, c.status) << r;
			EXPECT_EQ(r.out + r.err, "\n");
		}
	}
	run_result r = run({"--file", path, "get", "network.wan"});
	EXPECT_EQ(r.err, "vostrel: network has no member \"wan\"\n");

	// --keys, for loops: member names, or the indexes of an array.
	r = run({"--file", path, "get", "--keys", "network"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "lan\na.b\n");
	r = run({"--file", path, "get", "--keys", "switch.switch0.ports"});
	EXPECT_EQ(r.out, "0\n1\n2\n");
	r = run({"--file", path, "get", "--keys", "odd.q"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.err, "vostrel: odd.q: a string is neither an object nor an array\n");
}

// --shell NAME prints an assignment that the shell reads back as the value,
// whatever the value holds.
TEST_F(Tool, GetShellQuotesForEval)
{
	const std::string value = "it's $(rm -rf /) `x` \"q\" \\ \n end";
	json_ptr text(json_object_new_string(value.c_str()));
	const std::string path = file("shell.json", test::board_json(
		std::string(R"("x": {"v": )") + json_object_to_json_string(text.get()) + "}"));
	const run_result r = run({"--file", path, "get", "--shell", "V_1", "x.v"});
	ASSERT_EQ(r.status, 0) << r;
	// Inside single quotes the shell leaves everything alone except the quote itself. That one is
	// written as '\'': close the quotes, add an escaped quote, open them again. The newline stays
	// a real newline.
	EXPECT_EQ(r.out, "V_1='it'\\''s $(rm -rf /) `x` \"q\" \\ \n end'\n");
	// The shell itself agrees.
	const std::string script = file("script.sh", r.out + "printf '%s' \"$V_1\" > " + dir() + "/back\n");
	ASSERT_EQ(std::system(("sh " + script).c_str()), 0);
	EXPECT_EQ(slurp(dir() + "/back"), value);
}

// Several paths: one value a line, in the order asked, from one read; an
// absent path keeps its line, empty, and makes the status 1.
TEST_F(Tool, GetSeveralPathsFromOneRead)
{
	const std::string path = file("several.json", doc_with(
		R"({"lan": {"device": "br-lan"}, "wan": {"device": ""}})",
		R"("modems": [{"id": "1-1", "num": "1"}, {"id": "2-1", "num": "2"}])"));
	// An empty value and an absent path look the same on stdout, one empty line; the status and
	// the message tell them apart. A path asked twice is answered twice, so line k of the output
	// belongs to argument k.
	const struct {
		std::vector<std::string> paths;
		int status;
		const char *out;
		const char *err;
	} cases[] = {
		{{"network.lan.device", "modems[1].id", "modems[0].num"}, 0, "br-lan\n2-1\n1\n", ""},
		{{"modems[1].id", "network.lan.device", "modems[1].id"}, 0, "2-1\nbr-lan\n2-1\n", ""},
		{{"network.wan.device", "network.lan.device"}, 0, "\nbr-lan\n", ""},
		{{"network.x.device", "modems[0].id", "modems[5]"}, 1, "\n1-1\n\n",
		 "vostrel: network has no member \"x\"\nvostrel: modems has no element [5]\n"},
	};
	for (const auto &c : cases) {
		std::vector<std::string> args{"--file", path, "get"};
		args.insert(args.end(), c.paths.begin(), c.paths.end());
		SCOPED_TRACE(c.out);
		const run_result r = run(args);
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.out, c.out);
		EXPECT_EQ(r.err, c.err);
	}

	// --shell NAME=PATH...: one assignment per pair, an absent path unsets
	// its variable; the form --shell NAME PATH stays.
	run_result r = run({"--file", path, "get", "--shell", "LAN=network.lan.device", "M1=modems[1].id",
			    "X=network.x.device", "WAN=network.wan.device"});
	EXPECT_EQ(r.status, 1) << r;
	// X is unset rather than set to '', so a script can tell an absent path from the empty text of
	// WAN, and no older value of X survives the eval.
	EXPECT_EQ(r.out, "LAN='br-lan'\nM1='2-1'\nunset X\nWAN=''\n");
	EXPECT_EQ(r.err, "vostrel: network has no member \"x\"\n");
	// The first equals sign ends the option's name and the second separates the variable from the
	// path.
	r = run({"--file", path, "get", "--shell=LAN=network.lan.device"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "LAN='br-lan'\n");
	r = run({"--file", path, "get", "--shell", "LAN", "network.lan.device"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "LAN='br-lan'\n");

	// --paths and --keys of several containers, one after the other.
	r = run({"--file", path, "get", "--paths", "network", "modems"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "network.lan\nnetwork.wan\nmodems[0]\nmodems[1]\n");
	r = run({"--file", path, "get", "--paths", "", "modems[0]"});
	// The empty path stands for the document itself, and its members come in the order of the
	// file, which doc_with writes as model, hwinfo, network and then the extra ones. The members
	// of modems[0] follow as the second container.
	EXPECT_EQ(r.out, "model\nhwinfo\nnetwork\nmodems\nmodems[0].id\nmodems[0].num\n");
	r = run({"--file", path, "get", "--paths", "network.lan.device", ".network"});
	EXPECT_EQ(r.status, 1) << r;
	// The first path fails because it names a string, yet the second is still listed. Its leading
	// dot is not repeated in the printed paths.
	EXPECT_EQ(r.out, "network.lan\nnetwork.wan\n");
	EXPECT_EQ(r.err, "vostrel: network.lan.device: a string is neither an object nor an array\n");
}

// jsonfilter's paths start with "@": one that finds nothing says how get
// writes it.
TEST_F(Tool, GetAnswersJsonfilterPathsWithTheFormItTakes)
{
	// Where something follows the "@", the hint repeats it as a command to type; a bare "@" leaves
	// nothing to convert and gets general examples instead.
	const struct {
		const char *path;
		const char *hint;
	} cases[] = {
		{"@.model.id", "vostrel get 'model.id'"},
		{"@[\"model\"].id", "vostrel get '[\"model\"].id'"},
		{"@.modems[0].id", "vostrel get 'modems[0].id'"},
		{"@", ", as model.id, modems[0].id or network[\"a.b\"].device"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		run_result r = run({"--file", example, "get", c.path});
		EXPECT_EQ(r.status, 1) << r;
		const auto err = lines(r.err);
		ASSERT_EQ(err.size(), 2u) << r;
		EXPECT_EQ(err[0], "vostrel: the document has no member \"@\"");
		EXPECT_EQ(err[1].rfind("vostrel: a path in jsonfilter's form (@.a.b) is written here without its '@'", 0), 0u);
		EXPECT_NE(err[1].find(c.hint), std::string::npos) << err[1];
		r = run({"--file", example, "get", "-q", c.path});
		EXPECT_EQ(r.err, "");
	}
	// The path it suggests is the one that answers.
	EXPECT_EQ(run({"--file", example, "get", "model.id"}).out, "northwind,nw-lte4\n");
	EXPECT_EQ(run({"--file", example, "get", "[\"model\"].id"}).out, "northwind,nw-lte4\n");
	// A document that does have a member "@" is read as it is.
	const std::string at = file("at.json", test::board_json(R"("@": {"x": 1})"));
	// The hint depends on the lookup failing: here "@" is a member like others, and its value is
	// printed.
	EXPECT_EQ(run({"--file", at, "get", "@.x"}).out, "1\n");
}

// Member names that need the bracket form: what --paths prints, get reads
// back, whatever the name holds.
const char *const odd_names[] = {
	"a.b", "[", "]", "a[0]", "a b", "a\tb", "it's", "q\"uote", "back\\slash", "new\nline",
	"", "0", "$(echo x)", "-", "\xc3\xa9t\xc3\xa9", "\x7f\x01", "\xf0\x9f\x98\x80", "\xff\xfe",
	"lan",
};

std::string odd_network_doc()
{
	std::string network = "{";
	for (std::size_t i = 0; i < std::size(odd_names); i++) {
		// json-c turns the name into a JSON string with its escapes. The value carries the name's
		// index, dev0, dev1 and so on, so a path that reaches the wrong network is seen by its
		// number.
		json_ptr name(json_object_new_string(odd_names[i]));
		network += std::string(i ? ", " : "") + json_object_to_json_string(name.get()) +
			   ": {\"device\": \"dev" + std::to_string(i) + "\"}";
	}
	return doc_with(network + "}");
}

TEST_F(Tool, GetPathsReadBackEveryName)
{
	const std::string path = file("odd.json", odd_network_doc());
	run_result r = run({"--file", path, "get", "--paths", "network"});
	ASSERT_EQ(r.status, 0) << r;
	const auto paths = lines(r.out);
	// A name with a newline would break the count if it were printed raw; escaped as \n inside the
	// brackets, it keeps its path on one line.
	ASSERT_EQ(paths.size(), std::size(odd_names)) << r.out;
	EXPECT_EQ(paths[0], "network[\"a.b\"]");
	EXPECT_EQ(paths[5], "network[\"a\\tb\"]");
	EXPECT_EQ(paths[9], "network[\"new\\nline\"]");
	EXPECT_EQ(paths[10], "network[\"\"]");
	// A digit alone is still a plain member name after a dot; an index into an array would need
	// brackets without quotes.
	EXPECT_EQ(paths[11], "network.0");
	EXPECT_EQ(paths.back(), "network.lan");
	// Each printed path gets ".device" added and goes back unchanged, together with the others in
	// one call. Path i must give "dev" and i, so neither a misread name nor a changed order can
	// pass.
	std::vector<std::string> args{"--file", path, "get"};
	std::string expected;
	for (std::size_t i = 0; i < paths.size(); i++) {
		args.push_back(paths[i] + ".device");
		expected += "dev" + std::to_string(i) + "\n";
	}
	r = run(args);
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, expected);
	// And --paths of a path it printed prints that path again.
	r = run({"--file", path, "get", "--paths", paths[9]});
	EXPECT_EQ(r.out, paths[9] + ".device\n");

	// A key as long as a blob name can be is found; one byte more is no
	// name at all.
	const std::string long_name(65535, 'k');
	const std::string big = file("long.json", doc_with("{\"" + long_name + "\": {\"device\": \"d\"}}"));
	r = run({"--file", big, "get", "network." + long_name + ".device"});
	EXPECT_EQ(r.status, 0) << r.err.substr(0, 200);
	EXPECT_EQ(r.out, "d\n");
	r = run({"--file", big, "get", "network." + long_name + "k"});
	EXPECT_EQ(r.status, 2);
}

// The loop a firmware script runs, in the shells routers and build hosts
// have: the paths from one call, every value from a second, through eval.
TEST_F(Tool, GetPathsAndShellRoundTripInShells)
{
	const std::string path = file("odd.json", odd_network_doc());
	// The command as a program the shells can run, under the build's
	// emulator where there is one.
	std::string command = "exec";
	std::stringstream emulator(VOSTREL_TOOL_EMULATOR);
	for (std::string word; std::getline(emulator, word, '\t');)
		if (!word.empty())
			command += " '" + word + "'";
	command += std::string(" '") + VOSTREL_TOOL + "' \"$@\"\n";
	// A small script, so that the loop can use "$tool" as a single word even when a launcher and
	// its arguments stand before the command. exec replaces the shell, and the command's exit
	// status comes through as it is.
	const std::string tool = file("vostrel", "#!/bin/sh\n" + command);
	ASSERT_EQ(chmod(tool.c_str(), 0755), 0);

	// Each network's device and, between brackets, the network itself.
	const std::string script = file("loop.sh", R"sh(set -eu
tool=$1 board=$2
"$tool" --file "$board" get --paths network > paths
n=0
set --
while IFS= read -r net; do
	n=$((n + 1))
	set -- "$@" "DEV_$n=$net.device" "NAME_$n=$net"
done < paths
eval "$("$tool" --file "$board" get --shell "$@")"
i=1
while [ "$i" -le "$n" ]; do
	eval "printf '%s <%s>\n' \"\$DEV_$i\" \"\$NAME_$i\""
	i=$((i + 1))
done
)sh");
	// The loop prints one line per network; the first is dev0 <{"device": "dev0"}>. The part in
	// brackets is the network itself, which get prints as JSON on one line. It checks that the
	// order of the paths survives the shell variables.
	std::string expected;
	for (std::size_t i = 0; i < std::size(odd_names); i++)
		expected += "dev" + std::to_string(i) + " <{\"device\": \"dev" + std::to_string(i) + "\"}>\n";
	const std::vector<std::string> shells[] = {{"dash"}, {"bash", "--posix"}, {"busybox", "ash"}};
	std::string missing;
	for (const auto &shell : shells) {
		std::string line;
		for (const auto &word : shell)
			line += word + " ";
		if (std::system(("command -v " + shell[0] + " >/dev/null 2>&1").c_str()) != 0) {
			// A shell that is not installed does not stop the others. The test is marked as
			// skipped at the end, after the installed ones have been checked.
			missing += shell[0] + " ";
			continue;
		}
		SCOPED_TRACE(line);
		const std::string out = dir() + "/loop.out";
		// The script writes its file "paths" into the current folder, so the shell first moves to
		// the test's folder. Error messages go into the same file as the output and so appear when
		// a check fails.
		const int status = std::system(("cd '" + dir() + "' && " + line + "'" + script + "' '" + tool +
						"' '" + path + "' > '" + out + "' 2>&1")
						       .c_str());
		EXPECT_EQ(status, 0) << slurp(out);
		EXPECT_EQ(slurp(out), expected);
	}
	if (!missing.empty())
		GTEST_SKIP() << "not installed: " << missing;
}

// raw --value prints the member alone, without the object around it.
TEST_F(Tool, RawValue)
{
	run_result r = run({"--file", example, "raw", "--value", "bridge"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "{\n  \"name\": \"br-lan\",\n  \"macaddr\": \"00:1e:42:3a:5c:10\"\n}\n");
	r = run({"--file", example, "raw", "--value", "release_version"});
	// Unlike get, raw --value prints JSON, so a string keeps its quotes.
	EXPECT_EQ(r.out, "\"NW-LTE4_R_00.07.06.3\"\n");
}

// --- show: what the record does not keep

TEST_F(Tool, ShowNamesStringPortsAndMarksTheUsbDevice)
{
	const std::string path = data("boards/bananapi_bpi-r3.json");
	run_result r = run({"--file", path, "show"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_NE(r.out.find("      NAME  TYPE  NUM  POSITION  BLOCK\n"
			     "      lan1  -     -    -         -\n"),
		  std::string::npos)
		<< r;
	const std::size_t usb = r.out.find("  /dev/usb_serial_\n");
	ASSERT_NE(usb, std::string::npos) << r;
	EXPECT_NE(r.out.find("    from            hwinfo.usb\n", usb), std::string::npos) << r;
	r = run({"--file", path, "show", "--json"});
	json_ptr doc(parse(r.out));
	ASSERT_TRUE(doc) << r.out;
	json_object *port = json_object_array_get_idx(
		get(json_object_array_get_idx(get(doc.get(), "networks"), 0), "ports"), 0);
	EXPECT_STREQ(json_object_get_string(get(port, "name")), "lan1");
	EXPECT_EQ(get(port, "type"), nullptr);
	json_object *serial = json_object_array_get_idx(get(doc.get(), "serial"), 0);
	EXPECT_STREQ(json_object_get_string(get(serial, "from")), "hwinfo.usb");
	EXPECT_STREQ(json_object_get_string(get(serial, "device")), "/dev/usb_serial_");
}

// --- check

TEST_F(Tool, CheckFindsNothingOnTheExample)
{
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"check", example}, {"--file", example, "check"}}) {
		const run_result r = run(args);
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.out, example + ": no problems found\n");
		EXPECT_EQ(r.err, "");
	}
}

// Every finding located and tagged, errors first: one of each kind that
// loses data, and one of each kind that is probably wrong or only json-c
// reads.
TEST_F(Tool, CheckReportsEveryKindOfFinding)
{
	for (const char *name : {"tool-broken", "tool-several"}) {
		SCOPED_TRACE(name);
		const std::string path = data(std::string(name) + ".json");
		const run_result r = run({"check", path});
		EXPECT_EQ(r.status, 1) << r;
		EXPECT_EQ(r.err, "");
		// The output names the file with its full path, which depends on where the data folder is;
		// the stored texts hold the bare file name.
		EXPECT_EQ(replace_all(r.out, path, std::string(name) + ".json"),
			  slurp(data(std::string(name) + ".check.txt")));
	}
}

// The boards OpenWrt's generator writes, with and without the "hwinfo" that
// firmware adds.
TEST_F(Tool, CheckOnRealBoards)
{
	const struct {
		const char *board;
		int status;
		// The status is 1 exactly in the rows where this list is not empty. Neighbouring ports
		// with the same finding are one entry, written as a range with its count.
		std::vector<std::string> errors; // the paths of the error lines
	} cases[] = {
		{"netgear_wndr3800.json", 0, {}},
		{"tplink_archer-c7-v2.json", 0, {}},
		{"bananapi_bpi-r3.json", 1, {"network.lan.ports[0..4] (5 entries)", "network.wan.ports[0..1] (2 entries)"}},
		{"netgear_wndr3800.raw.json", 1, {"hwinfo"}},
		{"tplink_archer-c7-v2.raw.json", 1, {"hwinfo"}},
		{"bananapi_bpi-r3.raw.json", 1,
		 {"hwinfo", "network.lan.ports[0..4] (5 entries)", "network.wan.ports[0..1] (2 entries)"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.board);
		const std::string path = data(std::string("boards/") + c.board);
		const run_result r = run({"check", path});
		EXPECT_EQ(r.status, c.status) << r;
		std::vector<std::string> errors;
		for (const std::string &line : lines(r.out)) {
			const std::size_t at = line.find(": error: ");
			if (at == std::string::npos)
				continue;
			// ": error: " has 9 characters, so the rest begins with the path, which ends at the
			// next ": ". The line "F:1:1: error: hwinfo: missing..." gives "hwinfo".
			const std::string rest = line.substr(at + 9);
			errors.push_back(rest.substr(0, rest.find(": ")));
		}
		EXPECT_EQ(errors, c.errors) << r;
	}
	// The fix for string ports is spelt out.
	const run_result r = run({"check", data("boards/bananapi_bpi-r3.json")});
	EXPECT_NE(r.out.find(R"(write each port as an object, {"name": "lan1"} for "lan1")"), std::string::npos);
}

// The openwrt profile: stock boards pass; each small document gives its first
// finding (or none), as OpenWrt's readers see it.
TEST_F(Tool, CheckOpenWrtProfile)
{
	for (const char *board : {"netgear_wndr3800", "tplink_archer-c7-v2", "bananapi_bpi-r3"}) {
		for (const char *kind : {".raw.json", ".json"}) {
			const std::string path = data(std::string("boards/") + board + kind);
			const run_result r = run({"check", "--profile", "openwrt", path});
			EXPECT_EQ(r.status, 0) << r;
			EXPECT_EQ(r.out, path + ": no problems found\n") << r;
		}
	}
	const struct {
		const char *doc;
		const char *finding; // the first line after "FILE:LINE:COLUMN: ", NULL: none
	} cases[] = {
		// What the library's profile reports and OpenWrt's does not.
		{R"({"model": {"id": "m", "name": "M"}, "network": {"lan": {"ports": ["lan1"]}}})", nullptr},
		{R"({"network": {"wan": {"device": "eth0", "ipaddr": "10.0.0.1", "netmask": "255.0.0.0"}}, "switch": {"s": {"blinkrate": 2}}})", nullptr},
		{R"({"led": {"a": {"name": "A", "sysfs": "a", "type": "usbport", "ports": ["usb1-port1"]}, "b": {"sysfs": "b", "trigger": "timer", "delayon": 500, "delayoff": 500}, "c": {"sysfs": "c", "type": "gpio", "gpio": 12, "inverted": true}}})", nullptr},
		{R"({"dsl": {"atmbridge": {"vpi": 1, "vci": 32, "encaps": "llc"}, "modem": {"type": "vdsl", "annex": "b"}}, "poe": {"budget": "30", "ports": ["lan1"]}})", nullptr},
		{R"({"wlan": {"defaults": {"country": "DE", "ssids": {"all": {"ssid": "OpenWrt"}}}, "phy0": {"path": "platform/wmac", "info": {"bands": {}}}}})", nullptr},
		{R"({"network_device": {"eth0": {"macaddr": "02:00:00:00:00:01", "gro": "0"}}, "rssimon": {"wlan0": {"refresh": 1}}, "gpioswitch": {"poe": {"name": "PoE", "pin": "1", "default": 0}}})", nullptr},
		// The jshn rewrite, at every level.
		{R"({"network-device": {}})", "error: network-device: jshn reads this key as \"network_device\": OpenWrt's shell readers take it for that key, its C and ucode readers (netifd, the wifi scripts) and the library do not know it; write \"network_device\" [dash-key]"},
		{R"({"system": {"label-macaddr": "02:00:00:00:00:01"}})", "error: system.label-macaddr: jshn reads this key as \"label_macaddr\": OpenWrt's shell readers take it for that key, its C and ucode readers (netifd, the wifi scripts) and the library do not know it; write \"label_macaddr\" [dash-key]"},
		{R"({"my-section": {}})", "warning: my-section: unknown key: OpenWrt's generator writes none such here [unknown-key]"},
		// Unknown keys, with what they are near.
		{R"({"network": {"lan": {"device": "br-lan", "ipadr": "1.2.3.4"}}})", "warning: network.lan.ipadr: unknown key, ignored; did you mean \"ipaddr\"? [misspelt-key]"},
		{R"({"led": {"a": {"sysfs": "a", "brightness": 1}}})", "warning: led.a.brightness: unknown key: OpenWrt's generator writes none such here [unknown-key]"},
		{R"({"sytem": {}})", "error: sytem: unknown key, ignored; did you mean \"system\"? What it holds is lost [misspelt-section]"},
		{R"({"switch": {"s": {"rest": true}}})", "warning: switch.s.rest: unknown key, ignored; did you mean \"reset\"? [misspelt-key]"},
		// Types, with the value to write.
		{R"({"switch": {"s": {"ports": [{"num": "2"}]}}})", "error: switch.s.ports[0].num: is a string, OpenWrt's readers need an integer: treated as absent; write 2, not \"2\" [wrong-type]"},
		{R"({"switch": {"s": {"enable": 1}}})", "error: switch.s.enable: is an integer, OpenWrt's readers need true or false: treated as absent; write true, not 1 [wrong-type]"},
		{R"({"network": {"lan": {"ports": [{"name": "lan1"}]}}})", "error: network.lan.ports[0]: is an object, OpenWrt's readers need a string: ignored; write \"lan1\", not an object [wrong-type]"},
		{R"({"network": {"lan": {"ports": [{"id": "lan1"}]}}})", "error: network.lan.ports[0]: is an object, OpenWrt's readers need a string: ignored [wrong-type]"},
		{R"({"network": {"lan": {"ports": [5]}}})", "error: network.lan.ports[0]: is an integer, OpenWrt's readers need a string: ignored; write \"5\", not 5 [wrong-type]"},
		{R"({"network": {"lan": 1}})", "error: network.lan: is an integer, OpenWrt's readers need an object: ignored [wrong-type]"},
		{R"({"hwinfo": []})", "error: hwinfo: is an array, the library needs an object: treated as absent [wrong-type]"},
		{R"({"hwinfo": {"usb": "true"}})", "error: hwinfo.usb: is a string, the library needs true or false: treated as absent; write true, not \"true\" [wrong-type]"},
		// Values.
		{R"({"network": {"lan": {"protocol": "static"}}})", "warning: network.lan: has neither \"device\" nor \"ports\": OpenWrt's network set-up makes no device for it [no-device]"},
		{R"({"network": {"lan": {"ports": ["lan1", "lan2"]}, "wan": {"ports": ["wan", "lan2"]}}})", "warning: network.wan.ports[1]: \"lan2\" is a port of network \"lan\" too: a port belongs to one network's bridge [shared-port]"},
		{R"({"switch": {"s": {"ports": [{"num": 0}, {"num": 1}], "roles": [{"role": "lan", "ports": "1 2 0t"}]}}})", "warning: switch.s.roles[0].ports: names port 2, which \"s\" does not have [unknown-port]"},
		{R"({"system": {"label_macaddr": "02:00:00:00:01"}})", "warning: system.label_macaddr: \"02:00:00:00:01\" is no MAC address (six pairs of hex digits separated by colons, like 02:00:00:00:00:01) [mac-address]"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.doc);
		const std::string path = file("ow.json", c.doc);
		const run_result r = run({"check", "--profile", "openwrt", path});
		const auto out = lines(r.out);
		ASSERT_FALSE(out.empty()) << r;
		if (!c.finding) {
			EXPECT_EQ(r.status, 0) << r;
			EXPECT_EQ(out.size(), 1u) << r;
			continue;
		}
		EXPECT_EQ(r.status, c.finding[0] == 'e' ? 1 : 0) << r;
		const std::string first = out[0].substr(out[0].find(": ", path.size()) + 2);
		EXPECT_EQ(first, c.finding) << r;
	}

	// The library's profile says the same of a jshn rewrite, besides what
	// the record misses.
	const std::string dashed = file("dash.json", R"({"model": {"id": "m", "name": "M"}, "network": {}, "hwinfo": {}, "network-device": {}})");
	const run_result lib = run({"check", dashed});
	EXPECT_EQ(lib.status, 1) << lib;
	EXPECT_NE(lib.out.find("network-device: jshn reads this key as \"network_device\""), std::string::npos) << lib;

	const run_result bad = run({"check", "--profile", "stock", dashed});
	EXPECT_EQ(bad.status, 2) << bad;
	EXPECT_EQ(lines(bad.err).at(0), "vostrel: unknown profile 'stock' (library or openwrt)");
}

// Smaller cases, one document each: the first finding they give (with its
// level), or none.
TEST_F(Tool, CheckFindings)
{
	const struct {
		const char *extra; // top-level members besides model, network, hwinfo
		const char *finding;
	} cases[] = {
		{R"("hwinfo": [])", "error: hwinfo: is an array, the library needs an object: the library rejects the document and reads its fallback file instead [wrong-type]"},
		{R"("release_version": 7)", "error: release_version: is an integer, the library needs a string: treated as absent; write \"7\", not 7 [wrong-type]"},
		{R"("system": {}, "led": {}, "network_device": {})", nullptr},
		{R"("modem": [])", "error: modem: unknown key, ignored; did you mean \"modems\"? What it holds is lost [misspelt-section]"},
		{R"("network": {"a": 1})", "error: network.a: is an integer, the library needs an object: the network gets only its name [not-object]"},
		{R"("network": {"a.b": {"device": "x", "speed": 1}})", "warning: network[\"a.b\"].speed: unknown key, ignored [unknown-key]"},
		{R"("network": {"lan": {}})", "warning: network.lan: has no \"device\": programs that ask for the network's device get an empty text [no-device]"},
		{R"("network": {"lan": {"ifname": "eth0", "macaddr": "02:00:00:00:00:0g"}})", "warning: network.lan.macaddr: \"02:00:00:00:00:0g\" is no MAC address (six pairs of hex digits separated by colons, like 02:00:00:00:00:01) [mac-address]"},
		{R"("network": {"lan": {"device": "x", "macaddr": "02:00:00:00:00:0A", "default_ip": "fd00::1/64"}})", nullptr},
		{R"("network": {"lan": {"device": "x", "default_ip": "10.0.0.1/33"}})", "warning: network.lan.default_ip: \"10.0.0.1/33\" is no IP address [ip-address]"},
		{R"("network": {"lan": {"device": "x", "ipaddr": "10.0.0.1"}})", "note: network.lan.ipaddr: written by OpenWrt's board.json generator, not read by the library [openwrt-key]"},
		{R"("switch": {"s": {"roles": [{"ports": ["1"]}]}})", "error: switch.s.roles[0].ports: is an array, the library needs a string: treated as absent [wrong-type]"},
		{R"("switch": {"s": {"ports": [{"num": 1}, {"num": 6}], "roles": [{"ports": "1 6t 2"}]}})", "warning: switch.s.roles[0].ports: names port 2, which \"s\" does not have [unknown-port]"},
		{R"("switch": {"s": {"ports": [{"num": 1}], "roles": [{"ports": "1 x1"}]}})", "warning: switch.s.roles[0].ports: \"x1\" is no port number (a number, perhaps followed by t, u or *) [role-port]"},
		// A port number takes one mark at most, and only t, u or *.
		{R"("switch": {"s": {"roles": [{"ports": "0t 1u 2* 3"}]}})", nullptr},
		{R"("switch": {"s": {"roles": [{"ports": "1 0tt"}]}})", "warning: switch.s.roles[0].ports: \"0tt\" is no port number (a number, perhaps followed by t, u or *) [role-port]"},
		{R"("switch": {"s": {"roles": [{"ports": "2x 1"}]}})", "warning: switch.s.roles[0].ports: \"2x\" is no port number (a number, perhaps followed by t, u or *) [role-port]"},
		{R"("switch": {"s": {"roles": [{"ports": "1 2"}]}})", nullptr},
		{R"("modems": [{"num": " 12"}, {"gps": "99999999999"}])", "warning: modems[1].gps: \"99999999999\" is beyond 32 bits: read as 2147483647 [number-text]"},
		{R"("modems": [{"service_modes": {"anything": [1, {"goes": null}]}}])", nullptr},
		{R"("modems": [{"id": "a", "builtin": true, "primary": true}])", nullptr},
		{R"("modems": [{"id": "a", "num": "1"}, {"id": "b", "num": "01"}])", "warning: modems[1].num: repeats the num of modems[0] (1): the lookup by num finds modems[0] only [duplicate-modem-num]"},
		{R"("hwinfo": {"usb": true, "custom_feature": true}, "serial": [{}, {}, {}])",
		 "error: serial[2]: dropped: the library keeps 2 entries of \"serial\" when \"usb\" is set (the USB serial device takes the first of 3 records) [over-capacity]"},
		{R"("serial": [{}, {}, {}])", nullptr},
		{R"("serial": [{"bauds": "9600"}])", "error: serial[0].bauds: is a string, the library needs an array: treated as absent [wrong-type]"},
		{R"("serial": [{"flow_control": ["RTS/CTS"], "data_bits": [" 8 "]}])",
		 "warning: serial[0].flow_control[0]: \"RTS/CTS\" is no flow control the library knows (names are case-sensitive): ignored; did you mean \"rts/cts\"? [unknown-serial-value]"},
		{R"("serial": [{"devices": [5]}])", "error: serial[0].devices[0]: is an integer, the library needs a string: it names no device [wrong-type]"},
		{R"("serial": [{"bauds_extra": []}])", "warning: serial[0].bauds_extra: unknown key, ignored [unknown-key]"},
		// A key that jshn turns into one the library reads, in a section.
		{R"("network": {"lan": {"device": "x", "default-ip": "10.0.0.1"}})", "error: network.lan.default-ip: jshn reads this key as \"default_ip\": OpenWrt's shell readers take it for that key, its C and ucode readers (netifd, the wifi scripts) and the library do not know it; write \"default_ip\" [dash-key]"},
		{R"("hwinfo": {"dual-sim": true})", "error: hwinfo.dual-sim: jshn reads this key as \"dual_sim\": OpenWrt's shell readers take it for that key, its C and ucode readers (netifd, the wifi scripts) and the library do not know it; write \"dual_sim\" [dash-key]"},
		{R"("hwinfo": {"vendor-flag": true})", nullptr},
		// A NUL ends the library's texts and json-c's keys.
		{R"("release_version": "7\u0000 beta")", "warning: release_version: the text holds a NUL (\\u0000): the library's texts end there, and what follows it is lost [nul-text]"},
		{R"("network": {"lan": {"device": "eth0", "ports": [{"name": "lan\u00001"}]}})", "warning: network.lan.ports[0].name: the text holds a NUL (\\u0000): the library's texts end there, and what follows it is lost [nul-text]"},
		{R"("hwinfo": {"us\u0000b": true})", "warning: hwinfo: a key holds a NUL (\\u0000): json-c and the library keep only what comes before it [nul-text]"},
		{R"("release_version": "7\\u0000")", nullptr},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.extra);
		std::string doc = R"({"model": {"id": "m", "name": "M"}, "network": {}, "hwinfo": {}, )" + std::string(c.extra) + "}";
		// A later member of the same name wins in json-c: the extra ones
		// replace the defaults above (and are reported as repeated keys).
		const std::string path = file("case.json", doc);
		const run_result r = run({"check", path});
		std::vector<std::string> out;
		for (std::string line : lines(r.out)) {
			if (line.find("repeats the key of line") != std::string::npos)
				continue;
			// FILE:LINE:COLUMN: away
			const std::size_t at = line.find(": ", path.size());
			out.push_back(line.rfind(path + ":1:", 0) == 0 ? line.substr(at + 2) : line);
		}
		ASSERT_FALSE(out.empty()) << r;
		if (!c.finding) {
			EXPECT_EQ(r.status, 0) << r;
			EXPECT_EQ(out.size(), 1u) << r;
		} else {
			EXPECT_EQ(r.status, c.finding[0] == 'e' ? 1 : 0) << r;
			EXPECT_EQ(out[0], c.finding) << r;
		}
	}
}

// Positions come from the file's own text: where the key starts, or the
// element, or the object a missing key is missing from; findings come in the
// file's order.
TEST_F(Tool, CheckLocatesFindingsInTheText)
{
	const std::string path = file("where.json",
				      "{\n"
				      "  \"network\": {\n"
				      "    \"lan\": {\"device\": \"x\", \"mtu\": 1,\n"
				      "\t\"ports\": [{}, 7]}\n"
				      "  },\n"
				      "  \"hwinfo\": {}\n"
				      "}\n");
	const run_result r = run({"check", path});
	const auto out = lines(replace_all(r.out, path, "F"));
	const std::vector<std::string> expected = {
		"F:1:1: error: model: missing: the library rejects the document and reads its fallback file instead [missing-section]",
		"F:3:28: warning: network.lan.mtu: unknown key, ignored [unknown-key]",
		"F:4:16: error: network.lan.ports[1]: is an integer, the library needs an object: the port is counted with every field empty [not-object]",
		"F: 2 errors, 1 warning",
	};
	EXPECT_EQ(out, expected) << r;
}

// A run of neighbouring entries with the same finding is one line, and the
// summary counts it once.
TEST_F(Tool, CheckCollapsesRepeats)
{
	std::string ports;
	// 300 ports against the 64 the library keeps: indexes 64 to 299 are dropped, which is 236
	// entries in one line. In the same way six modems against four leave indexes 4 and 5.
	for (int i = 0; i < 300; i++)
		ports += std::string(i ? ", " : "") + "{\"name\": \"p\"}";
	const std::string path = file("many.json", doc_with(R"({"lan": {"device": "x", "ports": [)" + ports + "]}}",
							    R"("modems": [{}, {}, {}, {}, {}, {}])"));
	const run_result r = run({"check", path});
	const auto out = lines(replace_all(r.out, path, "F"));
	ASSERT_EQ(out.size(), 3u) << r;
	// Cuts off the file name and position, since the column depends on how the ports were written
	// out above.
	EXPECT_EQ(out[0].substr(out[0].find(" error: ")),
		  " error: network.lan.ports[64..299] (236 entries): dropped: the library keeps the first 64 ports of a network [over-capacity]");
	EXPECT_EQ(out[1].substr(out[1].find(" error: ")),
		  " error: modems[4..5] (2 entries): dropped: the library keeps the first 4 modems [over-capacity]");
	EXPECT_EQ(out[2], "F: 2 errors");
}

// The library refuses a document whose blob would be too large, or that has
// a key too long for a blob name; check says which limit, and where.
TEST_F(Tool, CheckNamesTheBlobLimitThatIsCrossed)
{
	const std::string key(70000, 'k');
	const std::string long_key = file("key.json", "{\"model\": {\"name\": \"M\"},\n \"network\": {\"lan\": {\"" + key +
							      "\": 1}}, \"hwinfo\": {}}");
	run_result r = run({"check", long_key});
	// Shows the status and not the whole run on failure, because the output could repeat very long
	// texts from the file.
	EXPECT_EQ(r.status, 1) << r.status;
	auto out = lines(replace_all(r.out, long_key, "F"));
	ASSERT_EQ(out.size(), 2u);
	// At the key, with its path shortened.
	EXPECT_EQ(out[0].rfind("F:2:22: error: network.lan.kkkkkkkk", 0), 0u) << out[0];
	EXPECT_NE(out[0].find("kkk...: a key of 70000 bytes, longer than the 65535 bytes a blob name can hold: "
			      "the library cannot read the file"),
		  std::string::npos)
		<< out[0];

	// 17u << 20 is 17825792 characters, already more than the limit of 16777215 for a blob. The
	// check below asks for the leading digits 17825 only, so the few bytes of headers and names on
	// top need not be known.
	const std::string large = file("large.json", "{\"model\": {\"name\": \"" + std::string(17u << 20, 'x') +
							     "\"}, \"network\": {}, \"hwinfo\": {}}");
	r = run({"check", large});
	EXPECT_EQ(r.status, 1) << r.status;
	out = lines(replace_all(r.out, large, "F"));
	ASSERT_EQ(out.size(), 2u);
	EXPECT_EQ(out[0].rfind("F:1:1: error: (top level): the document would take 17825", 0), 0u) << out[0];
	EXPECT_NE(out[0].find("bytes as a blob, more than the 16777215 a blob can hold: the library cannot read the file"),
		  std::string::npos)
		<< out[0];
	// The same verdict as the library's: it refuses both.
	for (const std::string &path : {long_key, large}) {
		blob_attr *blob = nullptr;
		vostrel::paths = {path.c_str(), nullptr};
		// Status 3 from the library itself: what check reports as unreadable must be what the
		// library really refuses. The pointer starts as null, which free() accepts.
		EXPECT_EQ(vostrel_get(nullptr, &blob), 3);
		std::free(blob);
	}
}

// What json-c reads and strict JSON parsers reject: one note each, at the
// place in the text, and never a failed check.
TEST_F(Tool, CheckNotesWhatOnlyJsonCReads)
{
	const struct {
		const char *text;
		// The position is that of the construct itself: in {"a": [1, 2,]} the comma that offends
		// is the twelfth character. The path after it names the value around it, or (top level).
		const char *note; // after "FILE:"
	} cases[] = {
		{"// top\n{}", "1:1: note: (top level): a comment"},
		{"{/* x */}", "1:2: note: (top level): a comment"},
		{"{\"a\": [1, 2,]}", "1:12: note: a: a comma before a closing } or ]"},
		{"{\"a\": 1,}", "1:8: note: (top level): a comma before a closing } or ]"},
		{"{'a': 1}", "1:2: note: (top level): a string in single quotes"},
		{"{\"a\": NaN}", "1:7: note: a: NaN or Infinity is no JSON"},
		{"{\"a\": -Infinity}", "1:7: note: a: NaN or Infinity is no JSON"},
		{"{\"a\": True}", "1:7: note: a: a word that is no JSON literal"},
		{"{\"a\": 012}", "1:7: note: a: a number with a leading zero"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const std::string path = file("note.json", c.text);
		const run_result r = run({"check", path});
		EXPECT_EQ(r.status, 1) << r; // the required sections are missing
		bool seen = false;
		for (const std::string &line : lines(replace_all(r.out, path + ":", "")))
			seen = seen || line.rfind(c.note, 0) == 0;
		EXPECT_TRUE(seen) << r;
		// Looks for a second "note: " starting one character behind the first; finding none proves
		// that one cause gives one note.
		EXPECT_EQ(r.out.find("note: ", r.out.find("note: ") + 1), std::string::npos) << "one note only\n" << r;
	}
}

// Keys repeat as json-c sees them: decoded, cut at the first NUL, compared
// byte for byte within one object (never by how they are shown). Each case
// lists every repeat it reports, or none, after "FILE:".
TEST_F(Tool, CheckRepeatedKeysAsJsonCKeepsThem)
{
	// The two keys agree in 600 characters and differ in the last, so a comparison of a shortened
	// form would take them for one key.
	const std::string long_a = std::string(600, 'k') + "a", long_b = std::string(600, 'k') + "b";
	const struct {
		std::string text;
		std::vector<std::string> repeats;
	} cases[] = {
		// Two invalid bytes, both shown as U+FFFD: two keys to json-c.
		{"{\"\xff\": 1, \"\xfe\": 2}", {}},
		// Cut at the NUL: json-c keeps one key "a", and one value is lost.
		{R"({"a\u0000x": 1, "a\u0000y": 2})", {"1:17: warning: a: repeats the key of line 1, column 2"}},
		{R"({"a": 1, "\u0061": 2})", {"1:10: warning: a: repeats the key of line 1, column 2"}},
		// Lone surrogates: U+FFFD, as json-c writes them.
		{R"({"\ud800": 1, "\udc00": 2})", {"1:15: warning: [\"\xef\xbf\xbd\"]: repeats the key of line 1, column 2"}},
		{R"({"\ud83d\ude00": 1, "\ud83d": 2})", {}},
		// Long keys are compared whole.
		{"{\"" + long_a + "\": 1, \"" + long_b + "\": 2}", {}},
		{"{\"" + long_a + "\": 1, \"" + long_a + "\": 2}", {"1:610: warning: " + long_a + ": repeats the key of line 1, column 2"}},
		// The same key in two objects is no repeat.
		{R"({"a": {"x": 1}, "b": {"x": 2}})", {}},
		{R"({"a": [{"x": 1}, {"x": 2, "x": 3}]})", {"1:27: warning: a[1].x: repeats the key of line 1, column 19"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const std::string path = file("repeat.json", c.text);
		const run_result r = run({"check", path});
		std::vector<std::string> repeats;
		for (const std::string &line : lines(replace_all(r.out, path + ":", ""))) {
			// Keeps the position and the place of the first occurrence and drops the explanation
			// behind them, so the cases need not repeat it.
			const std::size_t at = line.find(": json-c keeps only this later value");
			if (line.find("repeats the key") != std::string::npos)
				repeats.push_back(line.substr(0, at));
		}
		EXPECT_EQ(repeats, c.repeats) << r;
	}
	// A lone surrogate in a path is shown as json-c keeps the key.
	const std::string path = file("surrogate.json", R"({"model": {"id": "m", "name": "M"}, "hwinfo": {}, "network": {"\ud800x": 1}})");
	const run_result r = run({"check", path});
	EXPECT_NE(r.out.find(":1:63: error: network[\"\xef\xbf\xbdx\"]: is an integer"), std::string::npos) << r;
}

// Rule ids: every finding ends in one; --exclude leaves rules out (and the
// exit status follows what is left); unknown names are usage errors.
TEST_F(Tool, CheckRuleIdsAndExclude)
{
	const std::string bpi = data("boards/bananapi_bpi-r3.json");
	const std::string raw = data("boards/bananapi_bpi-r3.raw.json");
	const struct {
		std::vector<std::string> args;
		int status;
		const char *out_has; // a text the output holds, or NULL
		const char *out_lacks;
	} cases[] = {
		{{"check", bpi}, 1, "[string-port]\n", nullptr},
		{{"check", "--exclude", "string-port", bpi}, 0, ": 2 warnings\n", "[string-port]"},
		{{"check", "--exclude=string-port", "--strict", bpi}, 1, "[no-device]\n", "[string-port]"},
		{{"check", "--exclude=string-port,no-device", "--strict", bpi}, 0, ": no problems found\n", nullptr},
		{{"check", "--exclude", "string-port", raw}, 1, "[missing-section]\n", "[string-port]"},
		{{"check", "--exclude", "string-port,missing-section", raw}, 0, nullptr, "error"},
		{{"check", "--exclude", "string-port", "--exclude", "missing-section", raw}, 0, nullptr, "error"},
		{{"check", "--exclude", "string-port", "--format", "json", bpi}, 0, "\"rule\": \"no-device\"", "string-port"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.args.back());
		const run_result r = run(c.args);
		EXPECT_EQ(r.status, c.status) << r;
		if (c.out_has) {
			EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r;
		}
		if (c.out_lacks) {
			EXPECT_EQ(r.out.find(c.out_lacks), std::string::npos) << r;
		}
	}
	// Every finding line of a broken file names a rule.
	for (const std::string &line : lines(run({"check", data("tool-broken.json")}).out)) {
		if (line.find(": error: ") != std::string::npos || line.find(": warning: ") != std::string::npos) {
			EXPECT_EQ(line.back(), ']') << line;
		}
	}

	const run_result bad = run({"check", "--exclude", "string-port,no-such-rule", bpi});
	EXPECT_EQ(bad.status, 2) << bad;
	EXPECT_EQ(lines(bad.err).at(0), "vostrel: unknown rule 'no-such-rule' (vostrel check --list-rules lists them)");

	// In one process, what one run left out or named wrongly is not left
	// out or wrong in the next.
	EXPECT_EQ(run_here({"check", "--exclude", "string-port,no-such-rule", bpi}).status, 2);
	EXPECT_EQ(run_here({"check", "--exclude", "string-port", bpi}).status, 0);
	const run_result again = run_here({"check", bpi});
	EXPECT_EQ(again.status, 1) << again;
	EXPECT_NE(again.out.find("[string-port]\n"), std::string::npos) << again;
}

// --list-rules: one line per rule, id, level and what it means; the manual
// lists the same ids.
TEST_F(Tool, CheckListsItsRules)
{
	const run_result r = run({"check", "--list-rules"});
	EXPECT_EQ(r.status, 0) << r;
	const std::string manual = slurp(data("../../docs/command.md"));
	std::vector<std::string> ids;
	for (const std::string &line : lines(r.out)) {
		std::stringstream words(line);
		std::string id, lvl, profile;
		words >> id >> lvl >> profile;
		EXPECT_TRUE(lvl == "error" || lvl == "warning" || lvl == "note") << line;
		EXPECT_TRUE(profile == "both" || profile == "library" || profile == "openwrt") << line;
		EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
		ids.push_back(id);
		EXPECT_NE(manual.find("| `" + id + "` | " + lvl + " | " + profile + " |"), std::string::npos)
			<< "docs/command.md lacks " << id;
	}
	EXPECT_GE(ids.size(), 30u);
	for (const char *id : {"string-port", "trailing-data", "byte-order-mark", "misspelt-section", "duplicate-key"})
		EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
}

// What a document that ends early, a byte order mark or a misspelt section
// cost is said where it happens, as an error, in file order.
TEST_F(Tool, CheckNamesTheCause)
{
	const struct {
		// In the first text a brace too many closes the document: counted out, it is the character
		// in column 35, and what follows from column 36 is not read. That is why network and
		// hwinfo are reported as missing although the file holds them.
		std::string text;
		std::vector<std::string> out; // after "F:", the summary left out
	} cases[] = {
		{"{\"model\": {\"id\": \"m\", \"name\": \"M\"}}, \"network\": {}, \"hwinfo\": {}}\n",
		 {"1:1: error: network: missing (the document ends early, at line 1, column 35: what follows is ignored): "
		  "the library rejects the document and reads its fallback file instead [missing-section]",
		  "1:1: error: hwinfo: missing (the document ends early, at line 1, column 35: what follows is ignored): "
		  "the library rejects the document and reads its fallback file instead [missing-section]",
		  "1:35: error: (top level): the document ends here; what follows (from line 1, column 36) is ignored: "
		  "json-c reads no further, strict JSON parsers reject the file [trailing-data]"}},
		{"\xef\xbb\xbf{\"model\": {}, \"network\": {}, \"hwinfo\": {}}",
		 {"1:1: error: (top level): the file starts with a UTF-8 byte order mark (the bytes EF BB BF), which json-c "
		  "does not read: the library cannot read the file; save the file without it "
		  "(sed -i '1s/^\\xEF\\xBB\\xBF//' FILE removes it) [byte-order-mark]"}},
		{R"({"model": {"id": "m", "name": "M"}, "network": {}, "hwinfo": {}, "serials": []})",
		 {"1:66: error: serials: unknown key, ignored; did you mean \"serial\"? What it holds is lost [misspelt-section]"}},
		{R"({"model": {"id": "m", "name": "M"}, "network": {}, "hwinfo": {}, "swtich": {}})",
		 {"1:66: error: swtich: unknown key, ignored; did you mean \"switch\"? What it holds is lost [misspelt-section]"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const std::string path = file("cause.json", c.text);
		const run_result r = run({"check", path});
		EXPECT_EQ(r.status, 1) << r;
		auto out = lines(replace_all(r.out, path + ":", ""));
		ASSERT_FALSE(out.empty()) << r;
		// Takes off the closing summary, so that the list holds findings alone; the check above
		// makes sure there is a line to remove.
		out.pop_back();
		EXPECT_EQ(out, c.out) << r;
	}
}

// Columns count characters (UTF-8 code points), as editors and gcc do, in
// the scan and in json-c's syntax errors alike.
TEST_F(Tool, CheckColumnsCountCharacters)
{
	// In the first text the id holds two characters of 2 and 3 bytes. Counted as characters, the
	// key "x" begins at column 24; counted as bytes it would be 27. The last case makes the same
	// demand on a position that comes from json-c.
	const struct {
		std::string text;
		const char *finding; // the start of a line of the output, after "F:"
	} cases[] = {
		{"{\"model\": {\"id\": \"\xc3\xa9\xe2\x82\xac\", \"x\": 1, \"name\": \"M\"}, \"network\": {}, \"hwinfo\": {}}",
		 "1:24: warning: model.x: unknown key"},
		{"{\"\xf0\x9f\x98\x80\": 1, \"model\": {}, \"network\": {}, \"hwinfo\": {}, \"a\": [1,]}", "1:59: note: a: a comma"},
		{"{\"\xc3\xa9\": tru}", "1:10: error: (top level): is not valid JSON"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		const std::string path = file("columns.json", c.text);
		const run_result r = run({"check", path});
		bool seen = false;
		for (const std::string &line : lines(replace_all(r.out, path + ":", "")))
			seen = seen || line.rfind(c.finding, 0) == 0;
		EXPECT_TRUE(seen) << r;
	}
}

// Standard input is read and checked once, however often it is named.
TEST_F(Tool, CheckReadsStandardInputOnce)
{
	// A pipe can be read once: a second reading would find nothing and report an empty file. The
	// expected two lines are the finding on hwinfo and the summary, the same as when the input is
	// named once.
	const std::string board = "{\"model\": {\"id\": \"a\", \"name\": \"A\"}, \"network\": {}, \"hwinfo\": []}";
	const run_result once = run({"check", "-"}, board);
	const run_result twice = run({"check", "-", "-"}, board);
	EXPECT_EQ(twice.status, 1) << twice;
	EXPECT_EQ(twice.out, once.out);
	EXPECT_EQ(lines(twice.out).size(), 2u) << twice;
}

// The GitHub form: one workflow command a finding, notes as notices, the
// command's special characters escaped.
TEST_F(Tool, CheckFormatGithub)
{
	const std::string path = file("gh.json", "// c\n{\"model\": {\"id\": \"m\", \"name\": \"M\", \"a,b:c%\": 1}, \"network\": {}}");
	const run_result r = run({"check", "--format", "github", path});
	EXPECT_EQ(r.status, 1) << r;
	const std::vector<std::string> expected = {
		"::notice file=F,line=1,col=1,endLine=1,endColumn=5,title=comment::(top level): a comment: json-c skips "
		"it, strict JSON parsers (jq, Python, most editors) reject the file",
		"::error file=F,line=2,col=1,title=missing-section::hwinfo: missing: the library rejects the document and "
		"reads its fallback file instead (OpenWrt's board.json generator writes no \"hwinfo\": the firmware adds it); --profile openwrt checks the file as stock OpenWrt reads it",
		"::warning file=F,line=2,col=36,endLine=2,endColumn=47,title=unknown-key::model[\"a,b:c%25\"]: unknown "
		"key, ignored",
	};
	EXPECT_EQ(lines(replace_all(r.out, path, "F")), expected) << r;
}

// A file name with the characters each form encodes: GitHub's property
// takes ",", ":", "%", LF and CR as %XX, a SARIF URI every byte but the
// unreserved ones and "/" (the test's folder has none of those).
TEST_F(Tool, CheckFormatsEncodeFileNames)
{
	const std::string name = "a,b:c% \n\r~d.json";
	file(name, R"({"model": {"id": "m", "name": "M"}, "network": {}})");
	const struct {
		const char *format;
		std::string path;
		std::string wanted;
	} cases[] = {
		{"github", dir() + "/" + name, "::error file=" + dir() + "/a%2Cb%3Ac%25 %0A%0D~d.json,line=1,"},
		{"sarif", dir() + "/" + name, "\"uri\": \"file://" + dir() + "/a%2Cb%3Ac%25%20%0A%0D~d.json\""},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.format);
		const run_result r = run({"check", "--format", c.format, c.path});
		EXPECT_EQ(r.status, 1) << r;
		EXPECT_NE(r.out.find(c.wanted), std::string::npos) << r.out;
	}
}

json_object *member_at(json_object *o, const std::vector<const char *> &keys)
{
	// Walks down one key at a time. Where the current value is an array, the key is read as a
	// decimal index, so "0" is its first element. A missing step gives nullptr instead of a
	// failure, and the callers that need the value ASSERT on it.
	for (const char *k : keys) {
		if (!o)
			return nullptr;
		if (json_object_is_type(o, json_type_array))
			o = json_object_array_get_idx(o, static_cast<std::size_t>(std::atoi(k)));
		else if (!json_object_object_get_ex(o, k, &o))
			return nullptr;
	}
	return o;
}

// SARIF 2.1.0: the tool with its rules, each result with its rule, level,
// the file's URI, a region and the fix where there is one.
TEST_F(Tool, CheckFormatSarif)
{
	const std::string path = data("tool-broken.json");
	const run_result r = run({"check", "--format", "sarif", path});
	EXPECT_EQ(r.status, 1) << r;
	json_ptr doc(parse(r.out));
	ASSERT_TRUE(doc) << r.out;
	expect_text(doc.get(), "version", "2.1.0");
	json_object *run0 = member_at(doc.get(), {"runs", "0"});
	ASSERT_TRUE(run0);
	json_object *rules = member_at(run0, {"tool", "driver", "rules"});
	ASSERT_TRUE(rules && json_object_is_type(rules, json_type_array));
	const auto listed = lines(run({"check", "--list-rules"}).out);
	EXPECT_EQ(json_object_array_length(rules), listed.size());
	json_object *results = get(run0, "results");
	const auto text = lines(run({"check", path}).out);
	// The text form has the same findings plus one summary line. The equal count is an ASSERT
	// because the loop below uses the same index for both.
	ASSERT_EQ(json_object_array_length(results) + 1, text.size());
	bool fixed = false;
	for (std::size_t i = 0; i < json_object_array_length(results); i++) {
		json_object *res = json_object_array_get_idx(results, i);
		const std::string rule = json_object_get_string(get(res, "ruleId"));
		EXPECT_NE(text[i].find("[" + rule + "]"), std::string::npos) << text[i];
		// SARIF names the rule twice, by id and by its position in the driver's list of rules; the
		// entry at that position must have the same id.
		json_object *index = get(res, "ruleIndex");
		EXPECT_EQ(json_object_get_string(member_at(rules, {std::to_string(json_object_get_int(index)).c_str(), "id"})),
			  rule);
		json_object *uri = member_at(res, {"locations", "0", "physicalLocation", "artifactLocation", "uri"});
		ASSERT_TRUE(uri);
		EXPECT_EQ(json_object_get_string(uri), "file://" + replace_all(path, "_", "_"));
		// The exact region is known for this one finding. The end column is exclusive: "lan1" with
		// its quotes takes six characters, columns 14 to 19, so the region ends at 20. The range
		// to delete in the replacement has to be the same.
		if (rule != "string-port")
			continue;
		// "lan1" at line 11, column 14, replaced by an object.
		json_object *region = member_at(res, {"locations", "0", "physicalLocation", "region"});
		expect_int(region, "startLine", 11);
		expect_int(region, "startColumn", 14);
		expect_int(region, "endLine", 11);
		expect_int(region, "endColumn", 20);
		json_object *replacement = member_at(res, {"fixes", "0", "artifactChanges", "0", "replacements", "0"});
		ASSERT_TRUE(replacement) << r.out;
		expect_int(get(replacement, "deletedRegion"), "startColumn", 14);
		expect_int(get(replacement, "deletedRegion"), "endColumn", 20);
		expect_text(get(replacement, "insertedContent"), "text", "{\"name\": \"lan1\"}");
		fixed = true;
	}
	// Without this the test would pass when no result has the rule string-port, since the loop
	// would then skip the checks of the replacement.
	EXPECT_TRUE(fixed);
}

// The SARIF of a file passes a real validator: Microsoft's SARIF multitool,
// which scripts/sarif-validator.sh installs from the npm registry.
TEST_F(Tool, CheckSarifPassesTheValidator)
{
	const char *env = std::getenv("VOSTREL_SARIF_VALIDATOR");
	// A non-empty environment variable wins over the path set at build time.
	const std::string validator = env && env[0] ? env : VOSTREL_SARIF_VALIDATOR;
	if (std::string(VOSTREL_TOOL_EMULATOR).size())
		GTEST_SKIP() << "the command runs under a launcher here (a cross build's emulator, or valgrind): "
				"the validator, a program of the build machine, is run by the native suite";
	if (access(validator.c_str(), X_OK) != 0)
		GTEST_SKIP() << "no SARIF validator at " << validator
			     << ": scripts/sarif-validator.sh installs it (it needs npm and the npm registry)";
	for (const char *name : {"tool-several.json", "tool-broken.json"}) {
		SCOPED_TRACE(name);
		const run_result r = run({"check", "--format", "sarif", data(name)});
		EXPECT_EQ(r.status, 1) << r;
		const std::string log = file("check.sarif", r.out), verdict = dir() + "/verdict.sarif";
		const std::string command = "'" + validator + "' validate '" + log + "' -o '" + verdict +
					    "' --log ForceOverwrite >'" + dir() + "/validator.txt' 2>&1";
		// Standard output and errors of the validator were sent to a file, which is shown when it
		// cannot run at all.
		ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir() + "/validator.txt");
		// It exits 0 either way: the errors are results of its own log.
		json_ptr v(json_object_from_file(verdict.c_str()));
		ASSERT_TRUE(v) << slurp(dir() + "/validator.txt");
		json_object *results = member_at(v.get(), {"runs", "0", "results"});
		ASSERT_TRUE(results);
		for (std::size_t i = 0; i < json_object_array_length(results); i++) {
			json_object *res = json_object_array_get_idx(results, i);
			json_object *lvl = nullptr;
			// A result may leave out its level, and SARIF then takes it as "warning". So a missing
			// key is no error here, and the one value that fails is "error" spelt out.
			const bool error = json_object_object_get_ex(res, "level", &lvl) &&
					   std::string(json_object_get_string(lvl)) == "error";
			EXPECT_FALSE(error) << json_object_to_json_string(res);
		}
	}
}

// Errors fail the check; warnings only with --strict; notes never.
TEST_F(Tool, CheckLevelsAndStrict)
{
	// Each file has findings of one level: a network without a device gives a warning, the comment
	// gives a note, and a number as release_version gives an error.
	const std::string warning = file("warning.json", doc_with(R"({"lan": {}})"));
	const std::string note = file("note.json", "// a comment\n" + test::board_json());
	const std::string error = file("error.json", test::board_json(R"("release_version": 1)"));
	const struct {
		std::string path;
		int plain, strict;
	} cases[] = {{warning, 0, 1}, {note, 0, 0}, {error, 1, 1}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(run({"check", c.path}).status, c.plain);
		EXPECT_EQ(run({"check", "--strict", c.path}).status, c.strict);
	}
}

// Several files, standard input among them, and one summary for the run.
TEST_F(Tool, CheckSeveralFiles)
{
	const std::string good = file("good.json", test::board_json());
	const std::string missing = dir() + "/missing.json";
	// Four inputs: behind "--" the "-x" is a file name, not an option. The good file adds no line
	// of its own but is counted in "4 files". Two inputs cannot be read, and their status 3
	// outranks the 1 that the finding on standard input would give.
	const run_result r = run({"check", good, "-", missing, "--", "-x"},
				 "{\"model\": {\"id\": \"a\", \"name\": \"A\"}, \"network\": {}, \"hwinfo\": []}");
	EXPECT_EQ(r.status, 3) << r;
	const std::vector<std::string> expected = {
		"<stdin>:1:52: error: hwinfo: is an array, the library needs an object: the library rejects the document and reads its fallback file instead [wrong-type]",
		missing + ": error: cannot be read: No such file or directory [unreadable-file]",
		"-x: error: cannot be read: No such file or directory [unreadable-file]",
		"4 files: 3 errors",
	};
	EXPECT_EQ(lines(r.out), expected) << r;
}

// Syntax errors are findings at json-c's position; only a file that cannot
// be read at all is status 3.
TEST_F(Tool, CheckOfUnusableFiles)
{
	const std::string missing = dir() + "/missing.json";
	const struct {
		std::string path;
		int status;
		std::string line;
	} cases[] = {
		{missing, 3, "F: error: cannot be read: No such file or directory [unreadable-file]"},
		{dir(), 3, "F: error: cannot be read: is a directory [unreadable-file]"},
		{file("text.json", "model: x"), 1, "F:1:1: error: (top level): is not valid JSON: unexpected character: the library cannot read the file [invalid-json]"},
		{file("cut.json", "{\n \"model\": {"), 1, "F:2:12: error: model: is not valid JSON: the text ends inside an object: its closing } is missing (json-c: the text ends before the document does): the library cannot read the file [invalid-json]"},
		// Said under the value the mistake is in, with what belongs there.
		{file("comma.json", "{\"model\": {\n  \"id\": \"m\"\n  \"name\": \"M\"}}"), 1, "F:3:3: error: model: is not valid JSON: a comma (,) between members, or the object's closing }, is expected here (json-c: object value separator ',' expected): the library cannot read the file [invalid-json]"},
		{file("elements.json", "{\"network\": {\"lan\": {\"ports\": [\"a\" \"b\"]}}}"), 1, "F:1:36: error: network.lan.ports: is not valid JSON: a comma (,) between elements, or the array's closing ], is expected here (json-c: array value separator ',' expected): the library cannot read the file [invalid-json]"},
		{file("colon.json", "{\"model\": {\"id\" \"m\"}}"), 1, "F:1:17: error: model.id: is not valid JSON: a colon (:) is expected after the member's name (json-c: object property name separator ':' expected): the library cannot read the file [invalid-json]"},
		{file("value.json", "{\"model\": {\"id\": }}"), 1, "F:1:18: error: model.id: is not valid JSON: a value (a string, a number, an object, an array, true, false or null) is expected here (json-c: unexpected character): the library cannot read the file [invalid-json]"},
		{file("string.json", "\"board\""), 1, "F:1:1: error: (top level): has a string at the top level, not an object: the library cannot read the file [top-not-object]"},
		{file("empty.json", "\n"), 1, "F: error: the file is empty: the library cannot read the file [empty-file]"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.path);
		const run_result r = run({"check", c.path});
		EXPECT_EQ(r.status, c.status) << r;
		EXPECT_EQ(r.err, "");
		const auto out = lines(replace_all(r.out, c.path, "F"));
		ASSERT_EQ(out.size(), 2u) << r;
		EXPECT_EQ(out[0], c.line);
	}
}

TEST_F(Tool, CheckFormatJson)
{
	const std::string path = data("tool-several.json");
	const run_result r = run({"check", "--format=json", path});
	EXPECT_EQ(r.status, 1) << r;
	json_ptr doc(parse(r.out));
	ASSERT_TRUE(doc && json_object_is_type(doc.get(), json_type_array)) << r.out;
	const auto text = lines(run({"check", path}).out);
	// One element per finding line of the text form, in the same order.
	ASSERT_EQ(json_object_array_length(doc.get()) + 1, text.size());
	json_object *port = json_object_array_get_idx(doc.get(), 4);
	EXPECT_STREQ(json_object_get_string(get(port, "file")), path.c_str());
	expect_int(port, "line", 6);
	expect_int(port, "column", 72);
	// Two neighbours collapsed: from the first's start to the second's end.
	expect_int(port, "end_line", 6);
	// Columns 72 to 86 are 14 characters, the stretch from the first entry's opening quote to just
	// behind the second's closing one.
	expect_int(port, "end_column", 86);
	expect_text(port, "level", "error");
	expect_text(port, "rule", "string-port");
	expect_text(port, "path", "network.lan.ports[0..1]");
	expect_int(port, "count", 2);
	EXPECT_FALSE(json_object_object_get_ex(port, "fix", nullptr)) << "one fix does not mend two entries";
	// The message is the text line without its position, level and path in front and without the
	// rule in brackets behind.
	EXPECT_EQ(text[4].substr(text[4].find("is a string"), std::string::npos),
		  std::string(json_object_get_string(get(port, "message"))) + " [string-port]");

	// One string port alone has its fix: the text that replaces it.
	const std::string one = file("one.json", test::board_json(R"("network": {"lan": {"device": "x", "ports": ["lan1"]}})"));
	json_ptr fixed(parse(run({"check", "--format", "json", one}).out));
	ASSERT_TRUE(fixed);
	json_object *found_fix = nullptr;
	for (std::size_t i = 0; i < json_object_array_length(fixed.get()); i++)
		json_object_object_get_ex(json_object_array_get_idx(fixed.get(), i), "fix", &found_fix);
	ASSERT_TRUE(found_fix) << json_object_to_json_string(fixed.get());
	expect_text(found_fix, "text", "{\"name\": \"lan1\"}");
	expect_text(found_fix, "description", "write the port as an object");

	// The same through the function other code calls.
	char *buf = nullptr;
	std::size_t len = 0;
	// The buffer and its length are valid once the stream is flushed or closed, so fclose comes
	// before they are read. The memory belongs to the caller and is released with free().
	FILE *mem = open_memstream(&buf, &len);
	const char *files[] = {path.c_str()};
	EXPECT_EQ(tool::check_json(mem, files, 1, tool::check_options{}), 1);
	std::fclose(mem);
	EXPECT_EQ(std::string(buf, len), r.out);
	std::free(buf);
}

// What a binding's reply keeps of a run: the first findings in file order,
// as --format json lists them, however the linter found them (the text's
// notes come before the document's findings), and how many there were.
TEST_F(Tool, CheckKeepsTheFirstFindingsInFileOrder)
{
	const std::string path = data("tool-several.json");
	json_ptr all(parse(run({"check", "--format=json", path}).out));
	ASSERT_TRUE(all);
	const std::size_t total = json_object_array_length(all.get());
	ASSERT_GT(total, 10u);
	const tool::lint_file files[] = {{path.c_str(), path.c_str()}};
	for (const std::size_t limit : {std::size_t{1}, std::size_t{7}, total, total + 5}) {
		SCOPED_TRACE(limit);
		tool::kept_findings kept;
		ASSERT_TRUE(kept.start(limit));
		EXPECT_EQ(tool::lint(files, 1, tool::check_options{}, kept.sink()), 1);
		kept.finish();
		EXPECT_EQ(kept.total(), total);
		ASSERT_EQ(kept.size(), std::min(limit, total));
		for (std::size_t i = 0; i < kept.size(); i++) {
			const tool::finding &f = kept.at(i);
			json_object *want = json_object_array_get_idx(all.get(), i);
			EXPECT_EQ(tool::shown_path(f.path, f.at), std::string(json_object_get_string(get(want, "path")))) << i;
			EXPECT_EQ(f.message, std::string(json_object_get_string(get(want, "message")))) << i;
			EXPECT_STREQ(kept.file_name(f.file), path.c_str());
		}
	}
}

// A finding a binding's reply keeps has its fix with it: the text that mends
// it and what that does, also when it takes the place of one found before it
// that comes later in the file (the text's notes are found first).
TEST_F(Tool, CheckKeepsTheFixOfAKeptFinding)
{
	const std::string path = file("fix.json", R"({"model": {"id": "m", "name": "M"}, "hwinfo": {},
 "network": {"lan": {"device": "x", "ports": ["lan1"]}}}
// end
)");
	const tool::lint_file files[] = {{path.c_str(), path.c_str()}};
	for (const std::size_t limit : {std::size_t{1}, std::size_t{5}}) {
		SCOPED_TRACE(limit);
		tool::kept_findings kept;
		ASSERT_TRUE(kept.start(limit));
		EXPECT_EQ(tool::lint(files, 1, tool::check_options{}, kept.sink()), 1);
		kept.finish();
		EXPECT_EQ(kept.total(), 2u); // the comment's note, and the port
		ASSERT_EQ(kept.size(), std::min<std::size_t>(limit, 2));
		const tool::finding &port = kept.at(0);
		EXPECT_STREQ(tool::rule_of(port.rule).id(), "string-port");
		EXPECT_STREQ(port.path, "network.lan.ports[0]");
		ASSERT_TRUE(port.mend);
		EXPECT_STREQ(port.mend->description, "write the port as an object");
		EXPECT_STREQ(port.mend->text, "{\"name\": \"lan1\"}");
		if (kept.size() > 1) {
			EXPECT_STREQ(tool::rule_of(kept.at(1).rule).id(), "comment");
			EXPECT_EQ(kept.at(1).mend, nullptr);
		}
	}
}

// Without a file, check reads the library's two paths and says which one the
// library would use.
TEST_F(Tool, CheckWithoutAFileFollowsTheFallbackRule)
{
	const std::string complete = test::board_json();
	const std::string rejected = R"({"model": {"id": "a", "name": "M"}, "network": {}})";
	const struct {
		const char *what;
		const char *primary;  // NULL: no file
		const char *fallback; // NULL: no file
		mode_t fallback_mode;
		int status;
		std::vector<std::string> out; // P and F stand for the two paths
		int link_owner = -1;          // >= 0: F is a link of this owner to the file
	} cases[] = {
		{"primary complete", complete.c_str(), nullptr, 0644, 0, {"P: no problems found"}},
		{"primary complete, fallback broken", complete.c_str(), "[", 0644, 0, {"P: no problems found"}},
		{"no primary", nullptr, complete.c_str(), 0644, 0,
		 {"P: note: absent: the library reads F instead [absent-file]", "2 files: 1 note"}},
		{"primary rejected", rejected.c_str(), complete.c_str(), 0644, 1,
		 {"P:1:1: error: hwinfo: missing: the library rejects the document and reads F instead (OpenWrt's board.json generator writes no \"hwinfo\": the firmware adds it); --profile openwrt checks the file as stock OpenWrt reads it [missing-section]",
		  "2 files: 1 error"}},
		{"primary not JSON", "{", complete.c_str(), 0644, 1,
		 {"P:1:2: error: (top level): is not valid JSON: the text ends inside an object: its closing } is missing (json-c: the text ends before the document does): the library reads F instead [invalid-json]",
		  "2 files: 1 error"}},
		// Each file's refusal is of its own text, at its own place.
		{"both not JSON", "{", "{\"model\": {},\n  @}", 0644, 1,
		 {"P:1:2: error: (top level): is not valid JSON: the text ends inside an object: its closing } is missing (json-c: the text ends before the document does): the library reads F instead [invalid-json]",
		  "F:2:3: error: (top level): is not valid JSON: a member's name in double quotes is expected here (json-c: quoted object property name expected): the library has no board description [invalid-json]",
		  "2 files: 2 errors"}},
		{"both rejected", rejected.c_str(), rejected.c_str(), 0644, 1,
		 {"P:1:1: error: hwinfo: missing: the library rejects the document and reads F instead (OpenWrt's board.json generator writes no \"hwinfo\": the firmware adds it); --profile openwrt checks the file as stock OpenWrt reads it [missing-section]",
		  "F:1:1: error: hwinfo: missing: the library rejects the document and has no board description (OpenWrt's board.json generator writes no \"hwinfo\": the firmware adds it); --profile openwrt checks the file as stock OpenWrt reads it [missing-section]",
		  "2 files: 2 errors"}},
		{"fallback writable by others", nullptr, complete.c_str(), 0666, 3,
		 {"P: note: absent: the library reads F instead [absent-file]",
		  "F: error: cannot be read: is writable by group or others, so the library does not trust it [unreadable-file]",
		  "2 files: 1 error, 1 note"}},
		{"fallback a link of root's", nullptr, complete.c_str(), 0600, 0,
		 {"P: note: absent: the library reads F instead [absent-file]", "2 files: 1 note"}, 0},
		{"fallback a link of another user's", nullptr, complete.c_str(), 0600, 3,
		 {"P: note: absent: the library reads F instead [absent-file]",
		  "F: error: cannot be read: is a symbolic link owned by another user (uid 65534), so the library does not follow it [unreadable-file]",
		  "2 files: 1 error, 1 note"},
		 65534},
	};
	const std::string target = dir() + "/target.json";
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		unlink(primary().c_str());
		unlink(fallback().c_str());
		if (c.link_owner >= 0 && geteuid() != 0) {
			std::cout << "[ SKIPPED  ] " << c.what << ": changing a link's owner needs root\n";
			continue;
		}
		if (c.primary)
			write_primary(c.primary);
		if (c.fallback) {
			write_fallback(c.fallback);
			chmod(fallback().c_str(), c.fallback_mode);
		}
		if (c.link_owner >= 0) {
			ASSERT_EQ(rename(fallback().c_str(), target.c_str()), 0);
			ASSERT_EQ(symlink(target.c_str(), fallback().c_str()), 0);
			const auto owner = static_cast<uid_t>(c.link_owner);
			ASSERT_EQ(lchown(fallback().c_str(), owner, owner), 0);
		}
		const run_result r = run_here({"check"});
		EXPECT_EQ(r.status, c.status) << r;
		const std::string out = replace_all(replace_all(r.out, primary(), "P"), fallback(), "F");
		EXPECT_EQ(lines(out), c.out) << r;
		// The command leaves the library's paths as it found them.
		EXPECT_EQ(vostrel::paths.primary, primary());
		EXPECT_EQ(vostrel::paths.fallback, fallback());
	}
}

// With the openwrt profile and no file, check reads what OpenWrt's readers
// read: the primary file alone, whatever the library would do with it.
TEST_F(Tool, CheckOpenWrtProfileReadsThePrimaryFileAlone)
{
	const std::string stock = R"({"model": {"id": "a", "name": "M"}, "network": {"lan": {"ports": ["lan1"]}}})";
	const struct {
		const char *what;
		const char *primary;  // NULL: no file
		const char *fallback; // NULL: no file
		int status;
		std::vector<std::string> out; // P and F stand for the two paths
	} cases[] = {
		{"a stock board, no fallback", stock.c_str(), nullptr, 0, {"P: no problems found"}},
		{"a stock board, a broken fallback", stock.c_str(), "[", 0, {"P: no problems found"}},
		{"no primary", nullptr, stock.c_str(), 3,
		 {"P: error: cannot be read: No such file or directory [unreadable-file]", "P: 1 error"}},
		{"primary not JSON", "{", stock.c_str(), 1,
		 {"P:1:2: error: (top level): is not valid JSON: the text ends inside an object: its closing } is missing (json-c: the text ends before the document does): OpenWrt's readers cannot read the file [invalid-json]",
		  "P: 1 error"}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		lay_out(c.primary, c.fallback);
		const run_result r = run_here({"check", "--profile", "openwrt"});
		EXPECT_EQ(r.status, c.status) << r;
		const std::string out = replace_all(replace_all(r.out, primary(), "P"), fallback(), "F");
		EXPECT_EQ(lines(out), c.out) << r;
	}
}

// The key names that check treats as numbers or serial lists are the
// library's keys.
TEST_F(Tool, CheckKnowsOnlyKeysOfTheKeyLists)
{
	// Five keys of the modem and eight of the serial entry hold something the library cannot use
	// in full, the path by being 64 characters long where 63 fit. That makes 13 findings, the 1
	// error and 12 warnings of the last line; a key that check did not know would change these
	// numbers.
	const std::string path = file("all.json", R"({"model": {"id": "m", "name": "M"}, "network": {}, "hwinfo": {},
		"modems": [{"num": "x", "gps": "x", "stop_bits": "x", "boudrate": "x", "control": "x"}],
		"serial": [{"devices": ["a", "b"], "bauds": ["1"], "data_bits": ["1"], "stop_bits": ["3"],
			"flow_control": ["x"], "parity_types": ["x"], "duplex": ["x"], "path": ")" +
						     std::string(64, 'p') + R"("}]})");
	const run_result r = run({"check", path});
	EXPECT_EQ(r.status, 1) << r;
	// One finding per key: none of them was missed.
	EXPECT_EQ(lines(r.out).back(), path + ": 1 error, 12 warnings") << r;
}

} // namespace

// --- the document view: stock OpenWrt boards and the shapes its generator
// writes

namespace {

// Every string value anywhere in a JSON value (member names aside).
void strings_of(json_object *v, std::vector<std::string> &out)
{
	switch (json_object_get_type(v)) {
	case json_type_string:
		out.emplace_back(json_object_get_string(v));
		break;
	case json_type_object: {
		json_object_object_foreach(v, key, member)
		{
			(void)key;
			strings_of(member, out);
		}
		break;
	}
	case json_type_array:
		for (std::size_t i = 0; i < json_object_array_length(v); i++)
			strings_of(json_object_array_get_idx(v, i), out);
		break;
	default:
		break;
	}
}

// The boards the view shows in full: no secrets among their texts.
const char *const open_boards[] = {
	"boards/bananapi_bpi-r3.raw.json", "boards/netgear_wndr3800.raw.json",
	"boards/tplink_archer-c7-v2.raw.json", "shapes/dsa.json", "shapes/swconfig.json",
	"shapes/x86.json", "shapes/dsl.json", "shapes/leds.json",
};

} // namespace

// A stock board has no "hwinfo": the view shows it whole, text and JSON,
// and says what programs using the record get.
TEST_F(Tool, ShowPrintsEveryTextOfAStockBoard)
{
	for (const char *name : open_boards) {
		SCOPED_TRACE(name);
		const std::string path = data(name);
		json_ptr file(json_object_from_file(path.c_str()));
		ASSERT_TRUE(file);
		std::vector<std::string> texts;
		strings_of(file.get(), texts);
		ASSERT_FALSE(texts.empty());

		const run_result r = run({"--file", path, "show"});
		EXPECT_EQ(r.status, 0) << r;
		EXPECT_EQ(r.err, "");
		for (const std::string &text : texts)
			EXPECT_NE(r.out.find(text), std::string::npos) << text;
		EXPECT_NE(r.out.find("  note              programs using the record get status 3 on this board: "
				     "\"hwinfo\" is missing\n"),
			  std::string::npos)
			<< r.out;

		const run_result j = run({"--file", path, "show", "--json"});
		EXPECT_EQ(j.status, 0) << j;
		json_ptr shown(parse(j.out));
		ASSERT_TRUE(shown) << j.out;
		std::vector<std::string> shown_texts;
		strings_of(shown.get(), shown_texts);
		for (const std::string &text : texts)
			EXPECT_NE(std::find(shown_texts.begin(), shown_texts.end(), text), shown_texts.end()) << text;
		json_object *source = get(shown.get(), "source");
		EXPECT_EQ(json_object_get_int(get(source, "record_status")), 3);
		EXPECT_STREQ(json_object_get_string(get(source, "file")), path.c_str());
	}
}

// Each section of OpenWrt's generator in its structured form, by JSON
// pointer into show --json: absent keys are null, unknown ones kept.
TEST_F(Tool, ShowJsonStructuresOpenWrtsSections)
{
	const struct {
		const char *file, *pointer, *json;
	} cases[] = {
		{"boards/bananapi_bpi-r3.raw.json", "/networks/0/ports/4", R"({"name": "sfp2", "type": null, "num": null, "position": null, "block": null})"},
		{"boards/bananapi_bpi-r3.raw.json", "/networks/1/macaddr", R"("ce:3a:7e:51:90:0c")"},
		{"boards/bananapi_bpi-r3.raw.json", "/networks/1/device", "null"},
		{"boards/netgear_wndr3800.raw.json", "/switches/0/attributes", R"({"blinkrate": 2})"},
		{"boards/netgear_wndr3800.raw.json", "/switches/0/ports/1/attr", R"({"led": 6})"},
		{"boards/netgear_wndr3800.raw.json", "/switches/0/ports/0/need_tag", "null"},
		{"shapes/dsa.json", "/networks/0/other", R"({"ipaddr": "192.168.7.1", "netmask": "255.255.255.0"})"},
		{"shapes/dsa.json", "/system/label_macaddr", R"("02:00:5e:00:00:01")"},
		{"shapes/dsa.json", "/system/ntpserver/1", R"("1.openwrt.pool.ntp.org")"},
		{"shapes/dsa.json", "/led/0/id", R"("wan")"},
		{"shapes/dsa.json", "/led/0/name", R"("WAN")"},
		{"shapes/swconfig.json", "/switches/0/ports/0/device", R"("eth0")"},
		{"shapes/swconfig.json", "/switches/0/ports/4",
		 R"({"num": 6, "index": null, "role": null, "device": "eth1", "need_tag": false, "want_untag": true, "attr": null})"},
		{"shapes/swconfig.json", "/switches/0/roles/1", R"({"role": "wan", "ports": "4 6", "device": "eth1.2"})"},
		{"shapes/swconfig.json", "/switches/0/ar8xxx_mib_poll_interval", "500"},
		{"shapes/swconfig.json", "/switches/0/reset", "false"},
		{"shapes/swconfig.json", "/switches/0/attributes", R"({"blinkrate": 2, "enable_vlan4k": true})"},
		{"shapes/x86.json", "/network_device/1",
		 R"({"name": "eth1", "macaddr": "08:00:27:aa:bb:cc", "path": "pci0000:00/0000:00:08.0", "port": null, "gro": "0", "conduit": null})"},
		{"shapes/x86.json", "/network_device/0/macaddr", "null"},
		{"shapes/dsl.json", "/dsl/atmbridge",
		 R"({"vpi": 1, "vci": 32, "encaps": "llc", "payload": "bridged", "nameprefix": "dsl"})"},
		{"shapes/dsl.json", "/dsl/modem/xfer_mode", R"("ptm")"},
		{"shapes/leds.json", "/led/0/default", R"("1")"},
		{"shapes/leds.json", "/led/1/trigger", R"("heartbeat")"},
		{"shapes/leds.json", "/led/2/gpio", "12"},
		{"shapes/leds.json", "/led/2/inverted", "true"},
		{"shapes/leds.json", "/led/4/factor", R"("6")"},
		{"shapes/leds.json", "/led/5/port_mask", R"("0x10")"},
		{"shapes/leds.json", "/led/6/port_state", R"("0x2")"},
		{"shapes/leds.json", "/led/7/delayoff", "250"},
		{"shapes/leds.json", "/led/9/device", R"("1-1")"},
		{"shapes/leds.json", "/led/10/ports", R"(["usb1-port1", "usb2-port1"])"},
		{"shapes/leds.json", "/gpioswitch/0", R"({"id": "poe_passthrough", "name": "PoE Passthrough", "pin": "458", "default": 0})"},
		{"shapes/leds.json", "/rssimon/0", R"({"name": "wlan0", "refresh": 200000, "threshold": 1})"},
		{"shapes/secrets.json", "/credentials",
		 R"j({"root_password_plain": "(hidden)", "root_password_hash": "(hidden)", "ssh_authorized_keys": ["(hidden)", "(hidden)"]})j"},
		{"shapes/secrets.json", "/wlan/defaults/ssids/all",
		 R"j({"ssid": "AcmeNet", "encryption": "psk2", "key": "(hidden)", "mac_count": "1"})j"},
		{"shapes/secrets.json", "/wlan/defaults/ssids/5g/key", "null"},
		{"shapes/secrets.json", "/wlan/radios/wl0/band", R"("2g")"},
		{"shapes/secrets.json", "/poe", R"({"budget": "30", "ports": ["lan1", "lan2"]})"},
		{"shapes/secrets.json", "/other/vendor_extra/lots", "[1, 2.5, null, true]"},
		{"shapes/secrets.json", "/other/network-device/eth0/macaddr", R"("02:00:5e:00:00:09")"},
		{"shapes/secrets.json", "/led", "null"},
	};
	std::string last;
	json_ptr shown;
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.file) + " " + c.pointer);
		if (last != c.file) {
			const run_result r = run({"--file", data(c.file), "show", "--json"});
			ASSERT_EQ(r.status, 0) << r;
			shown.reset(parse(r.out));
			ASSERT_TRUE(shown) << r.out;
			last = c.file;
		}
		json_object *at = nullptr;
		ASSERT_EQ(json_pointer_get(shown.get(), c.pointer, &at), 0);
		json_ptr want(json_tokener_parse(c.json));
		EXPECT_TRUE(json_object_equal(at, want.get()))
			<< json_object_to_json_string_ext(at, JSON_C_TO_STRING_SPACED);
	}
}

// Secrets are masked wherever the view shows the board, and given to get,
// which is asked for them by path.
TEST_F(Tool, ViewHidesSecretsGetGivesThem)
{
	const std::string path = data("shapes/secrets.json");
	const char *const secrets[] = {"hunter2", "keyone", "keytwo", "wifi-secret-key"};
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{"show"}, {"show", "--json"}}) {
		std::vector<std::string> all{"--file", path};
		all.insert(all.end(), args.begin(), args.end());
		const run_result r = run(all);
		EXPECT_EQ(r.status, 0) << r;
		for (const char *secret : secrets)
			EXPECT_EQ(r.out.find(secret), std::string::npos) << secret;
		EXPECT_NE(r.out.find("(hidden)"), std::string::npos);
	}
	const run_result r = run({"--file", path, "get", "credentials.root_password_hash",
				  "wlan.defaults.ssids.all.key", "credentials.ssh_authorized_keys[1]"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_EQ(r.out, "$1$salt$hunter2hash\nwifi-secret-key\nssh-rsa AAAAkeytwo two@example\n");
}

// Absent is absent: a key the file lacks, or has as another type, is null
// ("-" in text), never "" or 0; one of another type is kept under "other".
TEST_F(Tool, ViewShowsAbsentAsAbsent)
{
	const std::string path = file("absent.json", R"({"model": {"name": 7},
		"network": {"lan": {"ports": ["lan1", 3]}},
		"modems": [{"id": "m1", "simcount": "2", "num": "x1", "builtin": true}],
		"hwinfo": {"usb": "yes", "wifi": true}})");
	const run_result j = run({"--file", path, "show", "--json"});
	ASSERT_EQ(j.status, 0) << j;
	json_ptr shown(parse(j.out));
	ASSERT_TRUE(shown) << j.out;
	const struct {
		const char *pointer, *json;
	} cases[] = {
		{"/model", R"({"id": null, "name": null, "platform": null, "other": {"name": 7}})"},
		{"/networks/0/ports/1", R"({"name": null, "type": null, "num": null, "position": null, "block": null, "value": 3})"},
		{"/modems/0/simcount", "null"},
		{"/modems/0/num", "null"},
		{"/modems/0/other", R"({"simcount": "2", "num": "x1"})"},
		{"/modems/0/role", R"("internal modem")"},
		{"/modems/0/gps_out", "null"},
		{"/hwinfo/usb", "null"},
		{"/hwinfo/wifi", "true"},
		{"/hwinfo/other", R"({"usb": "yes"})"},
		{"/serial", "null"},
		{"/source/record_status", "0"},
		{"/source/note", "null"},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.pointer);
		json_object *at = nullptr;
		ASSERT_EQ(json_pointer_get(shown.get(), c.pointer, &at), 0);
		json_ptr want(json_tokener_parse(c.json));
		EXPECT_TRUE(json_object_equal(at, want.get()))
			<< json_object_to_json_string_ext(at, JSON_C_TO_STRING_SPACED);
	}
	const run_result t = run({"--file", path, "show"});
	EXPECT_NE(t.out.find("\n    simcount        -\n"), std::string::npos) << t.out;
	// The flags by what they are: set, not set, absent; the rest after.
	EXPECT_NE(t.out.find("\nhwinfo\n  yes               wifi\n  -                 dual_sim usb bluetooth "),
		  std::string::npos)
		<< t.out;
	EXPECT_NE(t.out.find("\n  other\n    usb             yes\n"), std::string::npos) << t.out;
	const run_result f = run({"--file", path, "modem", "default", "--field", "simcount"});
	EXPECT_EQ(f.status, 1) << f;
	EXPECT_EQ(f.out, "");
}

// get and modem read the document view: a stock board answers.
TEST_F(Tool, GetAndModemOnAStockBoard)
{
	const std::string path = data("boards/bananapi_bpi-r3.raw.json");
	run_result r = run({"--file", path, "get", "network.lan.ports[4]", "model.id", "hwinfo"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.out, "sfp2\nbananapi,bpi-r3\n\n");
	// It lists no modem at all, and says so.
	r = run({"--file", path, "modem", "default"});
	EXPECT_EQ(r.status, 1) << r;
	EXPECT_EQ(r.err, "vostrel: this board has no modems\n");
	r = run({"--file", path, "feature", "usb"});
	EXPECT_EQ(r.status, 1) << r;
	// The record itself is refused, as ever.
	r = run({"--file", path, "raw"});
	EXPECT_EQ(r.status, 3) << r;
}

// A nested value in a table cell or under "other" reaches the terminal
// escaped, as every other text does.
TEST_F(Tool, ShowEscapesNestedValues)
{
	const std::string path = file("nested.json", "{\"model\": {}, \"switch\": {\"s\": {\"ports\": "
						     "[{\"attr\": {\"x\\u001b\": \"\xff\"}}]}}, \"odd\": [\"\\u0007\"]}");
	const run_result r = run({"--file", path, "show"});
	EXPECT_EQ(r.status, 0) << r;
	EXPECT_NE(r.out.find("{\"x\\u001b\": \"\\ufffd\"}\n"), std::string::npos) << r.out;
	EXPECT_NE(r.out.find("  odd               \\u0007\n"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
	EXPECT_EQ(r.out.find('\x07'), std::string::npos);
	EXPECT_EQ(r.out.find('\xff'), std::string::npos);
}
