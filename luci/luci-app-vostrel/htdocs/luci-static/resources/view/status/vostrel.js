// SPDX-License-Identifier: ISC
'use strict';
'require view';
'require rpc';
'require ui';

/*
 * Status → Board: the board description (/etc/board.json, or /tmp/board.json)
 * as vostrel reads it, from the "vostrel" ubus object: the linter's verdict,
 * the model, networks, switches port by port, LEDs, this firmware's modems,
 * feature flags and serial devices, every other section OpenWrt writes, and
 * the linter's findings on the installed file.
 */

var callBoard = rpc.declare({ object: 'vostrel', method: 'board' });
var callRaw = rpc.declare({ object: 'vostrel', method: 'raw', params: [ 'section' ] });
var callModem = rpc.declare({ object: 'vostrel', method: 'modem' });
var callCheck = rpc.declare({ object: 'vostrel', method: 'check', params: [ 'profile' ] });

/* ubus statuses the page tells apart. */
var INVALID_ARGUMENT = 2, NOT_FOUND = 4;

/* A call's outcome: { value } with the reply (an object, or the ubus status
 * number when the object answered with an error), or { error } when the
 * gateway refused the call (no permission, no session, no object). */
function settle(promise) {
	return promise.then(function(value) { return { value: value }; },
		function(error) { return { error: error }; });
}

/* The linter, by the rules of the readers the board is written for: the
 * library's (the default) for a board with "hwinfo", stock OpenWrt's for one
 * without. The page asks for the library's with its other calls; for a board
 * without "hwinfo" it asks again with the profile openwrt. An object that
 * takes no profile refuses the argument (invalid argument); then the
 * library's findings stand, and say so. */
function checkBoard(hasHwinfo, library) {
	library.profile = 'library';
	if (hasHwinfo)
		return Promise.resolve(library);
	return settle(callCheck('openwrt')).then(function(outcome) {
		if (outcome.value === INVALID_ARGUMENT) {
			library.profileRefused = true;
			return library;
		}
		outcome.profile = 'openwrt';
		return outcome;
	});
}

function isReply(outcome) {
	return outcome.value != null && typeof(outcome.value) == 'object';
}

/* uhttpd's gateway answers a call the session may not make with JSON-RPC
 * error -32002; rpc.js puts the code in the message. */
function isDenied(outcome) {
	return outcome.error != null && /error -32002\b/.test(String(outcome.error.message));
}

function text(value) {
	if (value == null || value === '')
		return '-';
	if (Array.isArray(value))
		return value.length ? value.map(text).join(', ') : '-';
	if (typeof(value) == 'boolean')
		return value ? _('yes') : _('no');
	if (typeof(value) == 'object')
		return Object.keys(value).length ? Object.keys(value).map(function(k) {
			return k + ' ' + text(value[k]);
		}).join(', ') : '-';
	return String(value);
}

/* A value as a text node. LuCI's E() writes a child that is a plain string
 * as HTML, so every text that may come from the board file goes to E() as
 * one of these (or inside an array, which E() also turns into text). */
function plain(value) {
	return document.createTextNode(text(value));
}

function badge(label, kind, title) {
	return E('span', { 'class': 'label' + (kind ? ' ' + kind : ''), 'title': title || '' }, plain(label));
}

function section(id, title, content) {
	return E('div', { 'class': 'cbi-section', 'id': id }, [ E('h3', {}, plain(title)) ].concat(content));
}

function message(kind, content) {
	return E('div', { 'class': 'alert-message ' + kind }, content);
}

/* A column of table(): its title, and a short explanation of a term. */
function column(title, hint) {
	return { title: title, hint: hint };
}

/* A table of the theme's kind: a row of titles, then one row per item. A
 * title is a text or a column(); a cell is a node, or a value for text().
 * Every cell carries its column's title, which LuCI's theme shows above the
 * cell where a narrow screen reflows the table into one block per row. */
function table(titles, rows, attrs) {
	var cols = titles.map(function(t) { return (typeof(t) == 'object') ? t : column(t); });
	return E('table', Object.assign({ 'class': 'table' }, attrs), [
		E('tr', { 'class': 'tr table-titles' }, cols.map(function(c) {
			return E('th', { 'class': 'th', 'title': c.hint || '' }, plain(c.title));
		}))
	].concat(rows.map(function(cells) {
		var rowAttrs = { 'class': 'tr' };
		if (cells.attrs)
			Object.assign(rowAttrs, cells.attrs);
		return E('tr', rowAttrs, cells.map(function(cell, i) {
			return E('td', { 'class': 'td', 'data-title': cols[i].title, 'title': cols[i].hint || '' },
				(cell instanceof Node) ? cell : plain(cell));
		}));
	})));
}

/* A row of table() with attributes of its own. */
function row(attrs, cells) {
	cells.attrs = attrs;
	return cells;
}

/* Label and value rows, for one record; rows without a value are left out.
 * On a narrow screen the label column gives way to the value cell's own
 * title (the theme hides .hide-xs there). */
function fields(pairs) {
	return E('table', { 'class': 'table vostrel-fields' }, pairs.filter(function(pair) {
		return (pair[1] instanceof Node) || text(pair[1]) != '-';
	}).map(function(pair) {
		return E('tr', { 'class': 'tr' }, [
			E('td', { 'class': 'td left hide-xs', 'width': '33%' }, plain(pair[0])),
			E('td', { 'class': 'td left', 'data-title': pair[0] },
				(pair[1] instanceof Node) ? pair[1] : plain(pair[1]))
		]);
	}));
}

function renderModel(board) {
	var model = board.model || {}, bridge = board.bridge || {}, system = board.system || {};
	return section('vostrel-model', _('Model'), fields([
		[ _('Name'), model.name ],
		[ _('Identifier'), model.id ],
		[ _('Platform'), model.platform ],
		[ _('Label MAC address'), system.label_macaddr ],
		[ _('Bridge'), bridge.name ? bridge.name + (bridge.macaddr ? ' (' + bridge.macaddr + ')' : '') : null ],
		[ _('Firmware release'), board.release_version ],
		[ _('Host name'), system.hostname ],
		[ _('Time zone'), system.timezone ],
		[ _('NTP servers'), system.ntpserver ],
		[ _('Compatible version'), system.compat_version ]
	]));
}

/* The keys of a list of records that hold a value in one of them at least,
 * in the order they first appear. */
function usedKeys(records, skip) {
	var keys = [];
	records.forEach(function(r) {
		Object.keys(r || {}).forEach(function(k) {
			if (keys.indexOf(k) < 0 && (skip || []).indexOf(k) < 0 && text(r[k]) != '-')
				keys.push(k);
		});
	});
	return keys;
}

function isRecord(value) {
	return value != null && typeof(value) == 'object' && !Array.isArray(value);
}

/* Whether records by name are alike (the same keys, none of them a record
 * itself), as the SSIDs of wlan.defaults are: a table shows them well. */
function alike(value) {
	var names = Object.keys(value);
	if (!names.length || !names.every(function(k) { return isRecord(value[k]); }))
		return false;
	var keys = Object.keys(value[names[0]]).join('\n');
	return names.every(function(k) {
		return Object.keys(value[k]).join('\n') == keys &&
			Object.keys(value[k]).every(function(j) { return !isRecord(value[k][j]); });
	});
}

/* Any other section as the board description holds it: a list of records,
 * or alike records by name, as a table (one column per key in use), a
 * record as label and value rows, lists and texts as text. */
function generic(value) {
	var list = Array.isArray(value) ? value : null, named = false;
	if (!list && isRecord(value) && alike(value)) {
		list = Object.keys(value).map(function(k) { return Object.assign({ '': k }, value[k]); });
		named = true;
	}
	if (list && list.length && list.every(isRecord)) {
		var keys = usedKeys(list);
		return table(keys.map(function(k) { return k === '' ? _('Name') : k; }), list.map(function(r) {
			return keys.map(function(k) { return isRecord(r[k]) ? generic(r[k]) : r[k]; });
		}), { 'class': 'table' + (named ? ' vostrel-named' : '') });
	}
	if (isRecord(value))
		return fields(Object.keys(value).map(function(k) {
			return [ k, isRecord(value[k]) ? generic(value[k]) : value[k] ];
		}));
	return plain(value);
}

function isEmpty(value) {
	return value == null || (typeof(value) == 'object' && !Object.keys(value).length);
}

/* The sections shown as generic() shows them: stock OpenWrt's that need no
 * page of their own, and the members no table knows ("other"). */
var genericSections = [
	[ 'network_device', _('Network devices') ],
	[ 'wlan', _('Wireless') ],
	[ 'dsl', _('DSL') ],
	[ 'poe', _('Power over Ethernet') ],
	[ 'gpioswitch', _('GPIO switches') ],
	[ 'rssimon', _('Signal strength monitors') ],
	[ 'credentials', _('First-boot credentials') ],
	[ 'other', _('Other sections') ]
];

function renderGeneric(board) {
	return genericSections.filter(function(s) { return !isEmpty(board[s[0]]); }).map(function(s) {
		return section('vostrel-' + s[0].replace(/_/g, '-'), s[1], generic(board[s[0]]));
	});
}

/* The LEDs: each with its name and sysfs name, its kind (the trigger it
 * follows) and whatever that kind is set with. */
function renderLeds(board) {
	var leds = Array.isArray(board.led) ? board.led : [];
	if (!leds.length)
		return '';
	var own = [ 'id', 'name', 'sysfs', 'type', 'trigger' ];
	return section('vostrel-leds', _('LEDs'), table([ _('LED'), _('Kind'), _('Settings') ], leds.map(function(led) {
		var settings = usedKeys([ led ], own).map(function(k) { return k + ' ' + text(led[k]); });
		// Its name, and under it its id in the file and its sysfs name.
		var under = [ led.id, led.sysfs ].filter(function(t) { return t != null && t !== '' && t !== led.name; });
		return row({ 'data-led': led.name != null ? led.name : led.id }, [
			E('span', {}, [ E('strong', {}, plain(led.name != null ? led.name : led.id)),
				under.length ? E('br') : '', under.length ? E('small', {}, plain(under.join(' · '))) : '' ]),
			led.type || led.trigger || (led['default'] != null ? _('on or off') : null),
			settings.length ? settings.join(', ') : '-'
		]);
	})));
}

function portNames(ports) {
	return (ports || []).map(function(p) {
		return p.name || (p.num ? _('port %s').format(p.num) : _('unnamed'));
	});
}

function renderNetworks(board) {
	var nets = board.networks || [];
	if (!nets.length)
		return section('vostrel-networks', _('Networks'),
			E('p', {}, plain(_('The board description lists no networks.'))));
	var titles = [ _('Network'), _('Device'), _('Interface'), _('Protocol'), _('MAC address'), _('Default IP'), _('Ports'),
		column(_('Other options'), _('Further options of the network (ipaddr, netmask, vlan, ...)')) ];
	var rows = nets.map(function(n) {
		var protos = [ n.proto ];
		if (n.protocol && n.protocol != n.proto)
			protos.push(n.protocol);
		return [ E('strong', {}, plain(n.name)), n.device, n.ifname, protos.filter(Boolean),
			n.macaddr, n.default_ip, portNames(n.ports), n.other ];
	});
	// A column no network has a value for (the interface and default IP
	// on stock OpenWrt boards) is left out.
	var used = titles.map(function(t, i) {
		return i == 0 || rows.some(function(r) { return text(r[i]) != '-'; });
	});
	var pick = function(list) { return list.filter(function(x, i) { return used[i]; }); };
	return section('vostrel-networks', _('Networks'), table(pick(titles), rows.map(pick)));
}

/* A role's port list, as swconfig writes it ("1 2 3 0t"): each port number
 * with whether the role's VLAN leaves it tagged. */
function parseRolePorts(text) {
	var ports = {}, unknown = [];
	String(text || '').split(/\s+/).forEach(function(token) {
		var m = token.match(/^(\d+)([tu*]*)$/);
		if (m)
			ports[+m[1]] = m[2].indexOf('t') >= 0 ? 'tagged' : 'untagged';
		else if (token)
			unknown.push(token);
	});
	return { ports: ports, unknown: unknown };
}

/* Where the port list of a switch port puts it: numbers in port order,
 * anything else after them as it stands. */
function portOrder(a, b) {
	var x = (typeof(a.num) == 'number') ? a.num : Infinity,
	    y = (typeof(b.num) == 'number') ? b.num : Infinity;
	return (x == y) ? 0 : (x < y ? -1 : 1);
}

var switchTerms = {
	index: _('The port\'s number within its role, as printed on the case (LAN 1, LAN 2, ...)'),
	needTag: _('A CPU port that takes every VLAN tagged'),
	wantUntag: _('A CPU port that takes its VLAN untagged'),
	reset: _('The switch is reset before its VLANs are set up'),
	vlans: _('The roles whose VLAN carries the port, tagged or untagged'),
	attr: _('Settings of this port (ucidef_add_switch_port_attr)')
};

/* One switch: a row per port, in port order, with the roles whose VLAN
 * carries it (a port only a role names is listed too), then the roles. A
 * row per port stays readable on a phone, where a grid of ports by roles
 * does not. */
function renderSwitch(sw) {
	var roles = (sw.roles || []).map(function(r) {
		return { role: r, parsed: parseRolePorts(r.ports) };
	});
	var ports = (sw.ports || []).slice(), listed = {};
	ports.forEach(function(p) { listed[p.num] = true; });
	roles.forEach(function(r) {
		Object.keys(r.parsed.ports).forEach(function(n) {
			if (!listed[n]) {
				listed[n] = true;
				ports.push({ num: +n });
			}
		});
	});
	ports.sort(portOrder);

	var withAttr = ports.some(function(p) { return !isEmpty(p.attr); });
	var portTable = table([ _('Port'), _('Role'), _('Device'), column(_('Index'), switchTerms.index),
		column(_('Needs tag'), switchTerms.needTag), column(_('Wants untagged'), switchTerms.wantUntag),
		column(_('VLANs'), switchTerms.vlans) ].concat(withAttr ? [ column(_('Attributes'), switchTerms.attr) ] : []),
		ports.map(function(p) {
			var vlans = roles.filter(function(r) { return r.parsed.ports[p.num]; }).map(function(r) {
				var how = r.parsed.ports[p.num];
				return E('span', { 'class': 'label ' + (how == 'tagged' ? 'notice' : 'success'),
					'data-vlan': r.role.role, 'data-mode': how,
					'title': how == 'tagged' ? _('Tagged in this role\'s VLAN') : _('Untagged in this role\'s VLAN') },
					plain(text(r.role.role) + ' ' + (how == 'tagged' ? _('tagged') : _('untagged'))));
			});
			return row({ 'data-port': p.num }, [ p.num, p.role, p.device ? _('CPU (%s)').format(p.device) : null,
				p.index, p.need_tag == null ? null : !!p.need_tag, p.want_untag == null ? null : !!p.want_untag,
				vlans.length ? E('span', {}, vlans) : '-' ].concat(withAttr ? [ p.attr ] : []));
		}), { 'class': 'table vostrel-ports' });

	// The switch's own attributes, those of ucidef_add_switch_attr and the
	// MIB settings, before its ports.
	var attrs = Object.assign({}, sw.attributes || {});
	[ 'ar8xxx_mib_type', 'ar8xxx_mib_poll_interval' ].forEach(function(k) {
		if (sw[k] != null)
			attrs[k] = sw[k];
	});
	var content = isEmpty(attrs) ? [] : [ E('div', { 'class': 'vostrel-switch-attributes' }, [
		E('h5', {}, plain(_('Attributes'))), fields(Object.keys(attrs).map(function(k) { return [ k, attrs[k] ]; }))
	]) ];
	content.push(portTable);
	if (roles.length)
		content.push(table([ _('Role'), _('Device'), _('Ports as written') ], roles.map(function(r) {
			return row({ 'data-role': r.role.role }, [ E('strong', {}, plain(r.role.role)), r.role.device, r.role.ports ]);
		}), { 'class': 'table vostrel-roles' }));
	else
		content.push(E('p', {}, plain(_('This switch has no roles.'))));
	roles.forEach(function(r) {
		if (r.parsed.unknown.length)
			content.push(E('p', {}, plain(_('Role %s lists ports this page cannot read: %s')
				.format(r.role.role, r.parsed.unknown.join(' ')))));
	});
	return content;
}

function renderSwitches(board) {
	var switches = board.switches || [];
	if (!switches.length)
		return section('vostrel-switches', _('Switches'),
			E('p', { 'class': 'vostrel-none' }, plain(_('This board has no switches.'))));
	return section('vostrel-switches', _('Switches'), switches.map(function(sw) {
		return E('div', { 'class': 'cbi-section-node', 'data-switch': sw.name }, [
			E('h4', {}, [ plain(sw.name), ' ',
				badge(sw.enable ? _('enabled') : _('disabled'), sw.enable ? 'success' : ''),
				sw.reset ? badge(_('reset'), '', switchTerms.reset) : '' ]),
			E('div', {}, renderSwitch(sw))
		]);
	}));
}

/* The library's role names ("primary modem", …), shortened. */
var modemRoles = [ _('primary'), _('secondary'), _('internal'), _('external') ];

function serviceModes(modes) {
	var keys = Object.keys(modes || {});
	if (!keys.length)
		return '-';
	return E('div', {}, keys.map(function(gen) {
		return E('div', {}, [ E('strong', {}, plain(gen + ': ')), plain(modes[gen]) ]);
	}));
}

function renderModems(board, defaultModem) {
	var modems = board.modems || [];
	if (!modems.length)
		return section('vostrel-modems', _('Modems'),
			E('p', { 'class': 'vostrel-none' }, plain(_('This board has no modems.'))));
	return section('vostrel-modems', _('Modems'), table(
		[ _('Modem'), _('Description'), _('Role'), _('Type'), _('SIM cards'), _('GPS'), _('Baud rate'), _('Service modes') ],
		modems.map(function(m) {
			var role = modemRoles[m.modem_type] || m.role || _('unknown');
			var isDefault = defaultModem && defaultModem.id === m.id && defaultModem.num === m.num;
			return [
				E('span', { 'data-modem': m.id }, [ E('strong', {}, plain(m.id)), E('br'),
					E('small', {}, plain(_('number %s').format(text(m.num)))) ]),
				E('span', {}, [ plain(m.desc), E('br'),
					E('small', {}, plain((m.vendor || '?') + ':' + (m.product || '?'))) ]),
				E('span', { 'data-role': role }, [ plain(role),
					m.builtin ? badge(_('built in')) : '',
					isDefault ? badge(_('default'), 'success', _('The modem used by default')) : '' ]),
				m.type,
				m.simcount,
				m.gps ? (m.gps_out ? _('yes, with output') : _('yes')) : _('no'),
				m.boudrate || '-',
				serviceModes(m.service_modes)
			];
		})));
}

function renderFeatures(board, rawHwinfo) {
	// The flags, and under "other" the members that are none of them (a
	// reply of an older vostrel has those only in the raw section).
	var hwinfo = board.hwinfo || {}, flags = {};
	Object.keys(hwinfo).forEach(function(name) {
		if (name != 'other' || !isRecord(hwinfo.other))
			flags[name] = hwinfo[name];
	});
	var others = isRecord(hwinfo.other) ? hwinfo.other : {};
	if (!isRecord(hwinfo.other))
		Object.keys(rawHwinfo || {}).forEach(function(name) {
			if (!(name in flags))
				others[name] = rawHwinfo[name];
		});
	// The flags that are set first, each group by name.
	var names = Object.keys(flags).sort(function(a, b) {
		var x = flags[a] === true, y = flags[b] === true;
		return (x != y) ? (x ? -1 : 1) : (a < b ? -1 : (a > b ? 1 : 0));
	});
	var grid = E('div', {
		'class': 'vostrel-flags',
		'style': 'display:grid;grid-template-columns:repeat(auto-fill,minmax(12em,1fr));gap:.35em .75em'
	}, names.map(function(name) {
		var set = flags[name] === true;
		return E('span', {
			'data-flag': name,
			'data-set': set ? '1' : '0',
			'title': set ? _('Set') : (flags[name] == null ? _('Not in the file') : _('Not set')),
			'style': set ? 'font-weight:bold' : 'opacity:.55'
		}, [ E('span', { 'class': 'label' + (set ? ' success' : ''), 'style': 'margin:0 .4em 0 0' },
			plain(set ? '✔' : '–')), plain(name) ]);
	}));
	var content = [ grid ];
	var extra = Object.keys(others).sort();
	if (extra.length)
		content.push(E('h4', {}, plain(_('Other hardware information'))),
			fields(extra.map(function(name) { return [ name, others[name] ]; })));
	return section('vostrel-features', _('Hardware features'), content);
}

/* The device the library adds for hwinfo.usb: a USB serial adapter's, which
 * is there only while one is plugged in. */
function isUsbSerial(board, s) {
	if (s.from != null)
		return s.from == 'hwinfo.usb';
	return s.device == '/dev/usb_serial_' && !s.path && !!(board.hwinfo || {}).usb;
}

function renderSerial(board) {
	var serial = board.serial || [];
	if (!serial.length)
		return section('vostrel-serial', _('Serial devices'),
			E('p', { 'class': 'vostrel-none' }, plain(_('This board has no serial devices.'))));
	return section('vostrel-serial', _('Serial devices'), table(
		[ _('Device'), _('Baud rates'), _('Data bits'), _('Stop bits'), _('Parity'), _('Flow control'), _('Duplex') ],
		serial.map(function(s) {
			var note = isUsbSerial(board, s)
				? _('The USB serial adapter\'s device: present when one is plugged in')
				: s.path;
			return [ E('span', { 'data-usb': isUsbSerial(board, s) ? '1' : '0' }, [ E('strong', {}, plain(s.device)),
				note ? E('br') : '', note ? E('small', {}, plain(note)) : '' ]),
				s.bauds, s.data_bits, s.stop_bits, s.parity_types, s.flow_control, s.duplex ];
		})));
}

/* The badge of each level: errors red, warnings yellow, notes grey. */
var levels = { error: 'danger', warning: 'warning', note: '' };

/* How many findings the reply counts beyond those it lists (it lists the
 * first ones, up to a limit, and says how many there are in "total"). */
function unlisted(check) {
	var listed = (check && Array.isArray(check.findings)) ? check.findings.length : 0;
	return (check && typeof(check.total) == 'number' && check.total > listed) ? check.total - listed : 0;
}

function countFindings(check) {
	var counts = { error: 0, warning: 0, note: 0 };
	((check && Array.isArray(check.findings)) ? check.findings : []).forEach(function(f) {
		if (f.level in counts)
			counts[f.level]++;
	});
	return counts;
}

/* The line under the title: how many errors and warnings the linter found,
 * linking to them, or that it found none; and by whose rules it read. */
function renderProblems(check, outcome) {
	var counts = countFindings(check);
	var parts = [];
	if (counts.error)
		parts.push(badge(N_(counts.error, '%d error', '%d errors').format(counts.error), 'danger'));
	if (counts.warning)
		parts.push(badge(N_(counts.warning, '%d warning', '%d warnings').format(counts.warning), 'warning'));
	if (counts.note)
		parts.push(badge(N_(counts.note, '%d note', '%d notes').format(counts.note), ''));
	parts = parts.reduce(function(list, part) {
		return list.length ? list.concat([ plain(', '), part ]) : [ part ];
	}, []);
	var link = parts.length ? E('a', { 'href': '#vostrel-check', 'title': _('The linter\'s findings, below') }, parts) : '';
	var line = (counts.error || counts.warning) ? [ link ]
		: [ badge(_('No problems found'), 'success') ].concat(link ? [ plain(' '), link ] : []);
	var more = unlisted(check);
	if (more)
		line.push(plain(' ' + N_(more, 'and %d more finding not listed', 'and %d more findings not listed').format(more)));
	if (outcome.profile == 'openwrt')
		line.push(plain(' ' + _('(checked as stock OpenWrt reads it)')));
	else if (outcome.profileRefused)
		line.push(plain(' ' + _('(checked by the library\'s rules: this vostrel cannot check as stock OpenWrt reads it)')));
	return E('p', { 'class': 'vostrel-problems', 'data-errors': counts.error, 'data-warnings': counts.warning,
		'data-notes': counts.note, 'data-profile': outcome.profile }, line);
}

function renderFindings(check) {
	var findings = (check && Array.isArray(check.findings)) ? check.findings : [];
	if (!findings.length)
		return '';
	var more = unlisted(check);
	return section('vostrel-check', _('Findings on the board description'), [ table(
		[ _('Level'), _('File'), _('Where'), _('Message') ],
		findings.map(function(f) {
			var where = f.path || '';
			if (f.line)
				where += (where ? ' ' : '') + _('(line %d, column %d)').format(f.line, f.column || 0);
			return [ E('span', { 'data-level': f.level }, badge(f.level, levels[f.level])), f.file, where,
				f.message + (f.count > 1 ? ' ' + _('(%d times)').format(f.count) : '') ];
		})) ].concat(more ? [ E('p', { 'class': 'vostrel-unlisted' }, plain(N_(more,
			'%d more finding is not listed here: vostrel check on the router lists every one.',
			'%d more findings are not listed here: vostrel check on the router lists every one.').format(more))) ] : []));
}

/* Saves the board description as the router serves it (its secrets read
 * "(hidden)") to a file, board.json: the document the page shows, which the
 * raw view gives whole, also for a stock OpenWrt board. */
function downloadBoard() {
	return settle(callRaw()).then(function(outcome) {
		if (!isReply(outcome)) {
			ui.addNotification(null, E('p', {}, plain(_('The board description cannot be downloaded: %s').format(
				outcome.error ? String(outcome.error.message) : rpc.getStatusText(outcome.value)))), 'danger');
			return;
		}
		var blob = new Blob([ JSON.stringify(outcome.value, null, '\t') + '\n' ], { type: 'application/json' });
		var link = E('a', { 'href': URL.createObjectURL(blob), 'download': 'board.json', 'style': 'display:none' });
		document.body.appendChild(link);
		link.click();
		document.body.removeChild(link);
		window.setTimeout(function() { URL.revokeObjectURL(link.href); }, 1000);
	});
}

/* What the theme does not have: a red badge, and long texts (paths, lists of
 * baud rates) that wrap inside their cell rather than widen the page; on a
 * small screen, where the theme lays a table's rows out as blocks, anywhere
 * in a word if need be. */
var style = '#vostrel .label.danger { background-color: var(--error-color-high); color: var(--on-error-color, #fff); }\n' +
	'#vostrel .td { overflow-wrap: break-word; }\n' +
	'@media screen and (max-device-width: 600px) { #vostrel .td { overflow-wrap: anywhere; } }\n' +
	'#vostrel .vostrel-problems .label { margin-left: 0; }';

return view.extend({
	load: function() {
		return Promise.all([
			settle(callBoard()),
			settle(callModem()),
			settle(callRaw('hwinfo')),
			settle(callCheck())
		]).then(function(data) {
			return checkBoard(data[2].value !== NOT_FOUND, data[3]).then(function(check) {
				return data.slice(0, 3).concat([ check ]);
			});
		});
	},

	render: function(data) {
		var board = data[0], modem = data[1], raw = data[2], check = data[3];
		var title = E('h2', { 'name': 'content' }, plain(_('Board')));
		var intro = E('div', { 'class': 'cbi-map-descr' },
			plain(_('The board description of this device, as vostrel reads it from /etc/board.json (or /tmp/board.json).')));
		var findings = isReply(check) ? renderFindings(check.value) : '';
		var view = this;
		var download = function() {
			return E('p', {}, E('button', { 'class': 'cbi-button cbi-button-action vostrel-download',
				'title': _('The board description as this router serves it; passwords and keys read (hidden)'),
				'click': ui.createHandlerFn(view, downloadBoard) }, plain(_('Download board.json'))));
		};
		var problems = isReply(check) ? renderProblems(check.value, check) : '';
		var css = E('style', {}, plain(style));

		if (isDenied(board))
			return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [ title,
				message('warning vostrel-state', [ E('h4', {}, plain(_('No permission'))),
					E('p', {}, plain(_('This login may not read the board description.'))) ]) ]);

		if (!isReply(board)) {
			var rejected = isReply(check) && check.value.status != 3 &&
				(check.value.findings || []).some(function(f) { return f.level == 'error'; });
			var why = board.error ? String(board.error.message)
				: _('the vostrel object answered: %s').format(rpc.getStatusText(board.value));
			// No document to save: the object answers only from a board
			// description it can show.
			return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [ css, title, problems, intro,
				rejected
					? message('error vostrel-state', [ E('h4', {}, plain(_('The board description is rejected'))),
						E('p', {}, plain(_('vostrel does not accept the installed board description; the findings below say why.'))) ])
					: message('warning vostrel-state', [ E('h4', {}, plain(_('No board description'))),
						E('p', {}, plain(_('Neither /etc/board.json nor /tmp/board.json can be read (%s).').format(why))) ]),
				findings ]);
		}

		var b = board.value;
		// The sections of this firmware's own (modems, hardware features,
		// serial devices) where a board has them; a stock OpenWrt board,
		// without "hwinfo", has none.
		var firmware = b.hwinfo != null;
		// What programs using the library's record get on this board, when
		// that is not the board shown here.
		var note = (b.source && b.source.note)
			? message('notice vostrel-source', E('p', {}, plain(b.source.note))) : '';
		return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [
			css, title, problems, intro, note, download(),
			renderModel(b),
			renderNetworks(b),
			renderSwitches(b),
			renderLeds(b),
			(firmware || !isEmpty(b.modems)) ? renderModems(b, isReply(modem) ? modem.value : null) : '',
			firmware ? renderFeatures(b, isReply(raw) ? raw.value.hwinfo : null) : '',
			(firmware || !isEmpty(b.serial)) ? renderSerial(b) : ''
		].concat(renderGeneric(b), [ findings ]));
	},

	handleSaveApply: null,
	handleSave: null,
	handleReset: null
});
