# Finds the GoogleTest targets that windows-gtest.cmake builds from source.
include(FindPackageHandleStandardArgs)
if(TARGET GTest::gtest AND TARGET GTest::gtest_main)
  set(GTEST_LIBRARIES GTest::gtest)
  set(GTEST_MAIN_LIBRARIES GTest::gtest_main)
  set(GTEST_BOTH_LIBRARIES GTest::gtest GTest::gtest_main)
endif()
find_package_handle_standard_args(GTest REQUIRED_VARS GTEST_BOTH_LIBRARIES)
