# SPDX-License-Identifier: ISC
# Stand-ins for the OpenWrt build system's include files: just enough to read
# openwrt/Makefile with GNU make outside the SDK and run its Prepare, install
# and InstallDev steps (see openwrt_recipe_test.sh). Not OpenWrt's code.
INCLUDE_DIR:=$(TOPDIR)
INSTALL_DIR:=install -d -m0755
INSTALL_BIN:=install -m0755
INSTALL_DATA:=install -m0644
CP:=cp -fpR
