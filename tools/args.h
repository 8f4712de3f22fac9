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
	void (*help_more)(FILE *to) = nullptr; // what the help adds from tables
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

#pragma GCC visibility pop

} // namespace tool
