// SPDX-License-Identifier: ISC
// The command line: global options, the command table, argument parsing and
// the error and usage lines.

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "args.h"
#include "board_file.h"
#include "commands.h"
#include "help_text.h"
#include "packed_names.h"
#include "output.h"
#include "internal.h"

namespace tool {

FILE *out = stdout;
FILE *err = stderr;

const char *given_file = nullptr;
const char *given_name = nullptr;

// "1.0.0", from the numbers of the public header.
#define VOSTREL_TEXT(x) #x
#define VOSTREL_VERSION_TEXT(a, b, c) VOSTREL_TEXT(a) "." VOSTREL_TEXT(b) "." VOSTREL_TEXT(c)
extern const char version_text[] = VOSTREL_VERSION_TEXT(
	VOSTREL_VERSION_MAJOR, VOSTREL_VERSION_MINOR, VOSTREL_VERSION_PATCH);
#undef VOSTREL_VERSION_TEXT
#undef VOSTREL_TEXT

namespace {

// The library logs its few error lines to syslog. The command reports what
// matters itself (check names every entry the library would drop), so that
// a shell script calling it does not fill the system log.
void quiet_log(int, const char *) {}

const command *const commands[] = {
	&show_command, &get_command, &raw_command, &feature_command, &modem_command,
	&check_command,
};

constexpr const char general_usage[] =
	"usage: vostrel [--file PATH] COMMAND [ARGS]\n"
	"       vostrel --help | --version\n";

// The general help around the list of commands, coded (help_text.h).
constexpr char about_text[] =
	"\nShows, queries and checks the board description of an OpenWrt board:\n"
	"/etc/board.json, or /tmp/board.json when the first cannot be used.\n"
	"\ncommands:\n";
constexpr auto about = code_help<coded_help_size(about_text)>(about_text);
constexpr char general_options_text[] =
	"\noptions:\n"
	"  --file PATH  read PATH alone instead of the two board files\n"
	"               (- for standard input)\n"
	"  --help       this text; COMMAND --help tells about one command\n"
	"  --version    the version of vostrel\n"
	"  --           ends the options\n"
	"\nexit status: 0 success, 1 false, not found, or findings that fail\n"
	"the check, 2 usage error, 3 no board description (missing,\n"
	"unreadable or rejected), 4 the output could not be written\n";
constexpr auto general_options =
	code_help<coded_help_size(general_options_text)>(general_options_text);

void print_general_help(FILE *to)
{
	std::fputs(general_usage, to);
	put_help(to, about.text);
	for (const command *cmd : commands)
		std::fprintf(to, "  %s\n", cmd->synopsis);
	put_help(to, general_options.text);
}

const command *find_command(const char *name)
{
	for (const command *cmd : commands)
		if (std::strcmp(cmd->name, name) == 0)
			return cmd;
	return nullptr;
}

// "--file PATH" or "--file=PATH" at argv[*i]: 1 taken (and *i moved past
// it), 0 not this option, -1 the path is missing.
int take_file_option(int argc, char **argv, int *i)
{
	const char *arg = argv[*i];
	if (std::strncmp(arg, "--file=", 7) == 0) {
		given_file = arg + 7;
		return given_file[0] ? 1 : -1;
	}
	if (std::strcmp(arg, "--file") != 0)
		return 0;
	if (*i + 1 >= argc || argv[*i + 1][0] == '\0')
		return -1;
	given_file = argv[++*i];
	return 1;
}

// The option of cmd named by arg ("--format" or "--format=json"), or NULL;
// *inline_text receives the text after "=", if any.
const flag_option *find_option(const command &cmd, const char *arg, const char **inline_text)
{
	*inline_text = nullptr;
	for (std::size_t f = 0; f < cmd.flag_count; f++) {
		const flag_option &opt = cmd.flags[f];
		const std::size_t len = std::strlen(opt.name);
		if (std::strncmp(arg, opt.name, len) != 0)
			continue;
		if (arg[len] == '\0')
			return &opt;
		if (arg[len] == '=' && opt.takes_text) {
			*inline_text = arg + len + 1;
			return &opt;
		}
	}
	return nullptr;
}

bool is_help(const char *arg)
{
	return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

void verror(const char *fmt, va_list ap)
{
	std::fputs("vostrel: ", err);
	std::vfprintf(err, fmt, ap);
	std::fputc('\n', err);
}

int general_usage_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int general_usage_error(const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	verror(fmt, ap);
	va_end(ap);
	std::fputs(general_usage, err);
	std::fputs("Run 'vostrel --help' for the commands.\n", err);
	return EXIT_USAGE;
}

// The help's words laid one after another, as put_help finds them.
constexpr auto help_word = [](std::size_t i) { return help_words[i]; };
constexpr auto help_word_pool =
	pack_names<packed_size(help_word_count, help_word)>(help_word_count, help_word);

} // namespace

void put_help(FILE *to, const char *coded)
{
	for (const char *p = coded; *p; p++) {
		const auto c = static_cast<unsigned char>(*p);
		if (c > 0x7F)
			std::fputs(help_word_pool.name(c - 0x80), to);
		else
			std::fputc(*p, to);
	}
}

int fail(int status, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	verror(fmt, ap);
	va_end(ap);
	return status;
}

void print_usage(FILE *to, const command &cmd)
{
	std::fprintf(to, "usage: vostrel [--file PATH] %s\n", cmd.synopsis);
}

int usage_error(const command &cmd, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	verror(fmt, ap);
	va_end(ap);
	print_usage(err, cmd);
	return EXIT_USAGE;
}

parsed_args parse_args(const command &cmd, int argc, char **argv)
{
	parsed_args p{parsed_args::ok, 0, argv + 1, {}};
	if (cmd.each)
		cmd.each(nullptr);
	bool options_end = false;
	for (int i = 1; i < argc; i++) {
		const char *arg = argv[i];
		// A negative number is an argument ("modem num -1"), not an option.
		const bool number = arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
		if (!options_end && !number && arg[0] == '-' && arg[1] != '\0') {
			if (std::strcmp(arg, "--") == 0) {
				options_end = true;
				continue;
			}
			if (is_help(arg)) {
				print_usage(out, cmd);
				put_help(out, cmd.help);
				if (cmd.help_more)
					cmd.help_more(out);
				p.result = parsed_args::help;
				return p;
			}
			const int file = take_file_option(argc, argv, &i);
			if (file < 0) {
				usage_error(cmd, "option '--file' needs a path");
				p.result = parsed_args::error;
				return p;
			}
			if (file > 0)
				continue;
			const char *inline_text;
			const flag_option *opt = find_option(cmd, arg, &inline_text);
			if (!opt) {
				usage_error(cmd, "unknown option '%s'", arg);
				p.result = parsed_args::error;
				return p;
			}
			const char *text = arg;
			if (opt->takes_text) {
				if (inline_text) {
					text = inline_text;
				} else if (i + 1 < argc) {
					text = argv[++i];
				} else {
					usage_error(cmd, "option '%s' needs an argument", opt->name);
					p.result = parsed_args::error;
					return p;
				}
				if (opt->repeated)
					cmd.each(text);
			}
			p.opt[opt->slot] = text;
			continue;
		}
		if (cmd.max_args >= 0 && p.count >= cmd.max_args) {
			usage_error(cmd, "unexpected argument '%s'", arg);
			p.result = parsed_args::error;
			return p;
		}
		// Never past i: the arguments still to be read stay in place.
		argv[1 + p.count++] = argv[i];
	}
	if (!use_given_file())
		p.result = parsed_args::unavailable;
	return p;
}

int early_status(const parsed_args &p)
{
	switch (p.result) {
	case parsed_args::help: return EXIT_YES;
	case parsed_args::unavailable: return EXIT_UNAVAILABLE;
	default: return EXIT_USAGE;
	}
}

bool use_given_file()
{
	if (!given_file)
		return true;
	const char *path;
	if (!resolve_file(given_file, &path, &given_name))
		return false;
	given_file = path;
	vostrel::paths = {given_file, nullptr};
	return true;
}

int run(int argc, char **argv)
{
	given_file = nullptr;
	given_name = nullptr;
	const vostrel::log_fn saved_log = vostrel::log_sink;
	const vostrel::board_paths saved_paths = vostrel::paths;
	vostrel::log_sink = quiet_log;

	int status = -1;
	int i = 1;
	while (status < 0 && i < argc && argv[i][0] == '-' && argv[i][1] != '\0') {
		const char *arg = argv[i];
		if (std::strcmp(arg, "--") == 0) {
			i++;
			break;
		}
		if (is_help(arg)) {
			print_general_help(out);
			status = EXIT_YES;
			break;
		}
		if (std::strcmp(arg, "--version") == 0) {
			std::fprintf(out, "vostrel %s\n", version_text);
			status = EXIT_YES;
			break;
		}
		const int file = take_file_option(argc, argv, &i);
		if (file < 0)
			status = general_usage_error("option '--file' needs a path");
		else if (file == 0)
			status = general_usage_error("unknown option '%s'", arg);
		i++;
	}
	if (status < 0) {
		if (i >= argc)
			status = general_usage_error("missing command");
		else if (const command *cmd = find_command(argv[i])) {
			const parsed_args p = parse_args(*cmd, argc - i, argv + i);
			status = p.result == parsed_args::ok ? cmd->run(p) : early_status(p);
		}
		else
			status = general_usage_error("unknown command '%s'", argv[i]);
	}

	// A write that failed on the way (a full disk, a closed pipe) shows up
	// here at the latest: the output is then incomplete, whatever the
	// command found.
	errno = 0;
	if (std::fflush(out) != 0 || std::ferror(out)) {
		if (errno)
			fail(EXIT_OUTPUT, "write error: %s", std::strerror(errno));
		else
			fail(EXIT_OUTPUT, "write error");
		status = EXIT_OUTPUT;
	}
	vostrel_free();
	release_stdin();
	vostrel::paths = saved_paths;
	vostrel::log_sink = saved_log;
	return status;
}

} // namespace tool
