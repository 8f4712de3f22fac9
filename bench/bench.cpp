// SPDX-License-Identifier: ISC
// Benchmarks of the cold build, the raw view, the cache hit and the lookups,
// each beside the baseline it is held against, on two boards: the example
// board description and the largest board the record can hold. After the
// table it prints the ratios against their goals and the heap allocations of
// one cold build.
//
// Baselines: json-c parsing the same file (json_object_from_file) is the
// floor the loads are held against: the library's own reader takes the
// board file in a fraction of it. A file that needs json-c's leniency (the
// same boards with one trailing comma near their end, which the reader
// leaves to json-c only when it meets it) is held against the floor too and
// against the way every file was loaded before the reader: json-c, the
// limit check, the conversion and the copy. One memcpy of a whole
// vostrel_board is the floor of a cache hit; the lookups, which search the
// cache in place, are held against a twentieth of it.

#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <dirent.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "bench.h"
#include "internal.h"

extern "C" {
#include <libubox/blobmsg_json.h>
}

namespace {

struct board_input {
	const char *name;
	std::string path;
};

board_input example{"example", VOSTREL_EXAMPLE_BOARD};
board_input largest{"largest", ""};
board_input example_lenient{"example-lenient", ""};
board_input largest_lenient{"largest-lenient", ""};
// The example board with 3 700 and 220 000 more "hwinfo" members, with
// 14 910 more of 1 000 bytes that differ only in their last 8 (15 MB), and
// with an array that takes the document just past the blob's limit.
board_input wide_3700{"wide-3700", ""};
board_input wide_220000{"wide-220000", ""};
board_input shared_prefix{"prefix-15mb", ""};
board_input past_limit{"past-limit", ""};

// Destination of every record copy: static, so that no copy can be dropped
// as dead.
vostrel_board out_board;

void point_at(const board_input &in)
{
	vostrel_free();
	vostrel::paths = {in.path.c_str(), nullptr};
}

bool fill_cache(const board_input &in, benchmark::State &state)
{
	point_at(in);
	if (vostrel_get_struct(&out_board) != 0) {
		state.SkipWithError("the board description cannot be read");
		return false;
	}
	return true;
}

// The BOOL member of the cached "hwinfo" at a position among them (from 1;
// 0 for the last one, the longest walk).
std::string feature_at(int position)
{
	std::string name = "usb";
	blob_attr *cur;
	size_t rem;
	int seen = 0;
	if (g_board_cache.hwinfo_raw)
		blobmsg_for_each_attr(cur, g_board_cache.hwinfo_raw, rem)
		{
			if (blobmsg_type(cur) != BLOBMSG_TYPE_BOOL)
				continue;
			if (position == 0 || ++seen <= position)
				name = blobmsg_name(cur);
		}
	return name;
}

// The id of the last cached modem: the id lookup's longest scan.
std::string last_modem_id()
{
	const int32_t n = g_board_cache.modem_count;
	return n > 0 && g_board_cache.modems[n - 1].id
		       ? g_board_cache.modems[n - 1].id
		       : "none";
}

// --- Benchmarks -----------------------------------------------------------

void json_c_floor(benchmark::State &state, const board_input *in)
{
	for (auto _ : state) {
		json_object *obj = json_object_from_file(in->path.c_str());
		benchmark::DoNotOptimize(obj);
		json_object_put(obj);
	}
}

// The way a file was loaded before the reader, and still is for a file the
// reader leaves: json-c's parse, the limit check, libubox's conversion and
// the caller's copy.
void json_c_way(benchmark::State &state, const board_input *in)
{
	for (auto _ : state) {
		blob_buf b{};
		blob_buf_init(&b, BLOBMSG_TYPE_TABLE);
		json_object *obj = json_object_from_file(in->path.c_str());
		if (!obj || !vostrel::json_fits(vostrel::measure_json(obj), blob_pad_len(b.head)) ||
		    !blobmsg_add_object(&b, obj)) {
			state.SkipWithError("the board description cannot be read");
			json_object_put(obj);
			blob_buf_free(&b);
			break;
		}
		json_object_put(obj);
		blob_attr *out = blob_memdup(b.head);
		benchmark::DoNotOptimize(out);
		std::free(out);
		blob_buf_free(&b);
	}
}

void cold_build(benchmark::State &state, const board_input *in)
{
	point_at(*in);
	for (auto _ : state) {
		vostrel_free();
		if (vostrel_get_struct(&out_board) != 0) {
			state.SkipWithError("the board description cannot be read");
			break;
		}
		benchmark::ClobberMemory();
	}
	vostrel_free();
}

void raw_view(benchmark::State &state, const board_input *in, const char *key)
{
	point_at(*in);
	for (auto _ : state) {
		blob_attr *out = nullptr;
		if (vostrel_get(key, &out) != 0) {
			std::free(out);
			state.SkipWithError("the board description cannot be read");
			break;
		}
		benchmark::DoNotOptimize(out);
		std::free(out);
	}
}

// A document the loader refuses (and no fallback).
void refusal(benchmark::State &state, const board_input *in)
{
	point_at(*in);
	for (auto _ : state) {
		blob_attr *out = nullptr;
		const int status = vostrel_get(nullptr, &out);
		std::free(out);
		if (status != 3) {
			state.SkipWithError("the document is not refused");
			break;
		}
	}
}

void memcpy_board(benchmark::State &state)
{
	for (auto _ : state) {
		std::memcpy(&out_board, &g_board_cache, sizeof(out_board));
		benchmark::ClobberMemory();
	}
}

void cache_hit(benchmark::State &state, const board_input *in)
{
	if (!fill_cache(*in, state))
		return;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vostrel_get_struct(&out_board));
		benchmark::ClobberMemory();
	}
}

void get_hwinfo(benchmark::State &state, const board_input *in, int position)
{
	if (!fill_cache(*in, state))
		return;
	const std::string name = feature_at(position);
	for (auto _ : state)
		benchmark::DoNotOptimize(vostrel_get_hwinfo(name.c_str()));
}

void default_modem(benchmark::State &state, const board_input *in)
{
	if (!fill_cache(*in, state))
		return;
	vostrel_modem modem;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vostrel_get_default_modem(&modem));
		benchmark::ClobberMemory();
	}
}

void modem_by_id(benchmark::State &state, const board_input *in)
{
	if (!fill_cache(*in, state))
		return;
	const std::string id = last_modem_id();
	vostrel_modem modem;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vostrel_get_modem_by_id(id.c_str(), &modem));
		benchmark::ClobberMemory();
	}
}

// The "serial" array of the largest board (3 elements, every list full),
// parsed with no USB default so that all three are stored.
void parse_serial(benchmark::State &state, const board_input *in)
{
	point_at(*in);
	blob_attr *section = nullptr;
	if (vostrel_get("serial", &section) != 0) {
		std::free(section);
		state.SkipWithError("no \"serial\" in the board description");
		return;
	}
	blob_attr *serial = static_cast<blob_attr *>(blob_data(section));
	vostrel_hwinfo no_usb;
	std::memset(&no_usb, 0, sizeof(no_usb));
	static vostrel_serial records[VOSTREL_MAX_SERIAL];
	for (auto _ : state) {
		benchmark::DoNotOptimize(vostrel_parse_serial(
			records, VOSTREL_MAX_SERIAL, serial, &no_usb));
		benchmark::ClobberMemory();
	}
	std::free(section);
}

double fastest(const std::vector<double> &times)
{
	return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

// Every benchmark also reports the fastest of its repetitions, which the
// table shows: on a shared machine, interference only ever adds time.
template <typename Fn, typename... Args>
void add(const std::string &name, benchmark::TimeUnit unit, Fn fn,
	 Args... args)
{
	benchmark::RegisterBenchmark(name.c_str(), fn, args...)
		->Unit(unit)
		->ComputeStatistics("min", fastest);
}

void register_all()
{
	using benchmark::kMicrosecond;
	using benchmark::kNanosecond;
	for (const board_input *in : {&example, &largest}) {
		const std::string s = std::string("/") + in->name;
		add("json_c_floor" + s, kMicrosecond, json_c_floor, in);
		add("cold_build" + s, kMicrosecond, cold_build, in);
		add("get_whole" + s, kMicrosecond, raw_view, in, nullptr);
		add("get_key_hwinfo" + s, kMicrosecond, raw_view, in, "hwinfo");
	}
	for (const board_input *in : {&example_lenient, &largest_lenient, &shared_prefix}) {
		const std::string s = std::string("/") + in->name;
		add("json_c_floor" + s, kMicrosecond, json_c_floor, in);
		add("json_c_way" + s, kMicrosecond, json_c_way, in);
		add("get_whole" + s, kMicrosecond, raw_view, in, nullptr);
	}
	for (const board_input *in : {&wide_3700, &wide_220000}) {
		const std::string s = std::string("/") + in->name;
		add("json_c_floor" + s, kMicrosecond, json_c_floor, in);
		add("get_whole" + s, kMicrosecond, raw_view, in, nullptr);
	}
	add("json_c_floor/past-limit", kMicrosecond, json_c_floor, &past_limit);
	add("refusal/past-limit", kMicrosecond, refusal, &past_limit);
	add("memcpy_board", kNanosecond, memcpy_board);
	for (const board_input *in : {&example, &largest}) {
		const std::string s = std::string("/") + in->name;
		add("cache_hit" + s, kNanosecond, cache_hit, in);
		add("get_hwinfo" + s, kNanosecond, get_hwinfo, in, 0);
		add("get_hwinfo_2nd" + s, kNanosecond, get_hwinfo, in, 2);
		add("get_hwinfo_19th" + s, kNanosecond, get_hwinfo, in, 19);
		add("default_modem" + s, kNanosecond, default_modem, in);
		add("modem_by_id" + s, kNanosecond, modem_by_id, in);
	}
	add("parse_serial/largest", kNanosecond, parse_serial, &largest);
	bench::register_check();
}

// --- The table: one line per benchmark, the fastest repetition, in the
// order of registration (the repetitions themselves run interleaved) -------

class table_reporter : public benchmark::ConsoleReporter {
public:
	// CPU time per iteration in nanoseconds, by benchmark name.
	std::map<std::string, double> ns;

	table_reporter()
		: ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None)
	{
	}

	void ReportRuns(const std::vector<Run> &runs) override
	{
		for (const Run &run : runs) {
			const bool shown = run.error_occurred ||
					   (run.run_type == Run::RT_Aggregate &&
					    run.aggregate_name == "min") ||
					   (run.run_type == Run::RT_Iteration &&
					    run.repetitions <= 1);
			if (!shown)
				continue;
			rows_[run.family_index] = run;
			if (!run.error_occurred)
				ns[run.run_name.function_name] =
					run.GetAdjustedCPUTime() * 1e9 /
					benchmark::GetTimeUnitMultiplier(
						run.time_unit);
		}
	}

	void Finalize() override
	{
		std::vector<Run> rows;
		for (const auto &row : rows_)
			rows.push_back(row.second);
		if (!rows.empty())
			ConsoleReporter::ReportRuns(rows);
		ConsoleReporter::Finalize();
	}

private:
	std::map<int64_t, Run> rows_;
};

// --- Ratios ---------------------------------------------------------------

int missed = 0;

void ratio_line(const std::map<std::string, double> &ns, const char *what,
		const std::string &subject, const std::string &floor,
		double goal)
{
	const auto s = ns.find(subject);
	const auto f = ns.find(floor);
	if (s == ns.end() || f == ns.end() || f->second <= 0) {
		std::printf("  %-44s %-8s   (not measured)\n", what,
			    subject.substr(subject.find('/') + 1).c_str());
		return;
	}
	const double ratio = s->second / f->second;
	const bool met = ratio <= goal;
	missed += !met;
	const std::size_t slash = subject.find('/');
	std::printf("  %-44s %-8s %7.3f   goal <= %-5.2f %s\n", what,
		    slash == std::string::npos ? ""
					       : subject.substr(slash + 1).c_str(),
		    ratio, goal, met ? "met" : "MISSED");
}

void print_ratios(const std::map<std::string, double> &ns)
{
	std::printf("\nRatios (CPU time, fastest repetitions)\n");
	for (const char *in : {"example", "largest"}) {
		const std::string s = std::string("/") + in;
		ratio_line(ns, "cold build / json-c floor", "cold_build" + s,
			   "json_c_floor" + s, 0.30);
	}
	for (const char *in : {"example", "largest"}) {
		const std::string s = std::string("/") + in;
		const double goal = std::strcmp(in, "example") == 0 ? 0.18 : 0.12;
		ratio_line(ns, "raw view, whole / json-c floor", "get_whole" + s,
			   "json_c_floor" + s, goal);
		ratio_line(ns, "raw view, key \"hwinfo\" / json-c floor",
			   "get_key_hwinfo" + s, "json_c_floor" + s, goal);
	}
	for (const char *in : {"wide-3700", "wide-220000"}) {
		const std::string s = std::string("/") + in;
		ratio_line(ns, "wide object, raw view / json-c floor", "get_whole" + s,
			   "json_c_floor" + s, 0.25);
	}
	ratio_line(ns, "long shared-prefix keys, raw view / json-c way",
		   "get_whole/prefix-15mb", "json_c_way/prefix-15mb", 1.0);
	ratio_line(ns, "refused document / json-c floor", "refusal/past-limit",
		   "json_c_floor/past-limit", 0.5);
	for (const char *in : {"example-lenient", "largest-lenient"}) {
		const std::string s = std::string("/") + in;
		ratio_line(ns, "lenient file, raw view / json-c floor", "get_whole" + s,
			   "json_c_floor" + s, 1.15);
		ratio_line(ns, "lenient file, raw view / json-c way", "get_whole" + s,
			   "json_c_way" + s, 1.0);
	}
	for (const char *in : {"example", "largest"}) {
		const std::string s = std::string("/") + in;
		ratio_line(ns, "cache hit / memcpy", "cache_hit" + s,
			   "memcpy_board", 1.0);
		ratio_line(ns, "vostrel_get_hwinfo, last / memcpy", "get_hwinfo" + s,
			   "memcpy_board", 0.05);
		ratio_line(ns, "vostrel_get_hwinfo, 2nd / memcpy", "get_hwinfo_2nd" + s,
			   "memcpy_board", 0.05);
		ratio_line(ns, "vostrel_get_hwinfo, 19th / memcpy", "get_hwinfo_19th" + s,
			   "memcpy_board", 0.05);
		ratio_line(ns, "vostrel_get_default_modem / memcpy",
			   "default_modem" + s, "memcpy_board", 0.05);
		ratio_line(ns, "vostrel_get_modem_by_id / memcpy",
			   "modem_by_id" + s, "memcpy_board", 0.05);
	}
	const auto serial = ns.find("parse_serial/largest");
	if (serial != ns.end())
		std::printf("  %-44s %-8s %7.0f ns\n",
			    "vostrel_parse_serial, 3 full elements", "largest",
			    serial->second);
	std::printf("  (memcpy of sizeof(vostrel_board) = %zu bytes)\n",
		    sizeof(vostrel_board));
}

// --- Which boards the reader takes itself ------------------------------------

bool read_text(const std::string &path, std::string &text)
{
	FILE *f = std::fopen(path.c_str(), "rb");
	if (!f)
		return false;
	char chunk[65536];
	std::size_t n;
	text.clear();
	while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
		text.append(chunk, n);
	std::fclose(f);
	return true;
}

// "reader" when the library's reader takes the file itself, "json-c" when
// it leaves it to json-c (and then whether json-c reads it).
const char *way_of(const std::string &path)
{
	std::string text;
	if (!read_text(path, text))
		return "cannot be opened";
	const std::size_t len = text.size();
	text.append(vostrel::text_slack, '\0');
	blob_buf b{};
	blob_buf_init(&b, BLOBMSG_TYPE_TABLE);
	const vostrel::read_result r = vostrel::read_json_text(&b, text.data(), len);
	const char *way = "reader";
	if (r == vostrel::read_result::no_memory)
		way = "out of memory";
	else if (r == vostrel::read_result::too_large)
		way = "reader (too large)";
	else if (r == vostrel::read_result::json_c)
		way = vostrel::add_json_text(&b, text.data(), len) ? "json-c"
								  : "json-c (unreadable)";
	blob_buf_free(&b);
	return way;
}

std::vector<std::string> json_files(const std::string &dir)
{
	std::vector<std::string> files;
	if (DIR *d = opendir(dir.c_str())) {
		while (const dirent *e = readdir(d)) {
			const std::string name = e->d_name;
			if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
				files.push_back(dir + "/" + name);
		}
		closedir(d);
	}
	std::sort(files.begin(), files.end());
	return files;
}

// The project's boards, and those in the folders of VOSTREL_BOARDS
// (separated by ':'), which scripts/bench.sh points at the shared boards.
void print_fast_path_share()
{
	std::vector<std::string> files = {example.path, largest.path, example_lenient.path};
	for (const char *dir : {"", "/boards"})
		for (const auto &f : json_files(std::string(VOSTREL_TEST_DATA_DIR) + dir))
			files.push_back(f);
	files.push_back(VOSTREL_PACKAGING_BOARD);
	const char *dirs = std::getenv("VOSTREL_BOARDS");
	for (std::string rest = dirs ? dirs : ""; !rest.empty();) {
		const std::size_t colon = rest.find(':');
		for (const auto &f : json_files(rest.substr(0, colon)))
			files.push_back(f);
		rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
	}
	std::size_t readable = 0, by_reader = 0;
	std::printf("\nThe reader's share (whole files; json-c takes what it leaves)\n");
	for (const auto &f : files) {
		const char *way = way_of(f);
		const bool reader = std::strcmp(way, "reader") == 0;
		by_reader += reader;
		readable += reader || std::strcmp(way, "json-c") == 0;
		std::printf("  %-20s %s\n", way, f.c_str());
	}
	std::printf("  %zu of %zu readable files by the reader\n", by_reader, readable);
}

// --- Allocations of one cold build ----------------------------------------

struct stored_copies {
	std::size_t strings = 0;
	std::size_t service_modes = 0;
	std::size_t hwinfo_raw = 0;
};

void count_string(stored_copies &c, const char *s)
{
	c.strings += is_string_defined(s) ? 1 : 0;
}

// What the cached record owns: its heap strings and blob copies.
stored_copies count_stored(const vostrel_board &b)
{
	stored_copies c;
	for (const char *s : {b.model_id, b.model_name, b.model_platform,
			      b.bridge_name, b.bridge_macaddr, b.release_version})
		count_string(c, s);
	for (int32_t i = 0; i < b.network_count; i++) {
		const vostrel_network &n = b.networks[i];
		for (const char *s : {n.name, n.device, n.ifname, n.macaddr,
				      n.proto, n.protocol, n.default_ip})
			count_string(c, s);
		for (uint32_t p = 0; p < n.port_count; p++) {
			const vostrel_net_port &port = n.ports[p];
			for (const char *s : {port.name, port.type, port.num,
					      port.position, port.block})
				count_string(c, s);
		}
	}
	for (int32_t i = 0; i < b.switch_count; i++) {
		const vostrel_switch &sw = b.switches[i];
		count_string(c, sw.name);
		for (int32_t p = 0; p < sw.port_count; p++) {
			count_string(c, sw.ports[p].device);
			count_string(c, sw.ports[p].role);
		}
		for (int32_t r = 0; r < sw.role_count; r++)
			for (const char *s : {sw.roles[r].role, sw.roles[r].ports,
					      sw.roles[r].device})
				count_string(c, s);
	}
	for (int32_t i = 0; i < b.modem_count; i++) {
		const vostrel_modem &m = b.modems[i];
		for (const char *s : {m.id, m.vendor, m.product, m.type, m.desc})
			count_string(c, s);
		c.service_modes += m.service_modes ? 1 : 0;
	}
	c.hwinfo_raw = b.hwinfo_raw ? 1 : 0;
	return c;
}

// Storage steps of a buffer that starts at 256 bytes and doubles until it
// holds size bytes.
std::size_t doubling_steps(std::size_t size)
{
	std::size_t steps = 1;
	for (std::size_t have = 256; have < size; have *= 2)
		steps++;
	return steps;
}

void print_allocations(const board_input &in)
{
	point_at(in);
	blob_attr *doc = nullptr;
	const int status = vostrel_get(nullptr, &doc);
	const std::size_t doc_size = doc ? blob_pad_len(doc) : 0;
	std::free(doc);
	if (status != 0) {
		std::printf("  %s: the board description cannot be read\n", in.name);
		return;
	}

	vostrel_free();
	bench::start_counting();
	const int built = vostrel_get_struct(&out_board);
	const bench::alloc_counts a = bench::stop_counting();
	const stored_copies c = count_stored(g_board_cache);
	vostrel_free();
	if (built != 0)
		return;

	if (VOSTREL_BENCH_SYSTEM_UBOX) {
		// blob_buf_init and blob_memdup allocate inside OpenWrt's libubox,
		// out of reach of --wrap.
		std::printf("  %s: %zu allocations counted, %zu stored strings (strdup calls "
			    "%zu); those inside OpenWrt's libubox are not counted\n",
			    in.name, a.calls(), c.strings, a.strdup_calls);
		return;
	}
	const std::size_t copies = c.strings + c.service_modes + c.hwinfo_raw;
	const std::size_t buffers = a.calls() - copies;
	// The source buffer grows to the document's size, the result buffer
	// takes its first storage, and the document is handed out as one copy.
	const std::size_t buffer_bound = doubling_steps(doc_size) + 2;
	const bool met = a.strdup_calls == c.strings && a.calls() >= copies &&
			 buffers <= buffer_bound;
	missed += !met;
	std::printf("  %s: %zu allocations, %zu bytes requested (document blob "
		    "%zu bytes)\n",
		    in.name, a.calls(), a.bytes, doc_size);
	std::printf("    stored strings %zu (strdup calls %zu), service_modes "
		    "copies %zu, hwinfo_raw %zu\n",
		    c.strings, a.strdup_calls, c.service_modes, c.hwinfo_raw);
	std::printf("    blob buffers of the load %zu (malloc %zu, realloc %zu, "
		    "calloc %zu, less the copies above); geometric bound %zu  %s\n",
		    buffers, a.malloc_calls, a.realloc_calls, a.calloc_calls,
		    buffer_bound, met ? "met" : "MISSED");
	// Realistic boards: the largest one (the example's blob is small
	// beside the fixed buffers of a load).
	const double heap_ratio = static_cast<double>(a.peak_held) / static_cast<double>(doc_size);
	const bool heap_met = &in != &largest || heap_ratio <= 2.5;
	missed += !heap_met;
	std::printf("    peak heap %lld bytes, %.2f x the blob%s%s\n", a.peak_held, heap_ratio,
		    &in == &largest ? "   goal <= 2.5 " : "", &in == &largest ? (heap_met ? "met" : "MISSED") : "");
}

// --- Inputs ---------------------------------------------------------------

int log_lines = 0;
void count_log(int, const char *)
{
	log_lines++;
}

bool write_file(const std::string &path, const std::string &json)
{
	FILE *f = std::fopen(path.c_str(), "w");
	if (!f)
		return false;
	const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
	return std::fclose(f) == 0 && ok;
}

// The same document with a trailing comma after its last member: json-c
// takes it, the reader leaves it when it meets it at the very end.
std::string lenient(const std::string &json)
{
	const std::size_t close = json.rfind('}');
	const std::size_t last = json.find_last_not_of(" \t\r\n", close - 1);
	return json.substr(0, last + 1) + "," + json.substr(last + 1);
}

bool write_inputs(const std::string &dir)
{
	largest.path = dir + "/largest.json";
	largest_lenient.path = dir + "/largest-lenient.json";
	example_lenient.path = dir + "/example-lenient.json";
	wide_3700.path = dir + "/wide-3700.json";
	wide_220000.path = dir + "/wide-220000.json";
	shared_prefix.path = dir + "/prefix-15mb.json";
	past_limit.path = dir + "/past-limit.json";
	const std::string json = bench::largest_board_json();
	std::string ex;
	return write_file(largest.path, json) &&
	       write_file(largest_lenient.path, lenient(json)) && read_text(example.path, ex) &&
	       write_file(example_lenient.path, lenient(ex)) &&
	       write_file(wide_3700.path, bench::wide_hwinfo_json(ex, 3700)) &&
	       write_file(wide_220000.path, bench::wide_hwinfo_json(ex, 220000)) &&
	       write_file(shared_prefix.path, bench::shared_prefix_json(ex, 14910, 1000)) &&
	       write_file(past_limit.path, bench::past_limit_json(ex, vostrel::blob_max_len));
}

// --- Peak memory and the cost per byte -----------------------------------

long status_kb(const char *field)
{
	FILE *f = std::fopen("/proc/self/status", "r");
	if (!f)
		return -1;
	char line[256];
	long kb = -1;
	const std::size_t n = std::strlen(field);
	while (std::fgets(line, sizeof(line), f))
		if (std::strncmp(line, field, n) == 0)
			kb = std::strtol(line + n, nullptr, 10);
	std::fclose(f);
	return kb;
}

// The resident memory one call of fn adds at its peak, in KB, measured in a
// child process: the kernel's high-water mark of the child, reset first,
// less what the child held before. A first call brings in the pages of the
// code (a child faults them in again), then the heap's free pages are
// given back so that the measured call cannot reuse them unseen. -1 when
// unknown.
template <typename Fn> long peak_kb(Fn fn)
{
	int fds[2];
	if (pipe(fds) != 0)
		return -1;
	const pid_t pid = fork();
	if (pid == 0) {
		close(fds[0]);
		fn();
		malloc_trim(0);
		long d = -1;
		if (FILE *c = std::fopen("/proc/self/clear_refs", "w")) {
			const bool reset = std::fputs("5", c) >= 0;
			if (std::fclose(c) == 0 && reset) {
				const long before = status_kb("VmRSS:");
				fn();
				const long peak = status_kb("VmHWM:");
				if (before >= 0 && peak >= before)
					d = peak - before;
			}
		}
		const ssize_t w = write(fds[1], &d, sizeof(d));
		_exit(w == sizeof(d) ? 0 : 1);
	}
	close(fds[1]);
	long d = -1;
	if (pid < 0 || read(fds[0], &d, sizeof(d)) != sizeof(d))
		d = -1;
	close(fds[0]);
	if (pid > 0)
		waitpid(pid, nullptr, 0);
	return d;
}

long file_size(const std::string &path)
{
	std::string text;
	return read_text(path, text) ? static_cast<long>(text.size()) : -1;
}

long blob_size(const std::string &path)
{
	vostrel::paths = {path.c_str(), nullptr};
	blob_attr *doc = nullptr;
	const int status = vostrel_get(nullptr, &doc);
	const long size = status == 0 && doc ? static_cast<long>(blob_pad_len(doc)) : -1;
	std::free(doc);
	return size;
}

long cold_build_peak(const board_input &in)
{
	return peak_kb([&] {
		point_at(in);
		benchmark::DoNotOptimize(vostrel_get_struct(&out_board));
		vostrel_free();
	});
}

long raw_view_peak(const board_input &in)
{
	return peak_kb([&] {
		point_at(in);
		blob_attr *out = nullptr;
		benchmark::DoNotOptimize(vostrel_get(nullptr, &out));
		std::free(out);
	});
}

long json_c_peak(const board_input &in)
{
	return peak_kb([&] { json_object_put(json_object_from_file(in.path.c_str())); });
}

void peak_line(const char *what, const board_input &in, long kb, long base, const char *of,
	       double goal)
{
	if (kb < 0 || base <= 0) {
		std::printf("  %-34s %-12s (not measured)\n", what, in.name);
		return;
	}
	const double ratio = kb * 1024.0 / static_cast<double>(base);
	std::printf("  %-34s %-12s %8ld KB  %6.2f x the %s", what, in.name, kb, ratio, of);
	if (goal > 0) {
		const bool met = ratio <= goal;
		missed += !met;
		std::printf("   goal <= %.1f %s", goal, met ? "met" : "MISSED");
	}
	std::printf("\n");
}

void print_peaks()
{
	std::printf("\nPeak memory of one call (resident memory it adds, in a child process)\n");
	// Whole pages, and what the heap keeps of its free chunks: the goal of
	// a cold build is held on the heap's own count above.
	for (const board_input *in : {&example, &largest})
		peak_line("cold build", *in, cold_build_peak(*in), blob_size(in->path), "blob", 0);
	const long text = file_size(past_limit.path);
	peak_line("refused document, vostrel_get", past_limit, raw_view_peak(past_limit), text,
		  "file", 3.0);
	peak_line("refused document, json-c's parse", past_limit, json_c_peak(past_limit), text,
		  "file", 0);
}

double now_ns()
{
	timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return t.tv_sec * 1e9 + t.tv_nsec;
}

// The fastest of a few rounds of fn, each of at least 20 ms, per call.
template <typename Fn> double best_ns(Fn fn)
{
	double best = 0;
	for (int round = 0; round < 5; round++) {
		const double start = now_ns();
		long calls = 0;
		double spent;
		do {
			fn();
			calls++;
			spent = now_ns() - start;
		} while (spent < 2e7);
		const double each = spent / calls;
		if (round == 0 || each < best)
			best = each;
	}
	return best;
}

// Realistic boards from 1 KB to 16 MB: time per byte of text of the raw
// view and the cold build (wall time of the fastest round), beside json-c's
// parse, and the peak memory of the cold build. Networks past the record's
// capacity are logged on every build; the log goes nowhere here.
void print_scaling(const std::string &dir)
{
	std::printf("\nCost per byte of realistic boards (fastest of 5 rounds of at least 20 ms)\n");
	std::printf("  %10s %10s %12s %12s %12s %12s %12s\n", "text", "blob", "json-c ns/B",
		    "raw ns/B", "cold ns/B", "cold / json-c", "cold peak KB");
	const vostrel::log_fn sink = vostrel::log_sink;
	vostrel::log_sink = [](int, const char *) {};
	for (std::size_t size : {std::size_t{1} << 10, std::size_t{16} << 10,
				 std::size_t{256} << 10, std::size_t{1} << 20,
				 std::size_t{4} << 20, std::size_t{16} << 20}) {
		board_input in{"scaled", dir + "/scaled.json"};
		if (!write_file(in.path, bench::realistic_json(size)))
			continue;
		const long text = file_size(in.path);
		const long blob = blob_size(in.path);
		const double json_c = best_ns([&] {
			json_object_put(json_object_from_file(in.path.c_str()));
		});
		point_at(in);
		const double raw = best_ns([&] {
			blob_attr *out = nullptr;
			benchmark::DoNotOptimize(vostrel_get(nullptr, &out));
			std::free(out);
		});
		const double cold = best_ns([&] {
			vostrel_free();
			benchmark::DoNotOptimize(vostrel_get_struct(&out_board));
		});
		vostrel_free();
		const long peak = cold_build_peak(in);
		std::printf("  %10ld %10ld %12.2f %12.2f %12.2f %12.3f %12ld\n", text, blob,
			    json_c / text, raw / text, cold / text, cold / json_c, peak);
		std::remove(in.path.c_str());
	}
	vostrel::log_sink = sink;
}

// Both boards build without a log line, and the largest fills every list.
bool check_inputs()
{
	bool ok = true;
	const vostrel::log_fn sink = vostrel::log_sink;
	vostrel::log_sink = count_log;
	for (const board_input *in : {&example, &largest}) {
		point_at(*in);
		log_lines = 0;
		if (vostrel_get_struct(&out_board) != 0) {
			std::fprintf(stderr, "bench: %s (%s) cannot be read\n",
				     in->name, in->path.c_str());
			ok = false;
			continue;
		}
		if (log_lines)
			std::fprintf(stderr, "bench: %s logs %d lines per build\n",
				     in->name, log_lines);
	}
	point_at(largest);
	if (vostrel_get_struct(&out_board) == 0) {
		const vostrel_board &b = g_board_cache;
		bool full = b.network_count == VOSTREL_MAX_NETWORKS &&
			    b.switch_count == VOSTREL_MAX_SWITCHES &&
			    b.modem_count == VOSTREL_MAX_MODEMS &&
			    b.serial_count == VOSTREL_MAX_SERIAL;
		for (int32_t i = 0; full && i < b.network_count; i++)
			full = b.networks[i].port_count == VOSTREL_MAX_NET_PORTS;
		for (int32_t i = 0; full && i < b.switch_count; i++)
			full = b.switches[i].port_count == VOSTREL_MAX_SWITCH_PORTS &&
			       b.switches[i].role_count == VOSTREL_MAX_SWITCH_ROLES;
		if (!full) {
			std::fprintf(stderr, "bench: the largest board does not fill "
					     "every list\n");
			ok = false;
		}
	}
	vostrel_free();
	vostrel::log_sink = sink;
	return ok;
}

bool has_flag(int argc, char **argv, const char *flag)
{
	for (int i = 1; i < argc; i++)
		if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
			return true;
	return false;
}

} // namespace

int main(int argc, char **argv)
{
	char dir[] = "/tmp/vostrel-bench-XXXXXX";
	if (!mkdtemp(dir) || !write_inputs(dir)) {
		std::fprintf(stderr, "bench: cannot write the inputs\n");
		return 1;
	}
	const bool inputs_ok = check_inputs();

	// Many short repetitions, interleaved at random, keep the ratios steady
	// on a busy machine.
	std::vector<char *> args(argv, argv + argc);
	char reps[] = "--benchmark_repetitions=10";
	char interleave[] = "--benchmark_enable_random_interleaving=true";
	char min_time[] = "--benchmark_min_time=0.1";
	if (!has_flag(argc, argv, "--benchmark_repetitions"))
		args.push_back(reps);
	if (!has_flag(argc, argv, "--benchmark_enable_random_interleaving"))
		args.push_back(interleave);
	if (!has_flag(argc, argv, "--benchmark_min_time"))
		args.push_back(min_time);
	int n = static_cast<int>(args.size());
	args.push_back(nullptr);
	benchmark::Initialize(&n, args.data());
	if (benchmark::ReportUnrecognizedArguments(n, args.data()))
		return 1;

	register_all();
	table_reporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();

	print_ratios(reporter.ns);
	std::printf("\nHeap allocations of one cold build (the library's own, "
		    "counted through --wrap;\njson-c's parse is the floor's and "
		    "not counted)\n");
	print_allocations(example);
	print_allocations(largest);

	print_fast_path_share();
	print_peaks();
	print_scaling(dir);

	for (const board_input *in : {&largest, &largest_lenient, &example_lenient, &wide_3700,
				      &wide_220000, &shared_prefix, &past_limit})
		std::remove(in->path.c_str());
	rmdir(dir);
	if (missed)
		std::printf("\n%d goal(s) missed\n", missed);
	return inputs_ok ? 0 : 1;
}
