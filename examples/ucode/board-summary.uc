#!/usr/bin/ucode
// SPDX-License-Identifier: ISC
// The board in a few lines, from the ucode module vostrel: the model, the
// logical networks, whether there is USB, and the default modem.
//
//   ucode examples/ucode/board-summary.uc              the router's board
//   ucode examples/ucode/board-summary.uc board.json   a sample board file
'use strict';

import * as vostrel from 'vostrel';

// A file given on the command line is read alone, as `vostrel --file` reads
// it: a script can be tried on a sample board without installing it.
if (ARGV[0] != null && !vostrel.file(ARGV[0])) {
	warn(`board-summary: ${vostrel.error()}\n`);
	exit(2);
}

const board = vostrel.board();
if (board == null) {
	warn(`board-summary: ${vostrel.error()}\n`);
	exit(1);
}

print(`${board.model.name} (${board.model.id})\n`);
for (let net in board.networks)
	print(`  network ${net.name}: ${net.device || net.ifname || '-'}\n`);
print(`  USB: ${vostrel.feature('usb') ? 'yes' : 'no'}\n`);

const modem = vostrel.modem();
if (modem != null)
	print(`  default modem: ${modem.desc} (${modem.role}, id ${modem.id})\n`);
else
	print(`  default modem: none (${vostrel.error()})\n`);
