# zel_discover_tests(<target> [TIMEOUT <seconds>] [BATCH_CASES <count>]
#                    [PROPERTIES <name> <value>...])
#
# Registers the gtest cases of <target> with CTest after each build. With
# ZEL_TESTS_BY_SUITE off, one CTest test per case ("Suite.Case"), as
# gtest_discover_tests does; with it on, one per test suite, named "Suite.*"
# and run as --gtest_filter=Suite.*, so a suite's cases share one process
# start and exit (a sanitizer build's large runner spends a good part of a
# short case's time there). With BATCH_CASES, neighbouring small suites
# share one such test of up to that many cases (ZelTestSuites.cmake). TIMEOUT
# is a case's; a test's grows with its cases. A test whose cases were all
# skipped is reported as skipped.
function(zel_discover_tests target)
  cmake_parse_arguments(arg "" "TIMEOUT;BATCH_CASES" "PROPERTIES" ${ARGN})
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  if(NOT ZEL_TESTS_BY_SUITE)
    # NO_PRETTY_VALUES keeps CMake from appending the printed parameter
    # (padding bytes, addresses) to the names of parameterised cases.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES TIMEOUT ${arg_TIMEOUT} ${arg_PROPERTIES})
    return()
  endif()
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${target}> -D CTEST_FILE=${tests_file}
      -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR} -D CASE_TIMEOUT=${arg_TIMEOUT} -D BATCH_CASES=${arg_BATCH_CASES}
      "-D PROPERTIES=${arg_PROPERTIES}"
      -P ${CMAKE_SOURCE_DIR}/cmake/ZelTestSuites.cmake
    VERBATIM)
  # The list is written when the program is linked: a change to how it is
  # written links the program again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/ZelTestSuites.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n"
    "  include(\"${tests_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
