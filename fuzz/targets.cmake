# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay runners of the normal test run (tests/fuzz_replay).
#   etrail_fuzz_entry(<executable> <target>) adds the target's entry point,
#   its helpers and its libraries to an executable.
set(ETRAIL_FUZZ_TARGETS packet harvest config database loops message addr strtok hudson export)
set(ETRAIL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

function(etrail_fuzz_entry executable target)
  target_sources(${executable} PRIVATE ${ETRAIL_FUZZ_DIR}/targets/${target}_fuzzer.cpp
                                       ${ETRAIL_FUZZ_DIR}/fuzz_support.cpp)
  target_include_directories(${executable} PRIVATE ${CMAKE_SOURCE_DIR})
  if(target MATCHES "^(packet|harvest|config|database|bundle)$")
    # The tests' file systems, built in: the fuzz build has no test libraries.
    target_sources(${executable} PRIVATE ${ETRAIL_FUZZ_DIR}/run_state.cpp
                                         ${CMAKE_SOURCE_DIR}/tests/support/file_systems.cpp)
    target_link_libraries(${executable} PRIVATE etrail_driver)
  elseif(target STREQUAL "loops")
    target_link_libraries(${executable} PRIVATE etrail_linkdb)
  elseif(target STREQUAL "export")
    target_link_libraries(${executable} PRIVATE etrail_map)
  elseif(target MATCHES "^(message|addr|hudson)$")
    target_link_libraries(${executable} PRIVATE fidomsg)
  else()
    target_link_libraries(${executable} PRIVATE etrail_lib)
  endif()
endfunction()

# The bundle reader's target, where the build reads bundles.
if(ETRAIL_LIBARCHIVE)
  list(APPEND ETRAIL_FUZZ_TARGETS bundle)
  if(ETRAIL_LINKS_STATIC_LIBARCHIVE)
    # libarchive's static writers bring its XAR writer along.
    find_library(ETRAIL_LIB_xml2 NAMES xml2)
  endif()
endif()

# The seed corpus writer: fuzz_make_seeds <directory>. The bundle seeds
# are written with libarchive's writers.
function(etrail_fuzz_seed_writer executable)
  add_executable(${executable} ${ETRAIL_FUZZ_DIR}/make_seeds.cpp ${ETRAIL_FUZZ_DIR}/fuzz_support.cpp
                               ${CMAKE_SOURCE_DIR}/tests/support/packet_writer.cpp
                               ${CMAKE_SOURCE_DIR}/tests/support/test_support.cpp)
  target_link_libraries(${executable} PRIVATE fidomsg)
  target_include_directories(${executable} PRIVATE ${CMAKE_SOURCE_DIR})
  if(ETRAIL_LIBARCHIVE)
    target_sources(${executable} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/archive_writer.cpp)
    target_include_directories(${executable} PRIVATE ${LibArchive_INCLUDE_DIRS})
    find_package(ZLIB REQUIRED)
    target_link_libraries(${executable} PRIVATE ${ETRAIL_LIBARCHIVE} ${ETRAIL_LIB_xml2} ZLIB::ZLIB)
    target_compile_definitions(${executable} PRIVATE ETRAIL_BUNDLE_SEEDS)
  endif()
endfunction()
