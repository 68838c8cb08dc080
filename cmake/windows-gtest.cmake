# The Windows side of the tests, included at the top of tests/CMakeLists.txt
# when WIN32. In the cross build GoogleTest is built from its sources in
# /usr/src/googletest (Debian's package googletest) with the cross
# compiler, since libgtest-dev holds host libraries only, and the tests run
# under Wine (see cmake/mingw-i686.cmake).
if(CMAKE_CROSSCOMPILING)
  set(ETRAIL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
  if(NOT EXISTS ${ETRAIL_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${ETRAIL_GTEST_SOURCE}: install Debian's googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${ETRAIL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # find_package(GTest) then finds these targets instead of host libraries.
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/windows)

  # Host paths as the Windows programs see them: Wine shows the Linux root
  # as drive Z:.
  set(ETRAIL_HOST_DRIVE "Z:")

  # Tests are listed when ctest starts, so building needs no Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
else()
  set(ETRAIL_HOST_DRIVE "")
endif()

# The Windows-only tests, added at the end of tests/CMakeLists.txt, once
# the shared test helpers and etrail_add_tests exist.
cmake_language(DEFER CALL include ${CMAKE_SOURCE_DIR}/tests/windows/windows-tests.cmake)
