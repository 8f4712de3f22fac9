#!/bin/sh
# SPDX-License-Identifier: ISC
# A board file on a file system whose times have whole seconds (ext4 with
# 128-byte inodes, as JFFS2 on a router's overlay): rewritten in place with
# the same size within the second of the last read, it keeps its device,
# inode, size and times, and only the racy-snapshot rule tells the binding
# to read it again.
#
#   coarse_clock.sh WORK -- CHECKER...
#
# Makes an 8 MB image in WORK, formats it with mkfs.ext4 -I 128, loop-mounts
# it in a private mount namespace and runs CHECKER with VOSTREL_TEST_PRIMARY
# naming a file on it. Exit status 77 (skipped), with the reason, without
# root, mkfs.ext4, a free loop device or a private mount namespace.
set -eu
work=$1
shift 2
skip() { printf 'SKIP: %s\n' "$*"; exit 77; }

if [ "${VOSTREL_COARSE_INSIDE:-}" != 1 ]; then
	[ "$(id -u)" -eq 0 ] || skip "not root: a loop mount needs root"
	command -v mkfs.ext4 >/dev/null 2>&1 || skip "no mkfs.ext4 (Debian's e2fsprogs)"
	command -v losetup >/dev/null 2>&1 && losetup -f >/dev/null 2>&1 ||
		skip "no free loop device"
	unshare --mount true 2>/dev/null || skip "no private mount namespace (unshare --mount)"
	VOSTREL_COARSE_INSIDE=1 exec unshare --mount --propagation private sh "$0" "$work" -- "$@"
fi

mkdir -p "$work/mnt"
img=$work/ext4-128.img
rm -f "$img"
truncate -s 8M "$img"
mkfs.ext4 -q -F -I 128 "$img" 2>/dev/null
mount -o loop "$img" "$work/mnt" 2>/dev/null || skip "cannot loop-mount an ext4 image"
trap 'umount "$work/mnt"' EXIT
touch "$work/mnt/probe"
case $(stat -c %y "$work/mnt/probe") in
*.000000000*) ;;
*) echo "FAIL: ext4 with 128-byte inodes keeps more than whole seconds here" >&2; exit 1 ;;
esac
VOSTREL_TEST_PRIMARY=$work/mnt/board.json "$@"
