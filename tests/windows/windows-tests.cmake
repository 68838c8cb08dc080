# Windows-only tests, run under Wine in the cross build beside the shared
# unit tests. Included by cmake/windows-gtest.cmake at the end of
# tests/CMakeLists.txt.
set(ETRAIL_WINDOWS_TESTS ${CMAKE_SOURCE_DIR}/tests/windows)

add_library(etrail_windows_test_support STATIC ${ETRAIL_WINDOWS_TESTS}/win_support.cpp)
target_link_libraries(etrail_windows_test_support PUBLIC etrail_test_support)
# Scratch directories on a second drive: under Wine the build directory is
# on Z:, the Linux root, while the temporary directory is on C:.
target_compile_definitions(etrail_windows_test_support
                           PRIVATE ETRAIL_OTHER_DRIVE_DIR="${ETRAIL_HOST_DRIVE}${CMAKE_CURRENT_BINARY_DIR}")

etrail_add_tests(windows_platform_tests
  ${ETRAIL_WINDOWS_TESTS}/platform_win32_test.cpp
  ${ETRAIL_WINDOWS_TESTS}/cdir_win32_test.cpp
  LIBS etrail_lib etrail_windows_test_support)

etrail_add_tests(windows_run_tests ${ETRAIL_WINDOWS_TESTS}/run_win32_test.cpp LIBS etrail_windows_test_support)
target_compile_definitions(windows_run_tests PRIVATE ETRAIL_EXE="${ETRAIL_HOST_DRIVE}$<TARGET_FILE:etrail>")
add_dependencies(windows_run_tests etrail)
