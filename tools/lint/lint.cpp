// SPDX-License-Identifier: ISC
// The linter for board descriptions. It reads a file as the library does
// (the same parse and blob conversion, through vostrel_get) and walks the
// blob with the library's own key lists (library.cpp) or OpenWrt's
// (openwrt.cpp); it reads the file's text as well (scan.cpp), for the
// positions json-c does not keep and for what json-c accepts that strict
// JSON parsers reject. Each finding has a rule and the rule's level: an
// error where the library rejects the document or loses data, a warning
// where a value is ignored or probably wrong, a note for JSON that only
// json-c reads and for keys OpenWrt writes that the library does not read.
// This file is the driver: the files given and the pair the library reads,
// and how each finding joins the run and goes to its sink.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <sys/stat.h>

#include "checker.h"

namespace tool {

namespace {

using namespace vostrel;

// --- One file.

struct scan_context {
	lint_run *run;
	int file;
};

void report_scan(void *context, rule_id rule, const char *path, const span &at, const char *message)
{
	auto *ctx = static_cast<scan_context *>(context);
	add_finding(*ctx->run, rule, ctx->file, path, at, message);
}

// A UTF-8 byte order mark, which json-c does not read.
constexpr char byte_order_mark[] = "\xef\xbb\xbf";

// Gives the pending finding to the sink.
void flush(lint_run &run);

// The next file, named to the sink before its findings; the finding that
// waits for a neighbour belongs to the file before.
int add_file(lint_run &run, const char *shown)
{
	flush(run);
	const int file = run.files++;
	if (run.out->file)
		run.out->file(run.out->context, file, shown);
	return file;
}

// A file that cannot be opened or is no regular (trusted) file: there is no
// document to check.
bool unreadable_file(const refusal &r)
{
	return r.kind == refusal::file || r.kind == refusal::memory;
}

// One file as the library read it: the verdict, the document and the text
// that read took, so that every finding is of the one version it read.
struct file_read {
	file_state state = file_state::unreadable;
	blob_attr *doc = nullptr;
	read_report read; // what the read found, with its text
	char reason[512];
	file_read(const char *path, bool fallback)
	{
		state = read_board_file(path, fallback, &doc, reason, sizeof(reason), &read);
	}
	~file_read()
	{
		std::free(doc);
		std::free(read.text);
	}
	file_read(const file_read &) = delete;
	file_read &operator=(const file_read &) = delete;
};

// The largest text the position scanner is given.
constexpr std::size_t scan_limit = std::size_t{64} << 20;

// Checks one file that the library has read (f, from path). rejected says
// what a missing or mistyped required section leads to, unusable what a
// document the library cannot read at all leads to. False when the file
// cannot be read at all (nothing is reported then; r says why).
bool check_file(lint_run &run, file_read &f, const char *path, const char *shown, bool fallback,
		const char *rejected, const char *unusable, refusal &r)
{
	const file_state state = f.state;
	if (state == file_state::unreadable) {
		// Explained from the text the library read. A file past the size
		// its read holds in memory was parsed by json-c from its
		// descriptor, and no text was kept: that one is read again here.
		// Without text otherwise (not trusted, a read error, out of
		// memory) the verdict's reason is all there is.
		if (!(f.read.text || f.read.huge) ||
		    !explain_refusal(path, fallback, f.read.text, f.read.len, r)) {
			// Or a text that parses as a document that fits: the
			// verdict says what went wrong on the way into the blob.
			r = refusal{};
			r.kind = refusal::file;
			std::snprintf(r.reason, sizeof(r.reason), "%s", f.reason);
		}
		if (unreadable_file(r))
			return false;
	}
	const int file = add_file(run, shown);

	const char *text = f.read.len <= scan_limit ? f.read.text : nullptr;
	position_index index;
	scan_context ctx{&run, file};
	scan_sink sink{report_scan, &ctx, 0, 0, 0, span{}, {nullptr, 0, 0, {}}};
	if (text)
		scan_json(text, f.read.len, index, sink);
	const bool bom = text && std::strncmp(text, byte_order_mark, 3) == 0;

	if (state == file_state::unreadable) {
		char message[700];
		span at{r.line, r.column, 0, 0};
		const char *path_text = "";
		rule_id rule = rule_id::invalid_json;
		switch (r.kind) {
		case refusal::syntax:
			if (bom && r.line == 1 && r.column == 1) {
				rule = rule_id::byte_order_mark;
				at = span{1, 1, 1, 2};
				std::snprintf(message, sizeof(message),
					      "the file starts with a UTF-8 byte order mark (the bytes EF BB BF), "
					      "which json-c does not read: %s; save the file without it "
					      "(sed -i '1s/^\\xEF\\xBB\\xBF//' FILE removes it)",
					      unusable);
			} else if (sink.stop.expected && sink.stop.line == r.line && sink.stop.column == r.column) {
				// Said under the value it is in, with what belongs there.
				path_text = sink.stop.path;
				std::snprintf(message, sizeof(message), "is not valid JSON: %s (json-c: %s): %s",
					      sink.stop.expected, r.detail, unusable);
			} else {
				std::snprintf(message, sizeof(message), "is not valid JSON: %s: %s", r.detail, unusable);
			}
			break;
		case refusal::empty:
			rule = rule_id::empty_file;
			std::snprintf(message, sizeof(message), "the file is empty: %s", unusable);
			break;
		case refusal::not_object:
			rule = rule_id::top_not_object;
			std::snprintf(message, sizeof(message), "%s: %s", r.reason, unusable);
			break;
		case refusal::too_large:
			std::snprintf(message, sizeof(message),
				      "the document would take %llu bytes as a blob, more than the %llu a blob "
				      "can hold: %s",
				      r.blob_bytes, static_cast<unsigned long long>(blob_max_len), unusable);
			rule = rule_id::blob_too_large;
			index.find("", 0, &at);
			break;
		default: // long_key
			std::snprintf(message, sizeof(message),
				      "a key of %zu bytes, longer than the %zu bytes a blob name can hold: %s",
				      r.key_length, blob_max_name, unusable);
			rule = rule_id::key_too_long;
			path_text = r.key_path;
			if (sink.longest_key == r.key_length)
				at = span{sink.longest_line, sink.longest_column, 0, 0};
			break;
		}
		add_finding(run, rule, file, path_text, at, message);
	} else {
		check_document(run, file, &index, rejected,
			       sink.ended_early.line ? &sink.ended_early : nullptr, f.doc);
	}
	return true;
}

void file_finding(lint_run &run, const char *shown, rule_id rule, const char *fmt, ...)
	__attribute__((format(printf, 4, 5)));
void file_finding(lint_run &run, const char *shown, rule_id rule, const char *fmt, ...)
{
	char message[800];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(message, sizeof(message), fmt, ap);
	va_end(ap);
	add_finding(run, rule, add_file(run, shown), "", span{}, message);
}

constexpr const char given_rejected[] =
	"the library rejects the document and reads its fallback file instead";

// Reads a file and checks it as check_file does, and reports one that
// cannot be read at all; false then.
bool check_readable(lint_run &run, const char *path, const char *shown, bool fallback, const char *rejected,
		    const char *unusable)
{
	static refusal r;
	file_read f(path, fallback);
	if (check_file(run, f, path, shown, fallback, rejected, unusable, r))
		return true;
	file_finding(run, shown, rule_id::unreadable_file, "cannot be read: %s", r.reason);
	return false;
}

// A file given to check, read as the library would read it in place of its
// primary file.
void check_given(lint_run &run, const lint_file &given)
{
	if (!check_readable(run, given.path, given.shown, false, given_rejected, "the library cannot read the file"))
		run.status = LINT_UNREADABLE;
}

const board_paths &installed_files(const lint_run &run)
{
	return run.options.installed ? *run.options.installed : paths;
}

// The file OpenWrt's own readers read: the primary one alone (the library's
// fallback is none of theirs).
void check_stock(lint_run &run)
{
	const char *primary = installed_files(run).primary;
	if (!check_readable(run, primary, primary, false, "", "OpenWrt's readers cannot read the file"))
		run.status = LINT_UNREADABLE;
}

// The two files the library reads, and which of them it would use.
void check_installed(lint_run &run)
{
	const board_paths &files = installed_files(run);
	const char *primary = files.primary, *fallback = files.fallback;
	static refusal pr;
	static char rejected[600], unusable[600];
	file_read pf(primary, false);
	if (pf.state == file_state::ok) {
		check_file(run, pf, primary, primary, false, "", "", pr);
		return;
	}
	std::snprintf(rejected, sizeof(rejected), "the library rejects the document and reads %s instead",
		      fallback);
	std::snprintf(unusable, sizeof(unusable), "the library reads %s instead", fallback);
	const bool primary_read = check_file(run, pf, primary, primary, false, rejected, unusable, pr);
	if (!primary_read) {
		// A missing primary file is how a board without one works.
		struct stat st;
		const bool absent = lstat(primary, &st) != 0 && errno == ENOENT;
		file_finding(run, primary, absent ? rule_id::absent_file : rule_id::unreadable_file, "%s: %s",
			     absent ? "absent" : pr.reason, unusable);
	}
	if (!check_readable(run, fallback, fallback, true,
			    "the library rejects the document and has no board description",
			    "the library has no board description") &&
	    !primary_read)
		run.status = LINT_UNREADABLE;
}

// --- Findings: each joins the pending one or goes out before it.

// Where the last index of path starts ("ports[12]": at "["), or len.
std::size_t index_start(const char *path, std::size_t len, long *index)
{
	*index = -1;
	if (len < 3 || path[len - 1] != ']')
		return len;
	std::size_t i = len - 1;
	while (i > 0 && path[i - 1] >= '0' && path[i - 1] <= '9')
		i--;
	if (i == len - 1 || i == 0 || path[i - 1] != '[')
		return len;
	*index = std::strtol(path + i, nullptr, 10);
	return i - 1;
}

// A rule the run leaves out: excluded, or of the other profile.
bool left_out(const lint_run &run, rule_id rule)
{
	const unsigned wanted = 1u << static_cast<unsigned>(run.options.profile);
	return (run.options.excluded >> static_cast<unsigned>(rule) & 1) || !(rule_of(rule).profiles & wanted);
}

void flush(lint_run &run)
{
	pending_finding &p = run.pending;
	if (!p.held)
		return;
	p.held = false;
	char run_path[1100];
	const char *path = p.path;
	if (p.count > 1) {
		std::snprintf(run_path, sizeof(run_path), "%.*s[%ld..%ld]", static_cast<int>(p.prefix), p.path,
			      p.first, p.last);
		path = run_path;
	}
	const fix mend{p.fix_what, p.fix_text};
	const finding f{p.rule, rule_of(p.rule).lvl, p.file, p.at, path, p.count, p.message,
			p.has_fix ? &mend : nullptr};
	run.errors += f.lvl == level::error;
	run.warnings += f.lvl == level::warning;
	run.out->take(run.out->context, f);
}

} // namespace

void add_finding(lint_run &run, rule_id rule, int file, const char *path, const span &at,
		 const char *text, const fix *mend)
{
	if (left_out(run, rule))
		return;
	char message[sizeof(run.pending.message)];
	const char *mark = std::strchr(text, hint_mark);
	const std::size_t key_len = mark ? static_cast<std::size_t>(mark - text) : std::strlen(text);
	std::snprintf(message, sizeof(message), "%.*s%s%s", static_cast<int>(key_len), text,
		      mark ? "; " : "", mark ? mark + 1 : "");
	const std::size_t len = std::strlen(path);
	long index;
	const std::size_t prefix = index_start(path, len, &index);
	pending_finding &p = run.pending;
	if (p.held && index >= 0 && p.file == file && p.rule == rule && p.last >= 0 && p.last + 1 == index &&
	    p.prefix == prefix && std::strncmp(p.path, path, prefix) == 0 && p.key_len == key_len &&
	    std::strncmp(p.message, message, key_len) == 0) {
		p.last = index;
		p.count++;
		// The run reaches to the end of its last entry; one fix no
		// longer mends it.
		if (at.end_line) {
			p.at.end_line = at.end_line;
			p.at.end_column = at.end_column;
		}
		p.has_fix = false;
		return;
	}
	flush(run);
	p.held = true;
	p.rule = rule;
	p.file = file;
	p.at = at;
	std::snprintf(p.path, sizeof(p.path), "%s", path);
	p.prefix = prefix < sizeof(p.path) ? prefix : std::strlen(p.path);
	p.first = p.last = index;
	p.count = 1;
	std::memcpy(p.message, message, sizeof(message));
	p.key_len = key_len;
	// A fix that does not fit is left out rather than cut.
	p.has_fix = mend && at.end_line && std::strlen(mend->text) < sizeof(p.fix_text) &&
		    std::strlen(mend->description) < sizeof(p.fix_what);
	if (p.has_fix) {
		std::snprintf(p.fix_text, sizeof(p.fix_text), "%s", mend->text);
		std::snprintf(p.fix_what, sizeof(p.fix_what), "%s", mend->description);
	}
}

int lint(const lint_file *files, int count, const check_options &opt, const finding_sink &out)
{
	// Static for its size (the pending finding's texts); a run checks one
	// document at a time, and runs do not nest.
	static lint_run run;
	run = lint_run{};
	run.out = &out;
	run.options = opt;
	set_up_rules();
	if (count == 0 && opt.profile == profile::openwrt)
		check_stock(run);
	else if (count == 0)
		check_installed(run);
	for (int i = 0; i < count; i++)
		check_given(run, files[i]);
	flush(run);
	if (run.status == LINT_CLEAN && (run.errors > 0 || (opt.strict && run.warnings > 0)))
		run.status = LINT_FINDINGS;
	return run.status;
}

} // namespace tool
