// SPDX-License-Identifier: ISC
// The `vostrel` command's command line: where it writes, its exit statuses,
// the commands and their options, and the file they read.
#pragma once

#include <cstddef>
#include <cstdio>

namespace tool {

// The command's own code: none of it is exported from the executable.
#pragma GCC visibility push(hidden)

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

// The options of the commands, each a slot of parsed_args::opt: a flag such
// as "--json" or "-v" holds its own text once given, an option that takes an
// argument ("--format json" or "--format=json") the argument of its last
// occurrence; NULL when not given.
enum option_slot : unsigned char {
	OPT_JSON,
	OPT_QUIET,
	OPT_VERBOSE,
	OPT_KEYS,
	OPT_PATHS,
	OPT_STRICT,
	OPT_LIST_RULES,
	OPT_VALUE,
	OPT_SHELL,
	OPT_FIELD,
	OPT_FORMAT,
	OPT_PROFILE,
	OPT_EXCLUDE,
	option_count
};

// One option of a command, in its table. A repeated one hands the argument
// of each occurrence to the command's each as well.
struct flag_option {
	char name[13];
	option_slot slot;
	bool takes_text = false;
	bool repeated = false;
};

// What parse_args found. The positional arguments are moved to the front of
// argv (after the command's name), in their order; args points at them.
struct parsed_args {
	enum result { ok, help, error, unavailable } result;
	int count;
	char **args;
	const char *opt[option_count];
};

struct command {
	const char *name;
	const char *synopsis; // after "vostrel [--file PATH] "
	const char *help;     // the lines after the synopsis, coded (help_text.h)
	// Runs the command on what parse_args found.
	int (*run)(const parsed_args &p);
	const flag_option *flags;
	unsigned char flag_count;
	// How many positional arguments it takes at most (negative: any
	// number); the command says what is missing.
	signed char max_args;
	void (*help_more)(FILE *to) = nullptr; // what the help adds from tables
	// Called with NULL before the arguments are read, then with the
	// argument of each occurrence of a repeated option.
	void (*each)(const char *text) = nullptr;
};

// The status to end with when parse_args did not say ok: 0 after the help,
// 2 for a usage error, 3 when standard input could not be had.
int early_status(const parsed_args &p);

// Parses the arguments of cmd (argv[0] is the command's name): its options,
// "--file PATH" (which applies here as before the command), "--help", "--"
// (everything after it is positional), and its positional arguments. On
// help it prints the command's help to out; on error it prints one line and
// the command's usage to err.
parsed_args parse_args(const command &cmd, int argc, char **argv);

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

// The name shown for the given file, set with it once the command's
// arguments are read: "<stdin>" for standard input.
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

#pragma GCC visibility pop

} // namespace tool
