// The `vostrel` command: what its source files share. Plain stdio and fixed
// buffers only, like the library: the command needs no C++ runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "walk.h"

namespace tool {

// Where the command writes: stdout and stderr, or files a test supplies.
extern FILE *out;
extern FILE *err;

// Exit statuses, the same for every command.
enum status : int {
	EXIT_YES = 0,         // done, found, true, nothing at the failing level
	EXIT_NO = 1,          // no match, false, findings at the failing level
	EXIT_USAGE = 2,       // unknown option, missing or bad argument
	EXIT_UNAVAILABLE = 3, // no board description can be read
	EXIT_OUTPUT = 4,      // standard output could not be written
};

// ---------------------------------------------------------------------------
// Command line.

// One option of a command: a flag such as "--json" or "-v" (value set to
// true), or, with text, one that takes an argument ("--format json" or
// "--format=json"); each, when set, is called with the argument of every
// occurrence (an option that may be repeated).
struct flag_option {
	const char *name;
	bool *value;
	const char **text = nullptr;
	void (*each)(const char *text) = nullptr;
};

struct command {
	const char *name;
	const char *synopsis; // after "vostrel [--file PATH] "
	const char *help;     // the lines after the synopsis
	int (*run)(int argc, char **argv);
};

// What parse_args found. The positional arguments are moved to the front of
// argv (after the command's name), in their order; args points at them.
struct parsed_args {
	enum result { ok, help, error, unavailable } result;
	int count;
	char **args;
};

// The status to end with when parse_args did not say ok: 0 after the help,
// 2 for a usage error, 3 when standard input could not be had.
int early_status(const parsed_args &p);

// Parses the arguments of cmd (argv[0] is the command's name): its flags,
// "--file PATH" (which applies here as before the command), "--help", "--"
// (everything after it is positional), and between min_args and max_args
// (negative: any number) positional arguments. On help it prints the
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

// The version of the command and the library, "1.0.0".
extern const char version_text[];

// Runs the whole command line; main() returns its result.
int run(int argc, char **argv);

// The file given with --file, or NULL for the library's own two paths.
extern const char *given_file;

// The name shown for the given file: "<stdin>" for standard input.
extern const char *given_name;

// Points the library at the given file alone, or leaves its paths alone;
// false (with the reason printed) when the given file is standard input and
// it cannot be copied.
bool use_given_file();

// A file argument as the commands read it: "-", and any name of standard
// input that is not a regular file (/dev/stdin of a pipe), stand for a copy
// of standard input, made once per run in a regular file that the library
// can open. *path receives what to open, *shown the name to print. False
// (with the reason printed) when standard input cannot be copied.
bool resolve_file(const char *arg, const char **path, const char **shown);

// Releases the copy of standard input, if one was made.
void release_stdin();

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

// Whether any file the library would read can be read at all (a JSON object
// at the top, whatever its members): what tells "no such member" (1) from
// "no board description" (3) for a request of one member.
bool any_file_readable();

// Why a file that the library does not accept is refused, with the position
// json-c stopped at for a syntax error (line 0 when there is none).
struct refusal {
	enum kind { file, syntax, empty, not_object, too_large, long_key, memory } kind;
	unsigned long line, column;
	unsigned long long blob_bytes; // too_large: what the blob would take
	std::size_t key_length;        // long_key: the longest key's length
	const char *detail;            // syntax: what json-c says is wrong
	char key_path[256];            // long_key: its JSON path, shortened
	char reason[512];
};

// Reads the file as the library's parse does and says why it is refused;
// false when it is in fact accepted (a JSON object that fits a blob).
bool explain_refusal(const char *path, bool fallback, refusal &r);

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

// A text for a message: quoted, escaped, and shortened to fit N bytes with
// "..." where it was cut.
template <std::size_t N>
struct quoted_text {
	char text[N];
	explicit quoted_text(const char *from)
	{
		sink s = sink::into(text, N - 4);
		put_escaped(s, from, true);
		if (s.cut)
			std::strcat(text, "...");
	}
};

// One step of a JSON path as check and get write it: ".name" (just "name"
// as the first step) for a name of letters, digits, "_" and "-", else
// ["name"] with JSON escapes; "[N]" for an array index.
bool plain_name(const char *name);
void put_path_name(sink &s, const char *name, bool first);
void put_path_index(sink &s, std::size_t index);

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

// The record walker's stream written through w.
vostrel::record_emitter json_emitter(json_writer &w);

// A blobmsg value as JSON, as the record walker gives it (walk_blob).
void write_blob(json_writer &w, const char *name, const blob_attr *attr);

// ---------------------------------------------------------------------------
// Record output, shared by show and modem. index -1 leaves the modem unnumbered.
void text_modem(FILE *f, int indent, int index, const vostrel_modem &m);

// The commands.
extern const command show_command;
extern const command raw_command;
extern const command feature_command;
extern const command modem_command;
extern const command check_command;
extern const command get_command;

// ---------------------------------------------------------------------------
// The findings of check, for other code that reports them (the rpcd plugin).

struct check_options {
	bool strict = false;      // warnings fail too
	std::uint64_t excluded = 0; // rules left out: bit N for rule N (see rules.h)
};

// Checks each file of paths (count of them; "-" is standard input), or the
// library's two files when count is 0, and writes every finding as one JSON
// array to w: objects {"file", "line", "column", "end_line", "end_column",
// "level", "rule", "path", "message", "count", "fix"}; the positions are
// omitted when unknown (columns count characters, the end is just after the
// last one), count is the number of entries a collapsed finding stands for,
// fix ({"description", "text"}: the text that replaces the span) is there
// only where there is one. Returns the exit status of check:
// 0, 1 (errors, or warnings when strict), 3 (a file cannot be read at all).
int check_json(json_writer &w, const char *const *paths, int count, const check_options &opt);
// The same, as one document ending in a newline, to f.
int check_json(FILE *f, const char *const *paths, int count, const check_options &opt);

} // namespace tool
