# The Windows archive, made with CPack: in the cross build's directory run
# `cpack -G ZIP`, which writes etrail-<version>-win32.zip. It holds one
# directory, etrail-<version>-win32, with etrail.exe, README.md,
# LICENSE.txt and etrail.cfg.example side by side: the program reads the
# configuration beside it, so a sysop unpacks the directory, copies the
# example to etrail.cfg there and edits it. The message library (component
# fidomsg) is not in the archive.
set(CPACK_PACKAGE_NAME etrail)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Echotrail developers")
set(CPACK_PACKAGE_FILE_NAME etrail-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL etrail)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL_IN_ONE_PACKAGE ON)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${ETRAIL_DOCDIR} RENAME LICENSE.txt)

include(CPack)
