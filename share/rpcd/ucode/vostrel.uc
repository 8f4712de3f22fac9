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

'use strict';

import * as vostrel from 'vostrel';

// ubusd takes a message of at most 1 MiB; rpcd's reply holds the reply's
// members, the object id and the headers around them. This leaves room for
// those.
const max_reply = 1048576 - 1024;

const NOT_FOUND = 4, INVALID_ARGUMENT = 2, NO_DATA = 5;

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
				return answer(req, vostrel.board());
			}
		},

		raw: {
			args: { section: 'section' },
			call: function(req) {
				const section = req.args.section;
				if (section == null)
					return answer(req, vostrel.raw());
				// A member whose value is null is there: error() tells.
				const value = vostrel.raw(section);
				if (value == null && vostrel.error() != null)
					return req.reply(null, NOT_FOUND);
				return answer(req, { [section]: value });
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
					return answer(req, vostrel.check(), NO_DATA);
				if (profile != 'library' && profile != 'openwrt')
					return req.reply(null, INVALID_ARGUMENT);
				return answer(req, vostrel.check({ profile }), NO_DATA);
			}
		}
	}
};
