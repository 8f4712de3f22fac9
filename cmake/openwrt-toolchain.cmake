# SPDX-License-Identifier: ISC
# Cross-compiling for an OpenWrt-style target: Linux, a GCC cross toolchain
# named by its target triplet, and the target's libraries (json-c, libubox) in
# a staging folder rather than on the build host.
#
#   cmake -S . -B build-mips \
#       -DCMAKE_TOOLCHAIN_FILE=cmake/openwrt-toolchain.cmake \
#       -DVOSTREL_TARGET=mips-linux-gnu \
#       -DVOSTREL_STAGING_DIR=$PWD/stage-mips
#
# Parameters (each may also be given as an environment variable of the same
# name; a -D value wins):
#
#   VOSTREL_TARGET         required. The target triplet, the prefix of the
#                          compiler names: mips-linux-gnu or mipsel-linux-gnu
#                          (Debian's g++-mips-linux-gnu, ...), arm-linux-gnueabihf,
#                          mips-openwrt-linux-musl (an OpenWrt toolchain), ...
#                          The first field becomes CMAKE_SYSTEM_PROCESSOR.
#   VOSTREL_TOOLCHAIN_DIR  the folder holding <triplet>-gcc and <triplet>-g++,
#                          e.g. an OpenWrt staging_dir/toolchain-*/bin.
#                          Default: found on PATH.
#   VOSTREL_STAGING_DIR    a folder laid out like the target's root
#                          (usr/include, usr/lib, usr/lib/pkgconfig) holding the
#                          target's libraries, as OpenWrt's
#                          staging_dir/target-*. Install a library there the
#                          OpenWrt way (prefix /usr, DESTDIR=<staging>) or with
#                          <staging>/usr as its prefix; both work.
#   VOSTREL_SYSROOT        passed to the compiler as --sysroot, for toolchains
#                          that need one. Debian's cross compilers do not.
#   VOSTREL_EMULATOR       runs target programs on the build host (CTest and
#                          GoogleTest's test discovery), as a CMake list, e.g.
#                          "qemu-mips;-L;/usr/mips-linux-gnu". Default: when
#                          Debian's cross sysroot /usr/<triplet> exists and
#                          qemu-<cpu> is installed (qemu-user), that pair.
#
# Headers, libraries, CMake packages and pkg-config files are searched for only
# in the staging folder, the sysroot and /usr/<triplet> (Debian's cross
# sysroot), never among the build host's own libraries; programs (pkg-config,
# qemu) come from the host.

foreach(var VOSTREL_TARGET VOSTREL_TOOLCHAIN_DIR VOSTREL_STAGING_DIR
            VOSTREL_SYSROOT VOSTREL_EMULATOR)
  if(NOT DEFINED ${var} AND DEFINED ENV{${var}})
    set(${var} "$ENV{${var}}")
  endif()
endforeach()
if(NOT VOSTREL_TARGET)
  message(FATAL_ERROR "openwrt-toolchain.cmake: set VOSTREL_TARGET to the "
                      "target triplet, e.g. -DVOSTREL_TARGET=mips-linux-gnu")
endif()
# try_compile projects read this file again: hand them the same parameters.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  VOSTREL_TARGET VOSTREL_TOOLCHAIN_DIR VOSTREL_STAGING_DIR VOSTREL_SYSROOT
  VOSTREL_EMULATOR)

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${VOSTREL_TARGET}")

if(VOSTREL_TOOLCHAIN_DIR)
  set(_vostrel_cc_prefix "${VOSTREL_TOOLCHAIN_DIR}/${VOSTREL_TARGET}-")
else()
  set(_vostrel_cc_prefix "${VOSTREL_TARGET}-")
endif()
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER "${_vostrel_cc_prefix}gcc")
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER "${_vostrel_cc_prefix}g++")
endif()
if(VOSTREL_SYSROOT)
  set(CMAKE_SYSROOT "${VOSTREL_SYSROOT}")
endif()

# The target's roots: where its headers and libraries live.
set(_vostrel_roots "")
foreach(root "${VOSTREL_STAGING_DIR}" "${VOSTREL_SYSROOT}" "/usr/${VOSTREL_TARGET}")
  if(root AND IS_DIRECTORY "${root}")
    list(APPEND _vostrel_roots "${root}")
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH ${_vostrel_roots})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config (json-c is found with it) sees the target's .pc files only. The
# sysroot prefix maps the /usr paths of OpenWrt-style .pc files into the
# staging folder; pkgconf leaves paths that already lie inside it alone.
set(_vostrel_pc_dirs "")
foreach(root ${_vostrel_roots})
  list(APPEND _vostrel_pc_dirs
    "${root}/usr/lib/pkgconfig" "${root}/usr/share/pkgconfig" "${root}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" _vostrel_pc_dirs "${_vostrel_pc_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${_vostrel_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
if(VOSTREL_STAGING_DIR)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VOSTREL_STAGING_DIR}")
elseif(VOSTREL_SYSROOT)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VOSTREL_SYSROOT}")
else()
  unset(ENV{PKG_CONFIG_SYSROOT_DIR})
endif()

# Running target programs on the host.
if(DEFINED VOSTREL_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOSTREL_EMULATOR})
elseif(IS_DIRECTORY "/usr/${VOSTREL_TARGET}")
  string(REGEX REPLACE "^i[3-6]86$" "i386" _vostrel_qemu_cpu "${CMAKE_SYSTEM_PROCESSOR}")
  find_program(VOSTREL_QEMU "qemu-${_vostrel_qemu_cpu}")
  if(VOSTREL_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${VOSTREL_QEMU};-L;/usr/${VOSTREL_TARGET}")
  endif()
endif()
