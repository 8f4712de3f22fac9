# SPDX-License-Identifier: ISC
# The CMake invocation of OpenWrt's cmake.mk is made by the test itself, with
# the recipe's CMAKE_OPTIONS.
