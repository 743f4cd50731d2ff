# Writes the CTest file of one gtest program, one test per suite; run by
# zel_discover_tests after each build as
#   cmake -D EXECUTABLE=... -D CTEST_FILE=... -D WORKING_DIR=... -D CASE_TIMEOUT=...
#         -D BATCH_CASES=... -D PROPERTIES=... -P ZelTestSuites.cmake
# Disabled suites and cases are left out, as a plain run of the program does.
# With BATCH_CASES above 0, neighbouring small suites share one test of up to
# that many cases, named by its filter ("A.*:B.*"), so `ctest -R` by a
# suite's name still finds it; a suite whose name ends in "Threads" stays a
# test of its own (the TSan build selects those by name).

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
if(NOT BATCH_CASES)
  set(BATCH_CASES 0)
endif()

set(script "")
set(suite "")
set(cases 0)
# The suites gathered for the next test, and their cases.
set(batch "")
set(batch_cases 0)

macro(flush_batch)
  if(NOT batch STREQUAL "")
    math(EXPR timeout "${CASE_TIMEOUT} + ${per_case_share} * (${batch_cases} - 1)")
    string(APPEND script
      "add_test([==[${batch}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${batch}]==])\n"
      "set_tests_properties([==[${batch}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[${skip_line}]==] ${properties})\n")
  endif()
  set(batch "")
  set(batch_cases 0)
endmacro()

macro(flush_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    math(EXPR joined "${batch_cases} + ${cases}")
    if(suite MATCHES "Threads$" OR joined GREATER BATCH_CASES)
      flush_batch()
    endif()
    if(batch STREQUAL "")
      set(batch "${suite}.*")
    else()
      string(APPEND batch ":${suite}.*")
    endif()
    math(EXPR batch_cases "${batch_cases} + ${cases}")
    if(suite MATCHES "Threads$" OR batch_cases GREATER_EQUAL BATCH_CASES)
      flush_batch()
    endif()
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
flush_batch()

file(WRITE ${CTEST_FILE} "${script}")
