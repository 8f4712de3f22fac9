# SPDX-License-Identifier: ISC
# BuildPackage: reads the package's definition (for its DEPENDS) and gives it
# the target stub-install-<package>, which runs its install step into
# $(STUB_ROOT)/<package>, and stub-postinst-<package> and stub-postrm-<package>,
# which write its script (expanded as the package build expands it) to
# $(STUB_SCRIPT).
define BuildPackage
$(eval $(Package/$(1)))
STUB_DEPENDS_$(1):=$(DEPENDS)
stub-install-$(1):
	$$(call Package/$(1)/install,$$(STUB_ROOT)/$(1))
stub-postinst-$(1):
	$$(file >$$(STUB_SCRIPT),$$(Package/$(1)/postinst))
stub-postrm-$(1):
	$$(file >$$(STUB_SCRIPT),$$(Package/$(1)/postrm))
endef

stub-prepare:
	$(call Build/Prepare)

stub-installdev:
	$(call Build/InstallDev,$(STUB_DEV))

# make print-NAME: the value of a variable.
print-%:
	@echo '$($*)'
