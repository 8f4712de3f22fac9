// SPDX-License-Identifier: ISC
// file(PATH) in the ucode module: this VM reads PATH alone, as
// `vostrel --file PATH` does; file() goes back to the board files, which
// bus_test.sh leaves absent. ARGV: a sample board, a path with no file.
'use strict';

import * as vostrel from 'vostrel';

const sample = ARGV[0], missing = ARGV[1];
let failures = 0;
function expect(what, ok) {
	if (!ok) {
		failures++;
		print(`FAIL file(PATH): ${what} (error ${vostrel.error()})\n`);
	}
}

expect('file(sample) answers true', vostrel.file(sample) === true);
expect('board() is the sample', vostrel.board()?.model?.name == 'Northwind NW-LTE4');
expect('raw() is the sample', vostrel.raw('model')?.name == 'Northwind NW-LTE4');
expect('feature() of the sample', vostrel.feature('usb') === true);
expect('modem() of the sample', vostrel.modem()?.id == '1-1');
const verdict = vostrel.check();
expect('check() lints the sample alone',
	verdict?.status == 0 && length(filter(verdict.findings, (f) => f.file != sample)) == 0);

expect('file(missing) answers true', vostrel.file(missing) === true);
expect('no board without the file', vostrel.board() == null);
const why = vostrel.error();
expect(`the reason names the file alone: ${why}`,
	index(why, missing) >= 0 && index(why, '/etc/board.json') < 0 && index(why, '/tmp/board.json') < 0);

expect('file() answers true', vostrel.file() === true);
expect('file() goes back to the board files (none here)', vostrel.board() == null &&
	index(vostrel.error(), '/etc/board.json') >= 0);

for (let bad in [ 1, '', 'a\u0000b', { path: sample } ])
	expect(`file(${sprintf('%J', bad)}) is refused`, vostrel.file(bad) == null && vostrel.error() != null);
expect('a refused file() leaves the choice', vostrel.board() == null);

print(failures ? `${failures} failures\n` : 'file(PATH): the sample alone, then the board files again; bad paths refused\n');
exit(failures ? 1 : 0);
