# SPDX-License-Identifier: ISC
# Runs inside a fresh mount namespace (see with_board_files in lib.sh):
#   board-files.sh SCRATCH ETC TMP COMMAND...
# Overlays /etc and /tmp with writable layers on a tmpfs mounted at SCRATCH,
# puts copies of ETC and TMP at /etc/board.json and /tmp/board.json ("-": no
# such file), then runs COMMAND. Nothing is written to the real /etc or /tmp.
set -eu
scratch=$1 etc=$2 tmp=$3
shift 3

mount -t tmpfs vostrel-test "$scratch"
for dir in etc tmp; do
	mkdir "$scratch/$dir-upper" "$scratch/$dir-work"
done
# The fallback file is trusted only when it is ours and not writable by
# others. The files go into the upper layers before the overlays hide the
# scratch folder (it may lie below /tmp).
[ "$etc" = - ] || install -m 0644 "$etc" "$scratch/etc-upper/board.json"
[ "$tmp" = - ] || install -m 0644 "$tmp" "$scratch/tmp-upper/board.json"
for dir in etc tmp; do
	mount -t overlay overlay \
		-o "lowerdir=/$dir,upperdir=$scratch/$dir-upper,workdir=$scratch/$dir-work" "/$dir"
done
# A board file of the machine itself is hidden, not removed.
[ "$etc" != - ] || rm -f /etc/board.json
[ "$tmp" != - ] || rm -f /tmp/board.json
exec "$@"
