// SPDX-License-Identifier: ISC
// A stand-in for procd's "system" object, which LuCI's theme asks for the
// host name and model in every page's header. procd is not part of the test
// stack; this script runs on rpcd's ucode host instead.
'use strict';

return {
	system: {
		board: {
			call: function() {
				return {
					hostname: 'vostrel-test',
					model: 'vostrel browser test',
					board_name: 'vostrel,test',
					release: { distribution: 'OpenWrt', version: 'test', revision: 'test' }
				};
			}
		},
		info: {
			call: function() {
				return { uptime: 1, localtime: time(), load: [ 0, 0, 0 ],
					memory: { total: 1, free: 1, shared: 0, buffered: 0 } };
			}
		}
	}
};
