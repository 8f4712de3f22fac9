// SPDX-License-Identifier: ISC
// Writes the benchmark's largest board to the file named by its argument,
// for benchmarks of the command (bench/command.sh).

#include <cstdio>

#include "bench.h"

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: vostrel_largest_board FILE\n");
		return 2;
	}
	const std::string json = bench::largest_board_json();
	FILE *f = std::fopen(argv[1], "w");
	if (!f) {
		std::perror(argv[1]);
		return 1;
	}
	const bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
	if (std::fclose(f) != 0 || !ok) {
		std::perror(argv[1]);
		return 1;
	}
	return 0;
}
