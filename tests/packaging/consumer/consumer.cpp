// SPDX-License-Identifier: ISC
// A C++ program built against an installed vostrel with CMake's
// find_package: the lookups and the string helpers.
#include <cstdio>
#include <cstring>

#include <vostrel.h>

// Prints the board record, then lookup results by modem id, modem number and feature name. Only a
// failed vostrel_get_struct ends the run early; later status codes just become output.
int main()
{
	vostrel_board board{};
	if (int rc = vostrel_get_struct(&board)) {
		std::fprintf(stderr, "vostrel_get_struct: %d\n", rc);
		return 1;
	}
	for (int i = 0; i < board.network_count; i++)
		std::printf("network %s: device %s, %u ports\n", board.networks[i].name,
			    board.networks[i].device,
			    static_cast<unsigned>(board.networks[i].port_count));
	std::printf("bridge: %s %s\n", board.bridge_name, board.bridge_macaddr);

	// Zeroed because num and modem_type are printed whatever rc says, even if a failed lookup
	// writes nothing.
	vostrel_modem modem{};
	int rc = vostrel_get_modem_by_id("3-1", &modem);
	std::printf("modem 3-1: %d, num %d, %s\n", rc, static_cast<int>(modem.num),
		    vostrel_modem_type_itoa(modem.modem_type));
	rc = vostrel_get_modem_by_num(1, &modem);
	std::printf("modem 1: %d, %s, vendor %s\n", rc, modem.id, modem.vendor);
	std::printf("modem 9: %d\n", vostrel_get_modem_by_num(9, &modem));
	std::printf("hwinfo mobile: %d, missing: %d\n", vostrel_get_hwinfo("mobile"),
		    vostrel_get_hwinfo("no_such_feature"));

	// Heap copy, since a literal could not be freed; passing its address lets free_string reset
	// the pointer tested below.
	char *text = strdup("owned");
	free_string(&text);
	std::printf("free_string: %s\n", text ? "kept" : "released");
	vostrel_free();
	return 0;
}
