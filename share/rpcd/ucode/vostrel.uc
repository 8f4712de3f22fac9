// SPDX-License-Identifier: ISC
// The board description on ubus: the object "vostrel" on rpcd's ucode host,
// which runs this script inside rpcd and serves the object it returns. The
// answers come from the ucode module vostrel (lib/ucode/vostrel.so), read by
// the library's own rules and rebuilt whenever a board file changes.
//
// rpcd checks the arguments against the "args" of each method: a missing
// method is status 3, an argument of another name or type status 2. Besides:
//   4 (not found)   no board description, no such top-level member or modem
//   2 (invalid)     a bad argument rpcd does not catch (both id and num, a
//                   profile that is neither "library" nor "openwrt")
//   5 (no data)     a reply that would not fit one ubus message: sent as it
//                   is, it would make ubusd drop rpcd from the bus, and every
//                   object rpcd serves with it
// Access is granted by the group "vostrel" (share/rpcd/acl.d/vostrel.json).
//
// The replies never carry the first-boot secrets OpenWrt's generator may
// store: everything in "credentials" (the root password, its hash, the SSH
// login keys) and the default Wi-Fi keys, wlan.defaults.ssids.*.key. A
// secret that is set reads "(hidden)" (a list keeps its length), and a
// finding of check about one says so without its message, which may quote
// the value ("write \"1234\", not 1234"); local scripts, which need them,
// read them through the module itself.

'use strict';

import * as vostrel from 'vostrel';

// ubusd takes a message of at most 1 MiB; rpcd's reply holds the reply's
// members, the object id and the headers around them. This leaves room for
// those.
const max_reply = 1048576 - 1024;

const NOT_FOUND = 4, INVALID_ARGUMENT = 2, NO_DATA = 5;

const HIDDEN = '(hidden)';

// That a secret is set, not the secret.
function hidden(value) {
	if (value == null)
		return value;
	if (type(value) == 'array')
		return map(value, () => HIDDEN);
	return HIDDEN;
}

function hide_credentials(credentials) {
	if (type(credentials) != 'object')
		return hidden(credentials);
	let out = {};
	for (let name, value in credentials)
		out[name] = hidden(value);
	return out;
}

// A copy of "wlan" with each default SSID's key hidden; the rest as it is.
function hide_wlan(wlan) {
	const ssids = type(wlan) == 'object' && type(wlan.defaults) == 'object' ? wlan.defaults.ssids : null;
	if (type(ssids) != 'object')
		return wlan;
	let out_ssids = {};
	for (let band, ssid in ssids) {
		if (type(ssid) == 'object' && exists(ssid, 'key'))
			ssid = { ...ssid, key: hidden(ssid.key) };
		out_ssids[band] = ssid;
	}
	return { ...wlan, defaults: { ...wlan.defaults, ssids: out_ssids } };
}

// The sections that hold secrets, and how each is shown.
const secret_sections = { credentials: hide_credentials, wlan: hide_wlan };

function hide_section(name, value) {
	const hide = secret_sections[name];
	return hide ? hide(value) : value;
}

// A document (the raw one or the board's) with its secrets hidden.
function hide_secrets(doc) {
	if (type(doc) != 'object')
		return doc;
	let out = {};
	for (let name, value in doc)
		out[name] = hide_section(name, value);
	return out;
}

// Whether a finding's path (as check writes it: credentials.root_password_plain,
// wlan.defaults.ssids.all.key, ...ssids["a.b"].key, with "[0..1] (2 entries)"
// after a run of list entries) names a secret or something inside one.
function secret_path(path) {
	return type(path) == 'string' && (match(path, /^credentials($|[.[ ])/) != null ||
		match(path, /^wlan\.defaults\.ssids(\.[^.[]+|\[[^]]*\])\.key($|[.[ ])/) != null);
}

function hide_findings(reply) {
	if (type(reply?.findings) != 'array')
		return reply;
	return { ...reply, findings: map(reply.findings, (f) => secret_path(f?.path)
		? { ...f, message: 'about a secret, which the bus does not show: run vostrel check on the router' }
		: f) };
}

// A reply, or the status that stands for it.
function answer(req, reply, status) {
	if (reply == null)
		return req.reply(null, status ?? NOT_FOUND);
	if (vostrel.message_size(reply) > max_reply)
		return req.reply(null, NO_DATA);
	return reply;
}

return {
	vostrel: {
		board: {
			call: function(req) {
				return answer(req, hide_secrets(vostrel.board()));
			}
		},

		raw: {
			args: { section: 'section' },
			call: function(req) {
				const section = req.args.section;
				if (section == null)
					return answer(req, hide_secrets(vostrel.raw()));
				// A member whose value is null is there: error() tells.
				const value = vostrel.raw(section);
				if (value == null && vostrel.error() != null)
					return req.reply(null, NOT_FOUND);
				return answer(req, { [section]: hide_section(section, value) });
			}
		},

		feature: {
			args: { name: 'name' },
			call: function(req) {
				const name = req.args.name;
				if (name == null)
					return req.reply(null, INVALID_ARGUMENT);
				const value = vostrel.feature(name);
				return answer(req, value == null ? null : { name, value });
			}
		},

		modem: {
			args: { id: 'id', num: 32 },
			call: function(req) {
				const id = req.args.id, num = req.args.num;
				if (id != null && num != null)
					return req.reply(null, INVALID_ARGUMENT);
				if (id != null)
					return answer(req, vostrel.modem({ id }));
				if (num != null)
					return answer(req, vostrel.modem({ num }));
				return answer(req, vostrel.modem());
			}
		},

		check: {
			args: { profile: 'profile' },
			call: function(req) {
				const profile = req.args.profile;
				if (profile == null)
					return answer(req, hide_findings(vostrel.check()), NO_DATA);
				if (profile != 'library' && profile != 'openwrt')
					return req.reply(null, INVALID_ARGUMENT);
				return answer(req, hide_findings(vostrel.check({ profile })), NO_DATA);
			}
		}
	}
};
