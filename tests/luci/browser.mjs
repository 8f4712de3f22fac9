// SPDX-License-Identifier: ISC
// The Status → Board page in headless Chromium, against ubusd, rpcd and
// uhttpd of the staged web stack. Run by scripts/luci-test.sh inside its
// private namespace, where /usr and /etc hold the stack and vostrel; this
// script starts the daemons, swaps the board files between cases and
// restarts rpcd, so that every case starts from a fresh daemon and no
// session of another, logs in and checks what the page shows. Screenshots
// and logs go to VOSTREL_LUCI_OUT.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const env = process.env;
const src = env.VOSTREL_LUCI_SRC;
const out = env.VOSTREL_LUCI_OUT;
const docroot = env.VOSTREL_LUCI_DOCROOT;
const password = env.VOSTREL_LUCI_PASSWORD;
const puppeteer = createRequire(path.join(env.VOSTREL_LUCI_NODE, 'package.json'))('puppeteer-core');

// The parallel case; smaller for a run by hand.
const sessions = +(env.VOSTREL_LUCI_SESSIONS || 8);
const reloads = +(env.VOSTREL_LUCI_RELOADS || 25);

let failures = 0;
function check(ok, what) {
	console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
	if (!ok)
		failures++;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, test, tries = 200) {
	for (let i = 0; i < tries; i++) {
		if (await test())
			return;
		await sleep(50);
	}
	throw new Error(`timed out waiting for ${what}`);
}

// --- The daemons.

function daemon(name, argv) {
	const log = fs.openSync(path.join(out, `${name}.log`), 'a');
	const child = spawn(argv[0], argv.slice(1), { stdio: [ 'ignore', log, log ] });
	child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal || code)));
	child.alive = true;
	child.exited.then(() => { child.alive = false; });
	return child;
}

function ubus(...args) {
	try {
		return execFileSync('/usr/bin/ubus', args, { encoding: 'utf8', stdio: [ 'ignore', 'pipe', 'ignore' ] });
	}
	catch (e) {
		return null;
	}
}

function freePort() {
	return new Promise((resolve, reject) => {
		const server = net.createServer();
		server.on('error', reject);
		server.listen(0, '127.0.0.1', () => {
			const { port } = server.address();
			server.close(() => resolve(port));
		});
	});
}

let rpcd = null;

async function startRpcd() {
	rpcd = daemon('rpcd', [ '/usr/sbin/rpcd' ]);
	await until('rpcd to serve vostrel and session',
		() => ubus('list', 'vostrel') !== null && ubus('list', 'session') !== null);
}

async function restartRpcd() {
	if (rpcd.alive) {
		rpcd.kill('SIGTERM');
		await rpcd.exited;
	}
	await startRpcd();
}

// The board files the library reads; null for none.
function installBoard(file) {
	for (const f of [ '/etc/board.json', '/tmp/board.json' ])
		fs.rmSync(f, { force: true });
	if (file)
		fs.copyFileSync(path.join(src, file), '/etc/board.json');
}

// What the command reads from the same file: the page must show it.
function shown(file) {
	return JSON.parse(execFileSync('/usr/bin/vostrel', [ '--file', path.join(src, file), 'show', '--json' ],
		{ encoding: 'utf8' }));
}

// --- The browser.

// Errors in the console of the board page, and of LuCI's own pages on the
// way (its login form comes with status 403 and, loaded with the session of
// nobody, logs the calls its framework may not make; a login that may see
// no page lands on "not found"): those are counted apart.
const consoleErrors = [];
const otherPageErrors = [];
const denied = [];
// The vostrel calls each page made through the gateway: [ method, args ].
const calls = new Map();

function watch(page, label) {
	page.setDefaultTimeout(10000);
	calls.set(page, []);
	let onBoard = false;
	page.on('response', async (res) => {
		if (res.request().isNavigationRequest() && res.request().frame() === page.mainFrame())
			onBoard = res.url() === pageUrl() && res.status() === 200;
		// The calls the gateway refused, to tell which one an error is about.
		if (new URL(res.url()).pathname.startsWith('/ubus')) {
			try {
				const body = JSON.parse(res.request().postData() || '[]');
				for (const req of [].concat(body))
					if (req.params?.[1] === 'vostrel')
						calls.get(page)?.push([ req.params[2], req.params[3] || {} ]);
			}
			catch (e) { /* not a JSON-RPC call */ }
			const body = await res.text().catch(() => '');
			if (body.includes('-32002'))
				denied.push(`${label}: ${res.request().postData()}`);
		}
	});
	const record = (text, url) => (onBoard ? consoleErrors : otherPageErrors).push({ label, text, url });
	page.on('console', (msg) => {
		if (msg.type() === 'error')
			record(msg.text(), msg.location()?.url || '');
	});
	page.on('pageerror', (err) => record(err.message, ''));
}

let base = '';
const pageUrl = () => `${base}/cgi-bin/luci/admin/status/vostrel`;

// uhttpd's LuCI handler hangs a request made while another of LuCI's pages
// (or its translations) is being served: every request's child process
// shares the one ubus connection LuCI's dispatcher opened when uhttpd loaded
// it. So the driver, like a person, lets a page finish before it goes on.
const settled = (page) => page.waitForNetworkIdle({ idleTime: 100 });

async function login(page, user) {
	await page.goto(`${base}/cgi-bin/luci/`, { waitUntil: 'networkidle0' });
	// The form's button appears once sysauth.js has moved the form into a dialog.
	await page.waitForSelector('.modal button', { visible: true });
	await page.$eval('.modal #luci_username', (el, u) => { el.value = u; }, user);
	await page.type('.modal #luci_password', password);
	await Promise.all([
		page.waitForNavigation({ waitUntil: 'networkidle0' }),
		page.click('.modal button')
	]);
	const cookies = await page.cookies();
	return cookies.find((c) => c.name.startsWith('sysauth'))?.value || null;
}

// Opens the page and waits until the view has rendered; the time it took.
async function openBoard(page, how = 'goto') {
	const start = performance.now();
	if (how === 'reload')
		await page.reload({ waitUntil: 'domcontentloaded' });
	else
		await page.goto(pageUrl(), { waitUntil: 'domcontentloaded' });
	await page.waitForSelector('#vostrel');
	const took = performance.now() - start;
	await settled(page);
	return took;
}

// The screenshots the docs show, when VOSTREL_LUCI_DOCS names their folder:
// the name each case's screenshot takes there.
const docShots = {
	'example-board': 'example-board-1280.png', 'example-board-375px': 'example-board-375.png',
	'stock-DSA-board': 'stock-dsa-board-1280.png', 'stock-DSA-board-375px': 'stock-dsa-board-375.png',
	'rejected-board': 'broken-board-1280.png', 'rejected-board-375px': 'broken-board-375.png'
};

async function shot(page, name) {
	const file = path.join(out, `${name}.png`);
	await page.screenshot({ path: file, fullPage: true });
	console.log(`     screenshot ${file}`);
	if (env.VOSTREL_LUCI_DOCS && docShots[name]) {
		fs.mkdirSync(env.VOSTREL_LUCI_DOCS, { recursive: true });
		const doc = path.join(env.VOSTREL_LUCI_DOCS, docShots[name]);
		fs.copyFileSync(file, doc);
		// Smaller for the repository: a palette of at most 256 colours.
		try {
			execFileSync('pngquant', [ '--force', '--skip-if-larger', '--speed', '1', '--output', doc, doc ],
				{ stdio: 'ignore' });
		}
		catch (e) {
			if (e.code === 'ENOENT')
				console.log('     (no pngquant: the screenshots for the docs are kept as Chromium made them)');
		}
	}
}

// A ubus call through uhttpd's gateway with a session id.
async function gatewayCall(session, object, method, args = {}) {
	const res = await fetch(`${base}/ubus`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json' },
		body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'call', params: [ session, object, method, args ] })
	});
	return res.json();
}

// Everything the page shows, read back from the DOM.
function readPage(page) {
	return page.evaluate(() => {
		const q = (sel) => document.querySelector(sel);
		const texts = (sel) => Array.from(document.querySelectorAll(sel), (el) => el.textContent.trim());
		const rows = (id) => Array.from(document.querySelectorAll(`#${id} table tr.tr:not(.table-titles)`),
			(tr) => Array.from(tr.children, (td) => td.textContent.trim()));
		return {
			state: q('.vostrel-state')?.textContent.trim() || null,
			stateKind: q('.vostrel-state')?.className || null,
			model: q('#vostrel-model')?.textContent || null,
			networks: q('#vostrel-networks') ? rows('vostrel-networks') : null,
			switchesNone: !!q('#vostrel-switches .vostrel-none'),
			switchTables: document.querySelectorAll('#vostrel-switches table').length,
			// Each role with the ports its VLAN carries, from the badges of
			// the port rows.
			portMap: Object.entries(Array.from(document.querySelectorAll('.vostrel-ports tr[data-port]'))
				.reduce((roles, tr) => {
					for (const b of tr.querySelectorAll('[data-vlan]'))
						(roles[b.dataset.vlan] ||= []).push([ +tr.dataset.port, b.dataset.mode ]);
					return roles;
				}, {})).map(([ role, cells ]) => ({ role, cells })),
			portOrder: Array.from(document.querySelectorAll('.vostrel-ports'),
				(t) => Array.from(t.querySelectorAll('tr[data-port]'), (tr) => tr.dataset.port)),
			problems: q('.vostrel-problems') ? {
				text: q('.vostrel-problems').textContent.trim(),
				errors: +q('.vostrel-problems').dataset.errors,
				warnings: +q('.vostrel-problems').dataset.warnings,
				link: q('.vostrel-problems a')?.getAttribute('href') || null,
				profile: q('.vostrel-problems').dataset.profile,
				kinds: Array.from(document.querySelectorAll('.vostrel-problems .label'), (el) => el.className)
			} : null,
			findingBadges: Array.from(document.querySelectorAll('#vostrel-check [data-level] .label'),
				(el) => [ el.parentNode.dataset.level, el.className ]),
			usbSerial: texts('#vostrel-serial [data-usb="1"]'),
			modemsNone: !!q('#vostrel-modems .vostrel-none'),
			modemTables: document.querySelectorAll('#vostrel-modems table').length,
			modems: Array.from(document.querySelectorAll('#vostrel-modems tr.tr:not(.table-titles)'), (tr) => ({
				id: tr.querySelector('[data-modem]')?.dataset.modem,
				role: tr.querySelector('[data-role]')?.dataset.role,
				cells: Array.from(tr.children, (td) => td.textContent.trim()),
				isDefault: /default/i.test(tr.querySelector('[data-role]')?.textContent || '')
			})),
			flags: Object.fromEntries(Array.from(document.querySelectorAll('[data-flag]'),
				(el) => [ el.dataset.flag, el.dataset.set === '1' ])),
			flagOrder: Array.from(document.querySelectorAll('[data-flag]'), (el) => el.dataset.flag),
			serial: texts('#vostrel-serial tr.tr:not(.table-titles) td:first-child strong'),
			findings: Array.from(document.querySelectorAll('#vostrel-check [data-level]'), (el) => el.dataset.level),
			otherHwinfo: rows('vostrel-features'),
			sections: Array.from(document.querySelectorAll('#vostrel .cbi-section'), (el) => el.id)
		};
	});
}

const roleNames = [ 'primary', 'secondary', 'internal', 'external' ];

// --- The cases.

async function caseExample(browser, times) {
	console.log('== the example board');
	installBoard('examples/board.json');
	await restartRpcd();
	const want = shown('examples/board.json');
	const page = await browser.newPage();
	watch(page, 'example');
	await login(page, 'viewer');
	times.first = await openBoard(page);
	const got = await readPage(page);
	await shot(page, 'example-board');

	check(got.state === null, 'no state message on a board that reads');
	check(got.model?.includes(want.model.name) && got.model.includes(want.model.id) &&
		got.model.includes(want.model.platform) && got.model.includes(want.release_version),
		'model name, id, platform and the firmware release');
	for (const n of want.networks) {
		const row = got.networks?.find((r) => r[0] === n.name);
		check(row && row[1] === n.device && row[2] === n.ifname && row[4] === n.macaddr,
			`network ${n.name}: device ${n.device}, interface, MAC`);
		check(row && n.ports.every((p) => row[6].includes(p.name)), `network ${n.name}: its ports`);
	}
	check(got.networks?.length === want.networks.length, 'no other network');
	for (const m of want.modems) {
		const row = got.modems.find((r) => r.id === m.id);
		check(row && row.role === roleNames[m.modem_type], `modem ${m.id}: role ${roleNames[m.modem_type]}`);
		check(row && row.cells.includes(String(m.boudrate)) && row.cells.includes(String(m.simcount)),
			`modem ${m.id}: baud rate ${m.boudrate} and ${m.simcount} SIM card(s)`);
	}
	check(got.modems.length === want.modems.length, 'no other modem');
	const def = JSON.parse(ubus('call', 'vostrel', 'modem') || '{}');
	check(got.modems.filter((r) => r.isDefault).map((r) => r.id).join() === (def.id || ''),
		`the default modem ${def.id} marked, no other`);
	const flags = Object.keys(want.hwinfo);
	check(flags.length === 36 && flags.every((f) => got.flags[f] === want.hwinfo[f]) &&
		Object.keys(got.flags).length === flags.length,
		`all ${flags.length} feature flags, the set ones (${flags.filter((f) => want.hwinfo[f]).length}) as set`);
	for (const sw of want.switches) {
		for (const r of sw.roles) {
			const mapped = got.portMap.find((p) => p.role === r.role);
			const expect = r.ports.split(/\s+/).map((t) => [ parseInt(t, 10), t.includes('t') ? 'tagged' : 'untagged' ]);
			check(mapped && expect.every(([ n, mode ]) => mapped.cells.some(([ cn, cm ]) => cn === n && cm === mode)) &&
				mapped.cells.filter(([ , cm ]) => cm).length === expect.length,
				`switch ${sw.name}, role ${r.role} (${r.ports}): tagged and untagged ports in the map`);
		}
	}
	check(want.serial.every((s) => got.serial.includes(s.device)) && got.serial.length === want.serial.length,
		'every serial device');
	check(got.usbSerial.length === 1 && got.usbSerial[0].includes('/dev/usb_serial_') &&
		/USB serial adapter.*plugged in/.test(got.usbSerial[0]),
		'the device hwinfo.usb adds says it is the USB serial adapter\'s, present when one is plugged in');
	const order = (a, b) => (want.hwinfo[b] === true) - (want.hwinfo[a] === true) || (a < b ? -1 : a > b ? 1 : 0);
	check(got.flagOrder.join() === flags.slice().sort(order).join(), 'the set features first, each group by name');
	check(got.portOrder.length === want.switches.length && got.portOrder.every((nums, i) =>
		nums.join() === want.switches[i].ports.map((p) => p.num).sort((a, b) => a - b).join()),
		`switch ports in port order (${got.portOrder.map((n) => n.join(' ')).join('; ')})`);
	check(got.problems?.errors === 0 && got.problems.warnings === 0 && /^No problems found/i.test(got.problems.text),
		`the problems line on a clean board: "${got.problems?.text}"`);
	const terms = await page.evaluate(() => Object.fromEntries(Array.from(
		document.querySelectorAll('#vostrel-switches th, #vostrel-switches .label'),
		(el) => [ el.textContent.trim().toLowerCase(), el.title ])));
	check([ 'index', 'needs tag', 'wants untagged', 'reset' ].every((t) => terms[t]),
		'Index, Needs tag, Wants untagged and reset each explained in a title');
	const checks = calls.get(page).filter(([ m ]) => m === 'check');
	check(checks.length > 0 && checks.every(([ , a ]) => a.profile === undefined),
		'a board with hwinfo is checked by the library\'s rules (check without a profile)');
	await checkDownload(page, 'examples/board.json');
	await checkPhone(page, 'example-board');

	// Later loads, for the time a load takes once logged in.
	times.later = [];
	for (let i = 0; i < 5; i++)
		times.later.push(await openBoard(page, 'reload'));
	await page.close();
}

async function caseEmpty(browser, name, file, expectState, expectFindings) {
	console.log(`== ${name}`);
	installBoard(file);
	await restartRpcd();
	const page = await browser.newPage();
	watch(page, name);
	await login(page, 'viewer');
	await openBoard(page);
	const got = await readPage(page);
	await shot(page, name.replace(/\W+/g, '-'));
	return { page, got, expectState, expectFindings };
}

async function caseBare(browser) {
	const { page, got } = await caseEmpty(browser, 'board without modems or switches', 'tests/luci/boards/bare.json');
	check(got.state === null && got.networks?.length > 0, 'the board reads: its networks are shown');
	check(got.modemsNone && got.modemTables === 0, 'says there are no modems, no modem table');
	check(got.switchesNone && got.switchTables === 0, 'says there are no switches, no port map');
	check(got.otherHwinfo.some((r) => r[0] === 'lte_band_lock' && r[1] === 'yes') &&
		got.flags.lte_band_lock === undefined, 'a hwinfo member beside the 36 flags, listed apart');
	const bare = shown('tests/luci/boards/bare.json');
	const known = Object.keys(bare.hwinfo).filter((k) => k !== 'other');
	check(Object.keys(got.flags).length === known.length && known.every((k) => k in got.flags),
		`the feature grid holds the ${known.length} flags and nothing else`);
	check(!/Bridge|Firmware release/.test(got.model || '') && !/(^|\s)-(\s|$)/.test(got.model || ''),
		'Model leaves out the rows the board has no value for (bridge, firmware release)');
	await page.close();
}

async function caseRejected(browser) {
	const { page, got } = await caseEmpty(browser, 'rejected board', 'tests/luci/boards/rejected.json');
	check(/rejected/i.test(got.state || '') && /\berror\b/.test(got.stateKind), 'says the board description is rejected');
	check(got.findings.includes('error'), 'the linter\'s findings, with their level');
	check(got.sections.join() === 'vostrel-check', 'no board tables, only the findings');
	check(got.problems?.errors >= 1 && new RegExp(`^${got.problems.errors} errors?\\b`).test(got.problems.text) &&
		got.problems.link === '#vostrel-check' && got.problems.kinds.some((k) => /\bdanger\b/.test(k)),
		`the problems line on a broken board, red, linking to the findings: "${got.problems?.text}"`);
	check(got.findingBadges.length > 0 && got.findingBadges.every(([ level, kind ]) =>
		/\blabel\b/.test(kind) && (level === 'error') === /\bdanger\b/.test(kind) &&
		(level === 'warning') === /\bwarning\b/.test(kind)), 'findings: errors red, warnings yellow, notes grey');
	check(!(await page.$('.vostrel-download')), 'no download button: the object serves no document of a rejected board');
	await checkPhone(page, 'rejected-board');
	await checkUnlisted(page);
	await page.close();
}

async function caseNone(browser) {
	const { page, got } = await caseEmpty(browser, 'no board', null);
	check(/no board description/i.test(got.state || ''), 'says there is no board description');
	check(got.sections.every((s) => s === 'vostrel-check'), 'no board tables');
	await page.close();
}

// A stock OpenWrt board with DSA ports (strings), no "hwinfo": every port
// name on the page, checked as stock OpenWrt reads it.
async function caseStock(browser) {
	const file = 'tests/data/boards/bananapi_bpi-r3.raw.json';
	const { page, got } = await caseEmpty(browser, 'stock DSA board', file);
	const doc = JSON.parse(fs.readFileSync(path.join(src, file), 'utf8'));
	const names = Object.values(doc.network).flatMap((n) => n.ports || []);
	const text = await page.evaluate(() => document.querySelector('#vostrel-networks')?.textContent || '');
	const missing = names.filter((n) => !text.includes(n));
	check(got.state === null && missing.length === 0,
		`every port name of the stock DSA board among the networks` + (missing.length ? `; not: ${missing.join(' ')}` : ''));
	check(got.model?.includes(doc.model.name) && got.model.includes(doc.model.id), 'its model name and id');
	await checkProfile(page, got);
	await checkDownload(page, file);
	await checkPhone(page, 'stock-DSA-board');
	await page.close();

	// OpenWrt's generator's output for the other two real boards (swconfig,
	// one with two CPU ports): every text of the file is on the page.
	for (const other of [ 'netgear_wndr3800.raw.json', 'tplink_archer-c7-v2.raw.json' ]) {
		const f = `tests/data/boards/${other}`;
		const opened = await caseEmpty(browser, `stock board ${other}`, f);
		const shownText = await opened.page.evaluate(() => document.querySelector('#vostrel')?.textContent || '');
		const lost = strings(JSON.parse(fs.readFileSync(path.join(src, f), 'utf8')))
			.filter(([ , v ]) => !shownText.includes(v)).map(([ p ]) => p);
		check(opened.got.state === null && lost.length === 0,
			`${other}: every text of the file on the page` + (lost.length ? `; not: ${lost.join(', ')}` : ''));
		await opened.page.close();
	}
}

// A board without hwinfo is checked by stock OpenWrt's rules, where the
// vostrel object takes the profile, and the problems line says which.
async function checkProfile(page, got) {
	const checks = calls.get(page).filter(([ m ]) => m === 'check');
	check(checks.some(([ , a ]) => a.profile === 'openwrt'), 'a board without hwinfo is checked with the profile openwrt');
	const takes = ubus('call', 'vostrel', 'check', JSON.stringify({ profile: 'openwrt' })) !== null;
	check(takes ? got.problems?.profile === 'openwrt'
		: got.problems?.profile === 'library' && /cannot check as stock OpenWrt/.test(got.problems.text),
		`the problems line says by whose rules (the object ${takes ? 'takes' : 'refuses'} the profile): ` +
		`"${got.problems?.text}"`);
}

// The string values of a document, each with its path.
function strings(value, at = '', found = []) {
	if (typeof value === 'string')
		found.push([ at, value ]);
	else if (value && typeof value === 'object')
		for (const [ k, v ] of Object.entries(value))
			strings(v, at ? `${at}.${k}` : k, found);
	return found;
}

// A stock swconfig board with a section of each kind OpenWrt writes and
// one it does not: every text of the file on the page, but the secrets.
async function caseSections(browser) {
	const file = 'tests/luci/boards/sections.json';
	const { page, got } = await caseEmpty(browser, 'stock board with every section', file);
	const doc = JSON.parse(fs.readFileSync(path.join(src, file), 'utf8'));
	const shown = await page.evaluate(() => ({
		text: document.querySelector('#vostrel')?.textContent || '',
		leds: Array.from(document.querySelectorAll('#vostrel-leds tr[data-led]'), (tr) => tr.dataset.led),
		attributes: document.querySelector('.vostrel-switch-attributes')?.textContent || '',
		source: document.querySelector('.vostrel-source')?.textContent || ''
	}));
	const secret = (p) => /^credentials\b/.test(p) || /^wlan\.defaults\.ssids\.[^.]+\.key$/.test(p);
	const all = strings(doc);
	const missing = all.filter(([ p, v ]) => !secret(p) && !shown.text.includes(v)).map(([ p ]) => p);
	const leaked = all.filter(([ p, v ]) => secret(p) && shown.text.includes(v)).map(([ p ]) => p);
	check(got.state === null && missing.length === 0,
		`every text of the file on the page` + (missing.length ? `; not: ${missing.join(', ')}` : ''));
	check(leaked.length === 0 && shown.text.includes('(hidden)'),
		'the secrets read (hidden)' + (leaked.length ? `; shown: ${leaked.join(', ')}` : ''));
	const leds = Object.values(doc.led).map((l) => l.name);
	check(leds.every((n) => shown.leds.includes(n)) && shown.leds.length === leds.length, 'a LEDs section, a row per LED');
	check(got.model?.includes(doc.system.label_macaddr) && /Label MAC/.test(got.model), 'the label MAC address under Model');
	check(/blinkrate/.test(shown.attributes), `the switch's attributes: "${shown.attributes.trim()}"`);
	const want = [ 'network-device', 'wlan', 'dsl', 'poe', 'gpioswitch', 'rssimon', 'credentials', 'other' ];
	check(want.every((id) => got.sections.includes(`vostrel-${id}`)), `a section for each of ${want.join(', ')}`);
	check(![ 'vostrel-modems', 'vostrel-features', 'vostrel-serial' ].some((id) => got.sections.includes(id)),
		'none of this firmware\'s own sections (modems, features, serial) on a stock board');
	check(/status 3/.test(shown.source), `says what programs using the record get: "${shown.source.trim()}"`);
	await checkProfile(page, got);
	await checkPhone(page, 'stock-board-with-every-section');
	await page.close();
}

// A check reply that lists fewer findings than its "total" (it keeps the
// first ones): the page says how many it does not list. The browser's calls
// go through here, and the check reply gains a total beyond its list.
async function checkUnlisted(page) {
	await page.setRequestInterception(true);
	const extra = 1234;
	const handler = async (req) => {
		if (!new URL(req.url()).pathname.startsWith('/ubus') || req.method() !== 'POST')
			return req.continue();
		const res = await fetch(req.url(), { method: 'POST', headers: req.headers(), body: req.postData() });
		const body = await res.json();
		const sent = JSON.parse(req.postData());
		const pairs = Array.isArray(sent) ? sent.map((r, i) => [ r, body[i] ]) : [ [ sent, body ] ];
		for (const [ r, reply ] of pairs)
			if (r.params?.[1] === 'vostrel' && r.params[2] === 'check' && reply?.result?.[1]?.findings)
				reply.result[1].total = reply.result[1].findings.length + extra;
		req.respond({ status: 200, contentType: 'application/json', body: JSON.stringify(body) });
	};
	page.on('request', handler);
	try {
		await openBoard(page, 'reload');
		const got = await page.evaluate(() => ({
			line: document.querySelector('.vostrel-problems')?.textContent || '',
			below: document.querySelector('.vostrel-unlisted')?.textContent || ''
		}));
		check(got.line.includes(`${extra} more findings not listed`) && got.below.includes(`${extra} more findings`),
			`a reply that lists only the first findings: the page says how many more there are ("${got.below}")`);
	}
	finally {
		page.off('request', handler);
		await page.setRequestInterception(false);
	}
}

// The download button saves the board description as the router serves it.
async function checkDownload(page, file) {
	const dir = fs.mkdtempSync('/tmp/vostrel-download-');
	const cdp = await page.createCDPSession();
	await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
	await page.click('.vostrel-download');
	const saved = path.join(dir, 'board.json');
	await until('the download', () => fs.existsSync(saved) && fs.statSync(saved).size > 0);
	// The file's members, in any order (a board the library refuses comes
	// member by member).
	const canonical = (v) => JSON.stringify(v, (k, x) => (x && typeof x === 'object' && !Array.isArray(x))
		? Object.fromEntries(Object.keys(x).sort().map((key) => [ key, x[key] ])) : x);
	const want = JSON.parse(fs.readFileSync(path.join(src, file), 'utf8'));
	check(canonical(JSON.parse(fs.readFileSync(saved, 'utf8'))) === canonical(want),
		`the download button saves board.json, the board file's document (${file})`);
	await cdp.detach();
	fs.rmSync(dir, { recursive: true, force: true });
}

// On a phone (375 px): LuCI's theme reflows each table into a block per
// row and shows each cell's data-title above it. Every visible cell must
// name its column that way, nothing may be cut off inside its cell, and the
// page may not scroll sideways.
async function checkPhone(page, name) {
	// A phone's screen: the theme's small-screen rules ask for the device's
	// width. Puppeteer reloads the page when it turns mobile on or off.
	await page.setViewport({ width: 375, height: 812, isMobile: true, hasTouch: true });
	await page.waitForSelector('#vostrel');
	await settled(page);
	const got = await page.evaluate(() => {
		const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
		const where = (el) => `${el.closest('.cbi-section')?.id || '?'}: "${el.textContent.trim().slice(0, 40)}"`;
		const cells = Array.from(document.querySelectorAll('#vostrel .table .td')).filter(visible);
		const content = (el) => getComputedStyle(el, '::before').content;
		return {
			reflowed: Array.from(document.querySelectorAll('#vostrel .tr.table-titles')).every((tr) => !visible(tr)),
			cells: cells.length,
			unnamed: cells.filter((td) => !td.dataset.title || [ 'none', 'normal', '""' ].includes(content(td)))
				.map(where),
			cut: Array.from(document.querySelectorAll('#vostrel *')).filter((el) => visible(el) &&
				el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible').map(where),
			pageWidth: document.scrollingElement.scrollWidth,
			width: window.innerWidth
		};
	});
	await shot(page, `${name}-375px`);
	check(got.reflowed && got.cells > 0, `375 px: the tables are reflowed (${got.cells} cells shown)`);
	check(got.unnamed.length === 0, `375 px: every shown cell names its column` +
		(got.unnamed.length ? `; not: ${got.unnamed.slice(0, 5).join(', ')}` : ''));
	check(got.cut.length === 0, `375 px: nothing cut off or scrolling inside the page` +
		(got.cut.length ? `: ${got.cut.slice(0, 5).join(', ')}` : ''));
	check(got.pageWidth <= got.width, `375 px: the page does not scroll sideways (${got.pageWidth} of ${got.width} px)`);
	await page.setViewport({ width: 1280, height: 900 });
	await page.waitForSelector('#vostrel');
	await settled(page);
}

// Every text of tests/luci/boards/hostile.json is "LABEL <img src=x
// onerror=…> <b>bold</b>": each must be on the page as that text, and none
// may become an element or run.
const hostileTail = ' <img src=x onerror=window.vostrelRan=1> <b>bold</b>';

function hostileTexts(value, found = new Set()) {
	if (typeof value === 'string' && value.includes(hostileTail))
		found.add(value.slice(value.lastIndexOf(' ', value.indexOf(hostileTail) - 1) + 1));
	else if (Array.isArray(value))
		value.forEach((v) => hostileTexts(v, found));
	else if (value && typeof value === 'object')
		for (const [ k, v ] of Object.entries(value))
			hostileTexts(k, found), hostileTexts(v, found);
	return found;
}

async function caseHostile(browser) {
	const file = 'tests/luci/boards/hostile.json';
	const { page } = await caseEmpty(browser, 'board with HTML in every text', file);
	// A little longer than the page needs, so that an injected image's
	// failed load would have fired its handler.
	await sleep(300);
	const got = await page.evaluate(() => ({
		text: document.querySelector('#vostrel')?.textContent || '',
		ran: window.vostrelRan !== undefined,
		injected: document.querySelectorAll('#vostrel img, #vostrel b, img[src="x"]').length,
		sections: Array.from(document.querySelectorAll('#vostrel .cbi-section'), (el) => el.id)
	}));
	check(got.sections.includes('vostrel-model') && got.sections.includes('vostrel-check'),
		'the board reads, with findings');
	check(!got.ran && got.injected === 0,
		`no board text ran or became an element (${got.injected} injected${got.ran ? ', a handler ran' : ''})`);
	const texts = hostileTexts(JSON.parse(fs.readFileSync(path.join(src, file), 'utf8')));
	const missing = [ ...texts ].filter((t) => !got.text.includes(t));
	check(texts.size > 0 && missing.length === 0,
		`each of the ${texts.size} texts shown literally` + (missing.length ? `; not shown: ${missing.join(' | ')}` : ''));
	await page.close();
}

async function caseOther(browser) {
	console.log('== a login without the group');
	installBoard('examples/board.json');
	await restartRpcd();
	const page = await browser.newPage();
	watch(page, 'other');
	const session = await login(page, 'other');
	check(!!session, 'the login succeeds');
	const menu = await page.evaluate(() => Array.from(document.querySelectorAll('a[href]'), (a) => a.getAttribute('href')));
	check(!menu.some((h) => h.includes('status/vostrel')), 'no menu entry for the page');
	await shot(page, 'login-without-group-menu');
	const res = await page.goto(pageUrl(), { waitUntil: 'networkidle0' });
	const shows = await page.evaluate(() => !!document.querySelector('#vostrel-model, #vostrel-networks'));
	check(!shows && res.status() === 403, `the page's address is refused (HTTP ${res.status()}), no board shown`);
	await shot(page, 'login-without-group-page');
	const reply = await gatewayCall(session, 'vostrel', 'board');
	check(reply.error?.code === -32002 && !reply.result, 'the gateway refuses vostrel board to that session');
	await page.close();
}

// The page's group as a router may hold it where the group grants nothing
// of the vostrel object (menu-only.json laid over the page's access list):
// LuCI shows the menu entry, the gateway refuses the page's calls.
async function caseDenied(browser) {
	console.log('== the group without read access to the vostrel object');
	installBoard('examples/board.json');
	const acl = '/usr/share/rpcd/acl.d/luci-app-vostrel.json';
	execFileSync('mount', [ '--bind', path.join(src, 'tests/luci/menu-only.json'), acl ]);
	try {
		await restartRpcd();
		const page = await browser.newPage();
		watch(page, 'denied');
		await login(page, 'viewer');
		const menu = await page.evaluate(() => Array.from(document.querySelectorAll('a[href]'), (a) => a.getAttribute('href')));
		check(menu.some((h) => h.includes('status/vostrel')), 'the menu entry is there');
		await openBoard(page);
		const got = await readPage(page);
		await shot(page, 'group-without-read-access');
		check(/no permission/i.test(got.state || ''), 'says the login may not read the board description');
		check(got.sections.length === 0, 'no tables');
		await page.close();
	}
	finally {
		execFileSync('umount', [ acl ]);
		await restartRpcd();
	}
}

// The calls the page makes on every load, as rpc.js sends them: one
// JSON-RPC batch to uhttpd's gateway.
const pageCalls = [ [ 'board', {} ], [ 'modem', {} ], [ 'raw', { section: 'hwinfo' } ], [ 'check', {} ] ];

async function pageLoad(session) {
	const res = await fetch(`${base}/ubus/`, {
		method: 'POST',
		headers: { 'Content-Type': 'application/json' },
		body: JSON.stringify(pageCalls.map(([ method, args ], id) =>
			({ jsonrpc: '2.0', id, method: 'call', params: [ session, 'vostrel', method, args ] }))),
		signal: AbortSignal.timeout(10000)
	});
	const replies = await res.json();
	// Complete: every call answered with status 0 and its object.
	return Array.isArray(replies) && replies.length === pageCalls.length &&
		replies.every((r) => Array.isArray(r.result) && r.result[0] === 0 && typeof r.result[1] === 'object') &&
		typeof replies[0].result[1].model === 'object';
}

// Parallel callers through uhttpd's gateway, each with a session of its
// own, each making the page's calls again and again. (Parallel browser
// sessions would load LuCI's pages at once too, and uhttpd's LuCI handler
// does not serve those in parallel here: LuCI's dispatcher connects to ubus
// once, when uhttpd loads it, and every request's child process shares that
// connection.)
async function caseParallel() {
	console.log(`== ${sessions} parallel callers through uhttpd's /ubus, the page's calls ${reloads} times each`);
	installBoard('examples/board.json');
	await restartRpcd();
	const ids = [];
	for (let i = 0; i < sessions; i++) {
		const login = await gatewayCall('00000000000000000000000000000000', 'session', 'login',
			{ username: 'viewer', password });
		ids.push(login.result?.[1]?.ubus_rpc_session);
	}
	check(ids.every(Boolean), `${sessions} sessions logged in through the gateway`);
	let complete = 0;
	const loads = [];
	const failed = [];
	const start = performance.now();
	await Promise.all(ids.map(async (session) => {
		for (let i = 0; i < reloads; i++) {
			const t = performance.now();
			try {
				if (await pageLoad(session))
					complete++;
				else if (failed.length < 3)
					failed.push('a reply is missing or not complete');
			}
			catch (e) {
				if (failed.length < 3)
					failed.push(e.message);
			}
			loads.push(performance.now() - t);
		}
	}));
	const seconds = (performance.now() - start) / 1000;
	loads.sort((a, b) => a - b);
	const total = sessions * reloads;
	console.log(`     ${complete} of ${total} loads complete (${total * pageCalls.length} calls) in ` +
		`${seconds.toFixed(1)} s, ${(total / seconds).toFixed(0)} loads/s; median ` +
		`${loads[loads.length >> 1].toFixed(0)} ms, slowest ${loads[loads.length - 1].toFixed(0)} ms`);
	for (const reason of failed)
		console.log(`     a load failed: ${reason}`);
	check(complete === total, `every load complete (${complete} of ${total})`);
	check(rpcd.alive && ubus('call', 'vostrel', 'board') !== null, 'rpcd alive and answering afterwards');
}

// --- The run.

const port = await freePort();
base = `http://127.0.0.1:${port}`;
fs.mkdirSync('/var/run/ubus', { recursive: true });
const ubusd = daemon('ubusd', [ '/usr/sbin/ubusd' ]);
await until('ubusd', () => fs.existsSync('/var/run/ubus/ubus.sock'));
await startRpcd();
const uhttpd = daemon('uhttpd', [ '/usr/bin/uhttpd', '-f', '-p', `127.0.0.1:${port}`, '-h', docroot,
	'-I', 'index.html', '-u', '/ubus', '-o', '/cgi-bin/luci', '-O', '/usr/share/ucode/luci/uhttpd.uc' ]);
await until('uhttpd', () => new Promise((resolve) => {
	const s = net.connect(port, '127.0.0.1', () => { s.end(); resolve(true); });
	s.on('error', () => resolve(false));
}));

const args = [ '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
	'--disable-background-networking', '--disable-component-update', '--disable-sync',
	`--user-data-dir=${fs.mkdtempSync('/tmp/vostrel-chromium-')}` ];
if (process.getuid?.() === 0)
	args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: env.CHROMIUM, args, defaultViewport: { width: 1280, height: 900 } });

const times = {};
// VOSTREL_LUCI_CASES picks cases by name, for a run by hand.
const cases = { example: caseExample, bare: caseBare, rejected: caseRejected, none: caseNone,
	stock: caseStock, sections: caseSections, hostile: caseHostile, other: caseOther, denied: caseDenied, parallel: caseParallel };
const chosen = (env.VOSTREL_LUCI_CASES || Object.keys(cases).join(' ')).split(/\s+/).filter(Boolean);
try {
	for (const name of chosen) {
		if (!cases[name])
			throw new Error(`no case ${name}; the cases are ${Object.keys(cases).join(', ')}`);
		if (name === 'parallel')
			check(rpcd.alive && ubusd.alive && uhttpd.alive, 'ubusd, rpcd and uhttpd still run');
		await cases[name](browser, times);
	}
}
catch (e) {
	check(false, `the run stopped: ${e.stack || e}`);
	// What the browser showed when it stopped.
	let n = 0;
	for (const page of await browser.pages()) {
		console.log(`     open page: ${page.url()}`);
		await page.screenshot({ path: path.join(out, `stopped-${n++}.png`), fullPage: true }).catch(() => {});
	}
}
finally {
	await browser.close();
}

const later = (times.later || []).slice().sort((a, b) => a - b);
if (times.first)
	console.log(`== the page after login: first load ${times.first.toFixed(0)} ms, ` +
		`later loads median ${later[later.length >> 1].toFixed(0)} ms (of ${later.length})`);

const errors = consoleErrors;
for (const e of errors)
	console.log(`     console (${e.label}): ${e.text} ${e.url}`);
if (otherPageErrors.length)
	console.log(`     (${otherPageErrors.length} errors in the console of LuCI's login form and ` +
		`"not found" pages, not the board page's)`);
if (errors.length)
	for (const d of denied)
		console.log(`     refused by the gateway: ${d}`);
check(errors.length === 0, 'no JavaScript error in the browser\'s console');

for (const child of [ uhttpd, rpcd, ubusd ])
	if (child.alive)
		child.kill('SIGTERM');
console.log(failures ? `${failures} check(s) failed` : 'all checks passed');
process.exit(failures ? 1 : 0);
