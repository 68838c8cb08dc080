# The Debian package, made with CPack: configure with
# -DCMAKE_INSTALL_PREFIX=/usr (so that the program looks for /etc/etrail
# and the system files below go to /etc and /var), build, then run
# `cpack -G DEB` in the build directory, which receives
# etrail_<version>-<release>_<architecture>.deb.
#
# The package holds the components etrail (the program, its manual page
# and documentation) and debian: the conffiles, the systemd timer and
# service, the working and spool directories (owned by the user ftn, which
# the postinst makes) and the Debian changelog. The debian component is left out
# of a plain `cmake --install`, which thus writes nothing outside its
# prefix; `cmake --install <build> --component debian` installs it alone.
# The message library (component fidomsg) is not in the package.

set(ETRAIL_MAINTAINER "Echotrail developers <etrail@echotrail.invalid>")
set(ETRAIL_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})

set(CPACK_PACKAGE_NAME etrail)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(ETRAIL_DEB_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_PACKAGE_VENDOR "Echotrail developers")
set(CPACK_PACKAGE_CONTACT "${ETRAIL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ETRAIL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "draws the paths of FidoNet echomail areas from PATH lines")
set(CPACK_PACKAGE_DESCRIPTION "Echotrail (etrail) is a console utility for a FidoNet node. It reads the
type-2 mail packets waiting in a directory, keeps per echo area a small
database of the links between systems that the PATH lines of the area's
echomail show, and writes per area a report that draws the tree of systems
through which the area's mail reaches the node. etrail-map merges the
link exports of many nodes into per-area web pages: the systems each node
depends on alone, loops and stopped feeds.")
# etrail-map draws its pictures with Graphviz's dot when it is there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS graphviz)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The system files have absolute destinations: staged below DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL etrail debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${ETRAIL_DEBIAN_DIR}/conffiles ${ETRAIL_DEBIAN_DIR}/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The dependencies are computed from the program's libraries when
# dpkg-shlibdeps (dpkg-dev) and file are there to do it.
find_program(ETRAIL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(ETRAIL_FILE file)
# The postinst makes the user ftn with adduser.
if(ETRAIL_DPKG_SHLIBDEPS AND ETRAIL_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libc6, libstdc++6, libarchive13")
endif()
# cpack refuses a build configured for another prefix (package-check.cmake).
set(CPACK_ETRAIL_CONFIGURED_PREFIX ${CMAKE_INSTALL_PREFIX})
# ... and one that links the shared libarchive.
set(CPACK_ETRAIL_STATIC_LIBARCHIVE ${ETRAIL_LINKS_STATIC_LIBARCHIVE})
set(CPACK_PROJECT_CONFIG_FILE ${ETRAIL_DEBIAN_DIR}/package-check.cmake)

# The copyright file (Debian's machine-readable format, its licence text
# taken from LICENSE), in every install of the program.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE ETRAIL_LICENSE)
string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" ETRAIL_LICENSE_TEXT "${ETRAIL_LICENSE}")
string(STRIP "${ETRAIL_LICENSE_TEXT}" ETRAIL_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" ETRAIL_LICENSE_TEXT "${ETRAIL_LICENSE_TEXT}")
string(REPLACE "\n" "\n " ETRAIL_LICENSE_TEXT " ${ETRAIL_LICENSE_TEXT}")
# A program linked with libarchive's static archive holds libarchive's code:
# its copyright file names it and its licence.
set(ETRAIL_COPYRIGHT_LIBARCHIVE "")
if(ETRAIL_LINKS_STATIC_LIBARCHIVE)
  file(READ ${ETRAIL_DEBIAN_DIR}/copyright-libarchive ETRAIL_COPYRIGHT_LIBARCHIVE)
endif()
configure_file(${ETRAIL_DEBIAN_DIR}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${ETRAIL_DOCDIR})

# The Debian changelog, gzipped as Debian wants it.
configure_file(${ETRAIL_DEBIAN_DIR}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
set(ETRAIL_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${ETRAIL_CHANGELOG_GZ}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${ETRAIL_GZIP} -DIN=${CMAKE_BINARY_DIR}/debian/changelog -DOUT=${ETRAIL_CHANGELOG_GZ}
          -P ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog ${CMAKE_SOURCE_DIR}/cmake/gzip.cmake VERBATIM)
add_custom_target(etrail_debian_changelog ALL DEPENDS ${ETRAIL_CHANGELOG_GZ})
install(FILES ${ETRAIL_CHANGELOG_GZ} DESTINATION ${ETRAIL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

# The conffiles (listed in conffiles) and the directories the default
# configuration names.
set(ETRAIL_SYSCONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR})
install(FILES ${ETRAIL_DEBIAN_DIR}/etrail.cfg DESTINATION ${ETRAIL_SYSCONFDIR}/etrail
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${ETRAIL_DEBIAN_DIR}/etrail.cron.d DESTINATION ${ETRAIL_SYSCONFDIR}/cron.d RENAME etrail
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${ETRAIL_DEBIAN_DIR}/etrail.logrotate DESTINATION ${ETRAIL_SYSCONFDIR}/logrotate.d RENAME etrail
  COMPONENT debian EXCLUDE_FROM_ALL)
# The systemd timer and service run etrail as ftn, as the cron file's
# example does; neither is enabled by the package.
install(FILES ${ETRAIL_DEBIAN_DIR}/etrail.service ${ETRAIL_DEBIAN_DIR}/etrail.timer DESTINATION /lib/systemd/system
  COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/lib/etrail COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_FULL_LOCALSTATEDIR}/spool/etrail COMPONENT debian EXCLUDE_FROM_ALL)
# Lintian tags that do not apply to this package, each with its reason.
install(FILES ${ETRAIL_DEBIAN_DIR}/etrail.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME etrail COMPONENT debian EXCLUDE_FROM_ALL)

include(CPack)
