// The `vostrel` command: what its source files share. Plain stdio and fixed
// buffers only, like the library: the command needs no C++ runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "internal.h"

namespace tool {

// Where the command writes: stdout and stderr, or files a test supplies.
extern FILE *out;
extern FILE *err;

// Exit statuses shared by the commands. check has its own meaning for 1 and
// 2 (something lost, file unreadable).
enum status : int {
	EXIT_YES = 0,         // done, found, true
	EXIT_NO = 1,          // no match, false
	EXIT_USAGE = 2,       // unknown option, missing or bad argument
	EXIT_UNAVAILABLE = 3, // no board description can be read
};

// ---------------------------------------------------------------------------
// Command line.

// One boolean option of a command, such as "--json" or "-v".
struct flag_option {
	const char *name;
	bool *value;
};

struct command {
	const char *name;
	const char *synopsis; // after "vostrel [--file PATH] "
	const char *help;     // the lines after the synopsis
	int (*run)(int argc, char **argv);
};

// What parse_args found. Positional arguments point into argv.
struct parsed_args {
	enum result { ok, help, error } result;
	int count;
	const char *args[4];
};

// Parses the arguments of cmd (argv[0] is the command's name): its flags,
// "--file PATH" (which applies here as before the command), "--help", and
// between min_args and max_args positional arguments. On help it prints the
// command's help to out; on error it prints one line and the command's usage
// to err.
parsed_args parse_args(const command &cmd, int argc, char **argv,
		       const flag_option *flags, std::size_t flag_count,
		       int min_args, int max_args);

// One error line on err, prefixed "vostrel: ", and for usage errors the
// command's usage after it. Both return the status to exit with.
int fail(int status, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int usage_error(const command &cmd, const char *fmt, ...)
	__attribute__((format(printf, 2, 3)));

void print_usage(FILE *to, const command &cmd);

// Runs the whole command line; main() returns its result.
int run(int argc, char **argv);

// The file given with --file, or NULL for the library's own two paths.
extern const char *given_file;

// Points the library at the given file alone, or leaves its paths alone.
void use_given_file();

// ---------------------------------------------------------------------------
// Board files.

enum class file_state { ok, incomplete, unreadable };

// One file read as the library reads its primary file (fallback false) or
// its fallback file: the same checks, parse and conversion, through
// vostrel_get. doc receives the blob (NULL when none), which the caller
// frees; reason a plain explanation when the state is not ok.
file_state read_board_file(const char *path, bool fallback, blob_attr **doc,
			   char *reason, std::size_t reason_size);

// The JSON type of a blobmsg type, as a phrase: "an object", "a string", ...
const char *type_phrase(int type);

// Prints why no board description could be had ("vostrel: ..." on err) and
// returns EXIT_UNAVAILABLE. status is that of the failed request.
int board_unavailable(int status);

// The record, read as vostrel_get_struct reads it; prints the reason and
// returns nonzero when there is none.
int load_record(vostrel_board *board);

// ---------------------------------------------------------------------------
// Text output.

// A destination for bytes: a FILE or a fixed buffer that is cut (and marked
// cut) when full.
struct sink {
	FILE *file;
	char *buf;
	std::size_t size;
	std::size_t len;
	bool cut;

	static sink to(FILE *f) { return sink{f, nullptr, 0, 0, false}; }
	static sink into(char *b, std::size_t n)
	{
		if (n)
			b[0] = '\0';
		return sink{nullptr, b, n, 0, false};
	}
	void put(const char *s, std::size_t n);
	void put(const char *s);
	void putc(char c) { put(&c, 1); }
	void printf(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

// The bytes of text with JSON string escapes: control characters escaped,
// valid UTF-8 kept, each invalid byte as U+FFFD. With quotes, inside double
// quotes, with quote and backslash escaped too. n bounds the text (which
// also ends at a NUL).
void put_escaped(sink &s, const char *text, std::size_t n, bool quotes);
void put_escaped(sink &s, const char *text, bool quotes);

// How many columns put_text takes for text: its escaped length, or 1 for the
// "-" that stands for a NULL or empty text.
std::size_t text_width(const char *text);
// A record text for reading: escaped without quotes, "-" when it is NULL or
// empty, padded with blanks to width.
void put_text(FILE *f, const char *text, std::size_t width = 0);

// A "label value" line: the value starts at column 20 whatever the indent.
void put_label(FILE *f, int indent, const char *label);

// ---------------------------------------------------------------------------
// JSON output.

class json_writer {
public:
	explicit json_writer(FILE *f, bool pretty = true) : out_(sink::to(f)), pretty_(pretty) {}

	// name is the member name inside an object, NULL inside an array or
	// for the top value.
	void begin_object(const char *name = nullptr);
	void end_object();
	void begin_array(const char *name = nullptr);
	void end_array();
	void string(const char *name, const char *value); // NULL value: null
	void string(const char *name, const char *value, std::size_t n);
	void integer(const char *name, int64_t value);
	void boolean(const char *name, bool value);
	void number(const char *name, double value);
	void null(const char *name);
	// Ends the document with a newline.
	void finish();

private:
	static constexpr int max_depth = 128;
	void member(const char *name);
	void indent();
	sink out_;
	bool pretty_;
	int depth_ = 0;
	bool empty_[max_depth + 1] = {};
};

// A blobmsg value as JSON: tables as objects, arrays, strings, every integer
// width, booleans, doubles, and UNSPEC (or anything unsound) as null. A
// buffer head (not extended) is printed as the table it holds.
void write_blob(json_writer &w, const char *name, const blob_attr *attr);

// ---------------------------------------------------------------------------
// Record output, shared by show and modem. index -1 leaves the modem unnumbered.
void text_modem(FILE *f, int indent, int index, const vostrel_modem &m);
void json_modem(json_writer &w, const char *name, const vostrel_modem &m);

// The commands.
extern const command show_command;
extern const command raw_command;
extern const command feature_command;
extern const command modem_command;
extern const command check_command;

} // namespace tool
