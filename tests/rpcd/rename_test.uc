// SPDX-License-Identifier: ISC
// One process, one board file replaced by rename between two calls, as
// OpenWrt's wifi detection replaces /etc/board.json: both answers right.
// ARGV: the new file (beside /etc/board.json, so that rename replaces it).
'use strict';

import * as vostrel from 'vostrel';
import { rename } from 'fs';

const before = vostrel.feature('usb'), model_before = vostrel.board()?.model?.name;
if (!rename(ARGV[0], '/etc/board.json')) {
	print(`FAIL rename: cannot rename ${ARGV[0]}\n`);
	exit(1);
}
const after = vostrel.feature('usb'), model_after = vostrel.board()?.model?.name;
print(`feature("usb") ${before} -> ${after}; model ${model_before} -> ${model_after}\n`);
exit(before === true && after === false && model_before != model_after ? 0 : 1);
