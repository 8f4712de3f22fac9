// SPDX-License-Identifier: ISC
// The linter on one board of 160 000 entries that each get a note (numbers
// with a leading zero), written on one line as a minified file is and one
// entry a line: the two should take about as long, since positions are
// counted as the text is read.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench.h"
#include "cli.h"
#include "report/report.h"

namespace {

std::string write_board(bool one_line)
{
	std::string text = R"({"model":{"id":"m","name":"M"},"network":{},"hwinfo":{},"a":[)";
	for (int i = 0; i < 160000; i++) {
		if (i)
			text += one_line ? "," : ",\n";
		text += "01";
	}
	text += "]}\n";
	char path[] = "/tmp/vostrel-check-bench-XXXXXX";
	const int fd = mkstemp(path);
	if (fd < 0)
		return "";
	const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return ok ? path : "";
}

void check_notes(benchmark::State &state, bool one_line)
{
	const std::string path = write_board(one_line);
	FILE *sink = std::fopen("/dev/null", "w");
	if (path.empty() || !sink) {
		state.SkipWithError("cannot write the board");
		if (sink)
			std::fclose(sink);
		return;
	}
	const char *files[] = {path.c_str()};
	for (auto _ : state)
		benchmark::DoNotOptimize(tool::check_json(sink, files, 1, tool::check_options{}));
	std::fclose(sink);
	unlink(path.c_str());
}

} // namespace

void bench::register_check()
{
	benchmark::RegisterBenchmark("check_notes/one_line", check_notes, true)
		->Unit(benchmark::kMillisecond)
		->ComputeStatistics("min", [](const std::vector<double> &v) {
			return *std::min_element(v.begin(), v.end());
		});
	benchmark::RegisterBenchmark("check_notes/one_a_line", check_notes, false)
		->Unit(benchmark::kMillisecond)
		->ComputeStatistics("min", [](const std::vector<double> &v) {
			return *std::min_element(v.begin(), v.end());
		});
}
