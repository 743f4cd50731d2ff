# Writes the CTest file of one gtest program, one test per suite; run by
# zel_discover_tests after each build as
#   cmake -D EXECUTABLE=... -D CTEST_FILE=... -D WORKING_DIR=... -D CASE_TIMEOUT=...
#         -D PROPERTIES=... -P ZelTestSuites.cmake
# Disabled suites and cases are left out, as a plain run of the program does.

execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIR}
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXECUTABLE} failed (${result}):\n${listing}${errors}")
endif()

# A suite's time limit: a case's own, plus a share for each further case.
set(per_case_share 20)

string(REPLACE ";" " " properties "${PROPERTIES}")
set(script "")
set(suite "")
set(cases 0)

macro(flush_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    math(EXPR timeout "${CASE_TIMEOUT} + ${per_case_share} * (${cases} - 1)")
    string(APPEND script
      "add_test([==[${suite}.*]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[${skip_line}]==] ${properties})\n")
  endif()
endmacro()

# The line the test programs' main prints when every case that ran was skipped.
set(skip_line "Every test that ran was skipped\\.")

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([A-Za-z0-9_/]+)")
    # A case of the current suite; parameterised ones add "# GetParam() = ...".
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR cases "${cases} + 1")
    endif()
  elseif(line MATCHES "^([A-Za-z0-9_/]+)\\.")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(cases 0)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
flush_suite()

file(WRITE ${CTEST_FILE} "${script}")
