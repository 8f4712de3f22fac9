# SPDX-License-Identifier: ISC
# What `cmake --install` puts in place, under the GNU directory names:
#
#   lib/libvostrel.so.1.0.0, libvostrel.so.1, libvostrel.so   the shared library
#   lib/libvostrel.a                  only with -DVOSTREL_INSTALL_STATIC=ON
#   lib/libvostrel-tools.so.0         the private object of the command and the
#                                     modules (no development link)
#   include/vostrel.h                 the public header (no libubox header: the
#                                     bundled layer stays inside the library)
#   bin/vostrel                       the command, when it is part of the build
#   bin/vostrel-board-d               with it, the build host's run of a target's
#   share/vostrel/board-d/            board.d scripts, and its parts
#   lib/ucode/vostrel.so              the ucode module, when ucode's headers are found
#   share/rpcd/ucode/vostrel.uc       with it, the ubus object "vostrel" on rpcd's ucode host
#   share/rpcd/acl.d/vostrel.json     and its access list (the group "vostrel")
#   lib/pkgconfig/vostrel.pc          for pkg-config
#   lib/cmake/vostrel/                for find_package(vostrel): vostrel::vostrel,
#                                     and vostrel::vostrel_static with the archive
#
# With -DVOSTREL_INSTALL_LUCI=ON, the LuCI application luci-app-vostrel too:
#   share/luci/menu.d/luci-app-vostrel.json      the menu entry Status, Board
#   share/rpcd/acl.d/luci-app-vostrel.json       its access-list group
#   VOSTREL_LUCI_WWWDIR/luci-static/resources/view/status/vostrel.js
#                                     the page (LuCI's document root, /www on
#                                     OpenWrt, outside the prefix)
#
# Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(VOSTREL_INSTALL_STATIC "Install the static archive libvostrel.a too" OFF)

set(VOSTREL_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vostrel)

install(TARGETS vostrel EXPORT vostrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/vostrel.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(VOSTREL_INSTALL_STATIC)
  # Not part of the export set: its link interface names build-tree targets.
  # The package file describes the installed archive itself.
  install(TARGETS vostrel_static ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS vostrel_tools LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
# The command and the modules find it from where they are installed, also
# under a prefix the loader does not search (an OpenWrt build, which skips
# run paths, finds it in /usr/lib).
function(vostrel_find_tools_from target dir)
  if(IS_ABSOLUTE "${dir}")
    set(from "${dir}")
  else()
    set(from "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(to "${CMAKE_INSTALL_LIBDIR}")
  else()
    set(to "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
  endif()
  file(RELATIVE_PATH rel "${from}" "${to}")
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${rel}")
endfunction()
vostrel_find_tools_from(vostrel_tool ${CMAKE_INSTALL_BINDIR})
# The private object finds libvostrel.so.1 beside it the same way: a module
# that uses none of the library's names itself does not name it (--as-needed),
# and a run path is not passed on to the objects a module loads.
vostrel_find_tools_from(vostrel_tools ${CMAKE_INSTALL_LIBDIR})
if(TARGET vostrel_ucode)
  vostrel_find_tools_from(vostrel_ucode lib/ucode)
endif()
if(TARGET vostrel_lua)
  vostrel_find_tools_from(vostrel_lua ${VOSTREL_LUA_INSTALL_DIR})
endif()
if(TARGET vostrel_tool)
  install(TARGETS vostrel_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES tools/vostrel.1 tools/board-d/vostrel-board-d.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/tools/board-d-install/vostrel-board-d
    DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(TRANSFORM BOARD_D_PARTS PREPEND tools/board-d/ OUTPUT_VARIABLE _board_d_parts)
  install(FILES ${_board_d_parts} DESTINATION ${CMAKE_INSTALL_DATADIR}/vostrel/board-d)
endif()
# rpcd looks for its ucode scripts and access lists in these folders of its
# own prefix, whatever the GNU directory names say. The module itself is
# installed by bindings/ucode.
if(TARGET vostrel_ucode)
  install(FILES share/rpcd/ucode/vostrel.uc DESTINATION share/rpcd/ucode)
  install(FILES share/rpcd/acl.d/vostrel.json DESTINATION share/rpcd/acl.d)
endif()

option(VOSTREL_INSTALL_LUCI "Install the LuCI application luci-app-vostrel" OFF)
set(VOSTREL_LUCI_WWWDIR "/www" CACHE PATH "LuCI's document root, for luci-app-vostrel")
if(VOSTREL_INSTALL_LUCI)
  set(_vostrel_luci ${CMAKE_CURRENT_SOURCE_DIR}/luci/luci-app-vostrel)
  install(FILES ${_vostrel_luci}/htdocs/luci-static/resources/view/status/vostrel.js
    DESTINATION ${VOSTREL_LUCI_WWWDIR}/luci-static/resources/view/status)
  install(FILES ${_vostrel_luci}/root/usr/share/luci/menu.d/luci-app-vostrel.json
    DESTINATION share/luci/menu.d)
  install(FILES ${_vostrel_luci}/root/usr/share/rpcd/acl.d/luci-app-vostrel.json
    DESTINATION share/rpcd/acl.d)
endif()

# What a program needs besides the library when it links the archive (or
# asks pkg-config for --static): json-c always, and libubox with the system
# backend (not libblobmsg_json: the library converts JSON itself). The
# bundled layer is inside the archive.
if(VOSTREL_UBOX_BACKEND STREQUAL "system")
  set(VOSTREL_UBOX_LINK_NAMES ubox)
else()
  set(VOSTREL_UBOX_LINK_NAMES "")
endif()

# --- pkg-config. json-c ships a .pc file and goes in Requires.private.
# OpenWrt's libubox ships none, so naming it in Requires.private would make
# every pkg-config query for vostrel fail; its libraries go in Libs.private
# instead, found in the same libdir as ours on OpenWrt.
set(VOSTREL_PC_LIBS_PRIVATE "")
if(VOSTREL_UBOX_LINK_NAMES)
  list(TRANSFORM VOSTREL_UBOX_LINK_NAMES PREPEND "-l" OUTPUT_VARIABLE _vostrel_flags)
  string(JOIN " " VOSTREL_PC_LIBS_PRIVATE "Libs.private:" ${_vostrel_flags})
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VOSTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VOSTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# The prefix is the one of the install itself, so that
# `cmake --install --prefix DIR` writes DIR: the file is configured in two
# steps, the second at install time.
set(VOSTREL_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(cmake/vostrel.pc.in vostrel.pc.install @ONLY)
install(CODE "configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/vostrel.pc.install\"
                             \"${CMAKE_CURRENT_BINARY_DIR}/vostrel.pc\" @ONLY)")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vostrel.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- CMake package; relocatable, like the exported targets.
set(VOSTREL_ARCHIVE_FILE
  ${CMAKE_INSTALL_LIBDIR}/${CMAKE_STATIC_LIBRARY_PREFIX}vostrel${CMAKE_STATIC_LIBRARY_SUFFIX})
configure_package_config_file(cmake/vostrelConfig.cmake.in vostrelConfig.cmake
  INSTALL_DESTINATION ${VOSTREL_CMAKE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR VOSTREL_ARCHIVE_FILE)
write_basic_package_version_file(vostrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(EXPORT vostrelTargets NAMESPACE vostrel::
  DESTINATION ${VOSTREL_CMAKE_INSTALL_DIR})
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/vostrelConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/vostrelConfigVersion.cmake
  DESTINATION ${VOSTREL_CMAKE_INSTALL_DIR})
