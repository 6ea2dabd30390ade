# Read by cpack for each generator it runs.
# The Debian package always installs into /usr, as a distribution's packages do; the files that
# name the install's directories are written for that prefix when cpack installs into it.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
endif()
