// SPDX-License-Identifier: ISC
'use strict';
'require view';
'require rpc';

/*
 * Status → Board: the board description (/etc/board.json, or /tmp/board.json)
 * as vostrel reads it, from the "vostrel" ubus object: the model, networks,
 * switches with a port map, modems, feature flags, serial devices and the
 * linter's findings on the installed file.
 */

var callBoard = rpc.declare({ object: 'vostrel', method: 'board' });
var callRaw = rpc.declare({ object: 'vostrel', method: 'raw', params: [ 'section' ] });
var callModem = rpc.declare({ object: 'vostrel', method: 'modem' });
var callCheck = rpc.declare({ object: 'vostrel', method: 'check' });

/* A call's outcome: { value } with the reply (an object, or the ubus status
 * number when the object answered with an error), or { error } when the
 * gateway refused the call (no permission, no session, no object). */
function settle(promise) {
	return promise.then(function(value) { return { value: value }; },
		function(error) { return { error: error }; });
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
		return value.length ? value.join(', ') : '-';
	if (typeof(value) == 'boolean')
		return value ? _('yes') : _('no');
	if (typeof(value) == 'object')
		return JSON.stringify(value);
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

/* A table of the theme's kind: a row of titles, then one row per item; a
 * cell is a node, or a value for text(). */
function table(titles, rows) {
	return E('table', { 'class': 'table' }, [
		E('tr', { 'class': 'tr table-titles' }, titles.map(function(title) {
			return E('th', { 'class': 'th' }, plain(title));
		}))
	].concat(rows.map(function(cells) {
		return E('tr', { 'class': 'tr' }, cells.map(function(cell, i) {
			return E('td', { 'class': 'td', 'data-title': titles[i] },
				(cell instanceof Node) ? cell : plain(cell));
		}));
	})));
}

/* Label and value rows, for one record. */
function fields(pairs) {
	return E('table', { 'class': 'table' }, pairs.map(function(pair) {
		return E('tr', { 'class': 'tr' }, [
			E('td', { 'class': 'td left', 'width': '33%' }, plain(pair[0])),
			E('td', { 'class': 'td left' }, (pair[1] instanceof Node) ? pair[1] : plain(pair[1]))
		]);
	}));
}

function renderModel(board) {
	var model = board.model || {}, bridge = board.bridge || {};
	return section('vostrel-model', _('Model'), fields([
		[ _('Name'), model.name ],
		[ _('Identifier'), model.id ],
		[ _('Platform'), model.platform ],
		[ _('Bridge'), bridge.name ? bridge.name + (bridge.macaddr ? ' (' + bridge.macaddr + ')' : '') : '' ],
		[ _('Firmware release'), board.release_version ]
	]));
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
	return section('vostrel-networks', _('Networks'), table(
		[ _('Network'), _('Device'), _('Interface'), _('Protocol'), _('MAC address'), _('Default IP'), _('Ports') ],
		nets.map(function(n) {
			var protos = [ n.proto ];
			if (n.protocol && n.protocol != n.proto)
				protos.push(n.protocol);
			return [ E('strong', {}, plain(n.name)), n.device, n.ifname, protos.filter(Boolean),
				n.macaddr, n.default_ip, portNames(n.ports) ];
		})));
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

/* The port map: one column per switch port, one row per role; each cell
 * says whether the role's VLAN carries the port tagged or untagged. */
function renderPortMap(sw) {
	var nums = {}, roles = (sw.roles || []).map(function(r) {
		var parsed = parseRolePorts(r.ports);
		Object.keys(parsed.ports).forEach(function(n) { nums[n] = true; });
		return { role: r, parsed: parsed };
	});
	var byNum = {};
	(sw.ports || []).forEach(function(p) { nums[p.num] = true; byNum[p.num] = p; });
	var columns = Object.keys(nums).map(Number).sort(function(a, b) { return a - b; });

	var head = E('tr', { 'class': 'tr table-titles' }, [ E('th', { 'class': 'th' }, plain(_('Role'))) ]
		.concat(columns.map(function(num) {
			var p = byNum[num] || {};
			var sub = p.device ? _('CPU (%s)').format(p.device) : (p.role || '');
			return E('th', { 'class': 'th center' }, [
				plain(_('Port %d').format(num)), E('br'), E('small', {}, plain(sub))
			]);
		})));
	var rows = roles.map(function(r) {
		return E('tr', { 'class': 'tr', 'data-role': r.role.role }, [
			E('td', { 'class': 'td' }, [
				E('strong', {}, plain(r.role.role)), E('br'), E('small', {}, plain(r.role.device || ''))
			])
		].concat(columns.map(function(num) {
			var how = r.parsed.ports[num];
			var cell = !how ? plain('-') : how == 'tagged'
				? badge(_('tagged'), 'notice', _('Tagged in this role\'s VLAN'))
				: badge(_('untagged'), 'success', _('Untagged in this role\'s VLAN'));
			return E('td', { 'class': 'td center', 'data-port': num, 'data-mode': how || '' }, cell);
		})));
	});
	var map = E('table', { 'class': 'table vostrel-portmap' }, [ head ].concat(rows));
	var notes = [];
	roles.forEach(function(r) {
		if (r.parsed.unknown.length)
			notes.push(E('p', {}, plain(_('Role %s lists ports this page cannot read: %s')
				.format(r.role.role, r.parsed.unknown.join(' ')))));
	});
	if (!roles.length)
		notes.push(E('p', {}, plain(_('This switch has no roles.'))));
	return [ map ].concat(notes);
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
				sw.reset ? badge(_('reset'), '', _('Reset when configured')) : '' ]),
			E('div', {}, renderPortMap(sw)),
			table([ _('Port'), _('Index'), _('Role'), _('Device'), _('Needs tag'), _('Wants untagged') ],
				(sw.ports || []).map(function(p) {
					return [ p.num, p.index, p.role, p.device, !!p.need_tag, !!p.want_untag ];
				}))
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
	var flags = board.hwinfo || {};
	var names = Object.keys(flags);
	var grid = E('div', {
		'class': 'vostrel-flags',
		'style': 'display:grid;grid-template-columns:repeat(auto-fill,minmax(12em,1fr));gap:.35em .75em'
	}, names.map(function(name) {
		var set = flags[name] === true;
		return E('span', {
			'data-flag': name,
			'data-set': set ? '1' : '0',
			'title': set ? _('Set') : _('Not set'),
			'style': set ? 'font-weight:bold' : 'opacity:.55'
		}, [ E('span', { 'class': 'label' + (set ? ' success' : ''), 'style': 'margin:0 .4em 0 0' },
			plain(set ? '✔' : '–')), plain(name) ]);
	}));
	var content = [ grid ];
	var extra = Object.keys(rawHwinfo || {}).filter(function(name) { return !(name in flags); });
	if (extra.length)
		content.push(E('h4', {}, plain(_('Other hardware information'))),
			fields(extra.map(function(name) { return [ name, rawHwinfo[name] ]; })));
	return section('vostrel-features', _('Hardware features'), content);
}

function renderSerial(board) {
	var serial = board.serial || [];
	if (!serial.length)
		return section('vostrel-serial', _('Serial devices'),
			E('p', { 'class': 'vostrel-none' }, plain(_('This board has no serial devices.'))));
	return section('vostrel-serial', _('Serial devices'), table(
		[ _('Device'), _('Baud rates'), _('Data bits'), _('Stop bits'), _('Parity'), _('Flow control'), _('Duplex') ],
		serial.map(function(s) {
			return [ E('span', {}, [ E('strong', {}, plain(s.device)), s.path ? E('br') : '', s.path ? E('small', {}, plain(s.path)) : '' ]),
				s.bauds, s.data_bits, s.stop_bits, s.parity_types, s.flow_control, s.duplex ];
		})));
}

var levels = { error: 'important', warning: 'warning', note: '' };

function renderFindings(check) {
	var findings = (check && Array.isArray(check.findings)) ? check.findings : [];
	if (!findings.length)
		return '';
	return section('vostrel-check', _('Findings on the board description'), table(
		[ _('Level'), _('File'), _('Where'), _('Message') ],
		findings.map(function(f) {
			var where = f.path || '';
			if (f.line)
				where += (where ? ' ' : '') + _('(line %d, column %d)').format(f.line, f.column || 0);
			return [ E('span', { 'data-level': f.level }, badge(f.level, levels[f.level])), f.file, where,
				f.message + (f.count > 1 ? ' ' + _('(%d times)').format(f.count) : '') ];
		})));
}

return view.extend({
	load: function() {
		return Promise.all([
			settle(callBoard()),
			settle(callModem()),
			settle(callRaw('hwinfo')),
			settle(callCheck())
		]);
	},

	render: function(data) {
		var board = data[0], modem = data[1], raw = data[2], check = data[3];
		var title = E('h2', { 'name': 'content' }, plain(_('Board')));
		var intro = E('div', { 'class': 'cbi-map-descr' },
			plain(_('The board description of this device, as vostrel reads it from /etc/board.json (or /tmp/board.json).')));
		var findings = isReply(check) ? renderFindings(check.value) : '';

		if (isDenied(board))
			return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [ title,
				message('warning vostrel-state', [ E('h4', {}, plain(_('No permission'))),
					E('p', {}, plain(_('This login may not read the board description.'))) ]) ]);

		if (!isReply(board)) {
			var rejected = isReply(check) && check.value.status != 3 &&
				(check.value.findings || []).some(function(f) { return f.level == 'error'; });
			var why = board.error ? String(board.error.message)
				: _('the vostrel object answered: %s').format(rpc.getStatusText(board.value));
			return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [ title, intro,
				rejected
					? message('error vostrel-state', [ E('h4', {}, plain(_('The board description is rejected'))),
						E('p', {}, plain(_('vostrel does not accept the installed board description; the findings below say why.'))) ])
					: message('warning vostrel-state', [ E('h4', {}, plain(_('No board description'))),
						E('p', {}, plain(_('Neither /etc/board.json nor /tmp/board.json can be read (%s).').format(why))) ]),
				findings ]);
		}

		return E('div', { 'class': 'cbi-map', 'id': 'vostrel' }, [
			title, intro,
			renderModel(board.value),
			renderNetworks(board.value),
			renderSwitches(board.value),
			renderModems(board.value, isReply(modem) ? modem.value : null),
			renderFeatures(board.value, isReply(raw) ? raw.value.hwinfo : null),
			renderSerial(board.value),
			findings
		]);
	},

	handleSaveApply: null,
	handleSave: null,
	handleReset: null
});
