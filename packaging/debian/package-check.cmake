# Read by cpack: the package installs into /usr and /etc, so the build
# must have been configured for the prefix /usr, which also gives the
# program its configuration directory /etc/etrail.
if(NOT CPACK_ETRAIL_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The Debian package needs a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(this one: ${CPACK_ETRAIL_CONFIGURED_PREFIX})")
endif()
# The package's etrail uses the system's shared libarchive, so that
# Debian's security updates of it reach etrail.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ETRAIL_STATIC_LIBARCHIVE)
  message(FATAL_ERROR "The Debian package needs a build that links the shared libarchive: "
                      "configure with -DETRAIL_STATIC_LIBARCHIVE=OFF")
endif()
