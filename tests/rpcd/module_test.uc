// SPDX-License-Identifier: ISC
// The ucode module on one set of board files, against what the vostrel
// command answers on them (the file named by the first argument, written by
// bus_test.sh):
//
//   { "board": ..., "raw": ..., "sections": { NAME: VALUE }, "features": { NAME: BOOL },
//     "modems": { "default" | "id=ID" | "num=N": MODEM },
//     "check": { status, total, findings }, "check_openwrt": { status, total, findings } }
//
// where null stands for "no answer": the module must give null then, and a
// reason in error(). Prints one line per check and exits 1 when one failed.
'use strict';

import * as vostrel from 'vostrel';
import { readfile } from 'fs';

const expected = json(readfile(ARGV[0]));
const label = ARGV[1];
let failures = 0;

function same(a, b) {
	if (type(a) != type(b))
		return false;
	if (type(a) == 'array')
		return length(a) == length(b) && length(filter(a, (v, i) => !same(v, b[i]))) == 0;
	if (type(a) == 'object') {
		if (length(keys(a)) != length(keys(b)))
			return false;
		for (let k in a)
			if (!exists(b, k) || !same(a[k], b[k]))
				return false;
		return true;
	}
	return a === b;
}

// check(WHAT, GOT, WANT): GOT must be WANT; a null WANT also wants a reason.
function check(what, got, want) {
	const why = vostrel.error();
	if (want == null && got == null && type(why) == 'string' && length(why) > 0) {
		print(`ok   ${label}: ${what}: null, ${why}\n`);
		return;
	}
	if (want != null && same(got, want) && why == null) {
		print(`ok   ${label}: ${what}\n`);
		return;
	}
	failures++;
	print(`FAIL ${label}: ${what}: ${sprintf('%.400J', got)} (error ${sprintf('%J', why)}), want ${sprintf('%.400J', want)}\n`);
}

check('board()', vostrel.board(), expected.board);
check('raw()', vostrel.raw(), expected.raw);
for (let name, value in expected.sections)
	check(`raw(${sprintf('%J', name)})`, vostrel.raw(name), value);
for (let name, value in expected.features)
	check(`feature(${sprintf('%J', name)})`, vostrel.feature(name), value);
for (let lookup, value in expected.modems) {
	if (lookup == 'default')
		check('modem()', vostrel.modem(), value);
	else if (substr(lookup, 0, 3) == 'id=')
		check(`modem({id: "${substr(lookup, 3)}"})`, vostrel.modem({ id: substr(lookup, 3) }), value);
	else
		check(`modem({num: ${substr(lookup, 4)}})`, vostrel.modem({ num: +substr(lookup, 4) }), value);
}
check('check()', vostrel.check(), expected.check);
check('check({profile: "library"})', vostrel.check({ profile: 'library' }), expected.check);
check('check({profile: "openwrt"})', vostrel.check({ profile: 'openwrt' }), expected.check_openwrt);

// Bad arguments: null and the reason, and the script goes on.
const bad = [
	[ 'feature()', () => vostrel.feature(), 'feature: the name must be a string, not null' ],
	[ 'feature(null)', () => vostrel.feature(null), 'feature: the name must be a string, not null' ],
	[ 'feature(1)', () => vostrel.feature(1), 'feature: the name must be a string, not integer' ],
	[ 'feature(["usb"])', () => vostrel.feature([ 'usb' ]), 'feature: the name must be a string, not array' ],
	[ 'feature("usb\\u0000x")', () => vostrel.feature('usb\u0000x'), 'feature: the name must not hold a NUL character' ],
	[ 'raw(1)', () => vostrel.raw(1), 'raw: the section must be a string, not integer' ],
	[ 'raw({})', () => vostrel.raw({}), 'raw: the section must be a string, not object' ],
	[ 'raw("model\\u0000")', () => vostrel.raw('model\u0000'), 'raw: the section must not hold a NUL character' ],
	[ 'modem("1-1")', () => vostrel.modem('1-1'), 'modem: the argument must be an object, {id: ID} or {num: N}, not string' ],
	[ 'modem({id: 1})', () => vostrel.modem({ id: 1 }), 'modem: "id" must be a string without NUL' ],
	[ 'modem({num: "1"})', () => vostrel.modem({ num: '1' }), 'modem: "num" must be a whole number of 32 bits' ],
	[ 'modem({num: 1.5})', () => vostrel.modem({ num: 1.5 }), 'modem: "num" must be a whole number of 32 bits' ],
	[ 'modem({num: 4294967297})', () => vostrel.modem({ num: 4294967297 }), 'modem: "num" must be a whole number of 32 bits' ],
	[ 'modem({id: "1-1", num: 1})', () => vostrel.modem({ id: '1-1', num: 1 }), 'modem: give "id" or "num", one of them' ],
	[ 'modem({ID: "1-1"})', () => vostrel.modem({ ID: '1-1' }), 'modem: unknown key "ID"' ],
	[ 'check("openwrt")', () => vostrel.check('openwrt'), 'check: the argument must be an object, {profile: NAME}, not string' ],
	[ 'check({profile: "stock"})', () => vostrel.check({ profile: 'stock' }), 'check: "profile" must be "library" or "openwrt"' ],
	[ 'check({profile: 1})', () => vostrel.check({ profile: 1 }), 'check: "profile" must be "library" or "openwrt"' ],
	[ 'check({strict: true})', () => vostrel.check({ strict: true }), 'check: unknown key "strict"' ],
	[ 'file(1)', () => vostrel.file(1), 'file: the path must be a string, not integer' ],
	[ 'file("")', () => vostrel.file(''), 'file: the path must be a text without NUL, not empty' ],
	[ 'message_size(deep)', () => { let v = 1; for (let i = 0; i < 100; i++) v = [ v ]; return vostrel.message_size(v); },
	  'message_size: the value nests deeper than 64 levels' ],
];
for (let b in bad) {
	const got = b[1](), why = vostrel.error();
	if (got == null && why == b[2])
		print(`ok   ${label}: ${b[0]}: null, ${why}\n`);
	else {
		failures++;
		print(`FAIL ${label}: ${b[0]}: ${sprintf('%J', got)} (error ${sprintf('%J', why)}), want null and ${sprintf('%J', b[2])}\n`);
	}
}

// error() answers once, then null, as the fs module's does.
vostrel.feature(1);
const first = vostrel.error(), second = vostrel.error();
if (type(first) == 'string' && second == null)
	print(`ok   ${label}: error() is cleared once read\n`);
else {
	failures++;
	print(`FAIL ${label}: error() gave ${sprintf('%J', first)} then ${sprintf('%J', second)}\n`);
}

exit(failures ? 1 : 0);
