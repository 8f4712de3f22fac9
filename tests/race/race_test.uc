// SPDX-License-Identifier: ISC
// Calls the board's answers again and again while tests/race/board_writer.c
// rewrites the board file, and counts torn replies: a reply is one whole
// version of the board (every tagged value of it from version A, or every
// one from B, as many as a quiet file gives) or no answer at all (null with
// a reason); anything else is torn.
//
//   ucode race_test.uc module CALLS MAY_FAIL         the ucode module vostrel
//   ucode race_test.uc ubus CALLS MAY_FAIL SOCKET    the object vostrel on ubus
//
// MAY_FAIL is 0 when no call may go unanswered (a file replaced by rename),
// 1 when an answer may be refused (a file rewritten in place). The board
// file must hold version A, quietly, when the script starts: it learns from
// it how many tagged values each answer holds, then prints "go" and waits
// for one line on standard input before the calls.
'use strict';

const mode = ARGV[0], calls = +ARGV[1], may_fail = ARGV[2] == '1';

let call, why;
if (mode == 'ubus') {
	const conn = require('ubus').connect(ARGV[3]);
	if (!conn) {
		print(`FAIL: cannot connect to ${ARGV[3]}\n`);
		exit(1);
	}
	call = (method, args) => conn.call('vostrel', method, args ?? {});
	why = () => conn.error();
} else {
	const vostrel = require('vostrel');
	call = (method, args) => {
		if (method == 'board')
			return vostrel.board();
		if (method == 'raw')
			return vostrel.raw(args?.section);
		return vostrel.modem();
	};
	why = () => vostrel.error();
}

// The version letters of the tagged values in v: texts that end in the tag
// after a separator ("Race board A", "race,A", "br-A", "1-A"), the bare tag,
// the ports lanA1 and lanA2, ethA, the MAC address ending in 0A, and the
// flags usb (true in A) and wifi (true in B). Read off v's JSON text, in one
// pass of the interpreter's regular expressions.
function tags(v) {
	const text = sprintf('%J', v), into = [];
	for (let m in match(text, /"(race,|Race board |br-|1-|eth|00:11:22:33:44:0|lan)?([AB])[12]?"/g) ?? [])
		push(into, m[2]);
	for (let m in match(text, /"(usb|wifi)": *(true|false)/g) ?? [])
		push(into, (m[1] == 'usb') == (m[2] == 'true') ? 'A' : 'B');
	return into;
}

const methods = [ ['board'], ['raw'], ['modem'], ['raw', { section: 'network' }] ];
const label = (m) => m[0] + (m[1] ? `(${m[1].section})` : '');

// From the quiet file: how many tagged values each answer has.
const expected = {};
for (let m in methods) {
	const got = call(m[0], m[1]);
	const t = got == null ? [] : tags(got);
	if (length(t) < 2 || length(filter(t, (x) => x != 'A'))) {
		print(`FAIL: ${label(m)} on the quiet file: ${got == null ? why() : sprintf('%J', t)}\n`);
		exit(1);
	}
	expected[label(m)] = length(t);
}
const fs = require('fs');
print('go\n');
fs.stdout.flush();
fs.stdin.read('line');

let torn = 0, failed = 0, answered = 0, switches = 0, last = null;
const reasons = {};
for (let i = 0; i < calls; i++) {
	const m = methods[i % length(methods)];
	const got = call(m[0], m[1]);
	if (got == null) {
		failed++;
		const r = replace(`${why()}`, /[0-9]+/g, 'N');
		reasons[r] = (reasons[r] ?? 0) + 1;
		continue;
	}
	const t = tags(got);
	const n = expected[label(m)];
	if (length(t) != n || length(filter(t, (x) => x != t[0]))) {
		if (torn < 5)
			print(`TORN ${label(m)} #${i}: ${length(t)} tagged values of ${n}: ${join('', t)}\n`);
		torn++;
		continue;
	}
	answered++;
	if (last != null && last != t[0])
		switches++;
	last = t[0];
}
print(`${mode}: ${calls} calls: ${answered} whole, ${failed} without an answer, ${torn} torn; ` +
      `the version changed ${switches} times between answers\n`);
for (let r, n in reasons)
	print(`  ${n} x ${r}\n`);
exit(torn == 0 && (may_fail || failed == 0) && switches > 0 ? 0 : 1);
