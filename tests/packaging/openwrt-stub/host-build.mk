# SPDX-License-Identifier: ISC
# HostBuild: gives the recipe the target stub-host-prepare, which runs its
# Host/Prepare step into $(HOST_BUILD_DIR). The CMake invocation of the host
# build is made by the test itself, with CMAKE_HOST_OPTIONS.
define HostBuild
stub-host-prepare:
	$$(call Host/Prepare)
endef
