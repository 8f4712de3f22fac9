# SPDX-License-Identifier: ISC
# Sourced at the end of every library file of the private root: what a board
# reads from its flash, its eMMC, its NVRAM or sysfs gets an answer here, a
# locally administered MAC address derived from the board id and from what
# was asked (the same board and the same question give the same address on
# every run). Only readers that the generator's own files define, or that
# are programs of the device's firmware, are answered: a function the set
# lacks stays missing, and the run reports it.

# 02:B1:B2:B3 from the board id (set by the runner), two bytes from the
# question (the sysfs files the runner writes end in f0:0N instead).
_bd_mac() {
	local sum
	sum=$(printf '%s' "$*" | cksum)
	sum=${sum%% *}
	printf '%s:%02x:%02x\n' "$_BD_MACBASE" $(((sum >> 8) & 255)) $((sum & 255))
}

for _bd_reader in \
	mtd_get_mac_ascii mtd_get_mac_text mtd_get_mac_binary mtd_get_mac_binary_ubi \
	mtd_get_mac_encrypted_arcadyan mtd_get_mac_encrypted_deco mtd_get_mac_uci_config_ubi \
	mmc_get_mac_ascii mmc_get_mac_binary nvmem_get_mac_binary \
	get_mac_binary get_mac_ascii macaddr_generate_from_mmc_cid k2t_get_mac \
	fritz_tffs fconfig nvram
do
	eval "$_bd_reader() { _bd_mac $_bd_reader \"\$@\"; }"
done
unset _bd_reader

# uci would read and write the build host's /etc/config. At first boot the
# firmware's configuration is not written yet: every entry is missing.
uci() {
	echo "uci: Entry not found" >&2
	return 1
}

# Commands that would act on the build host itself (its network, its
# modules, its flash tools, its log, its power) are not run: each says so
# and fails, and the run reports the line.
for _bd_refused in \
	reboot poweroff halt mount umount insmod rmmod modprobe ip ifconfig swconfig \
	sysctl mtd fw_setenv fw_printenv logger
do
	eval "$_bd_refused() { echo \"$_bd_refused: not run on the build host\" >&2; return 1; }"
done
unset _bd_refused
