# Read by cpack for each generator it runs.
# The Debian package always installs into /usr, as a distribution's packages do; the files that
# name the install's directories are written for that prefix when cpack installs into it.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
# A cross build's packaging tools come first.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_SKIRMORA_CROSS_TOOLS)
    set(ENV{PATH} "${CPACK_SKIRMORA_CROSS_TOOLS}:$ENV{PATH}")
endif()
