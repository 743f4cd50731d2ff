# Writes the CTest file of one gtest program, one test per suite; run by
# zel_discover_tests after each build as
#   cmake -D EXECUTABLE=... -D CTEST_FILE=... -D WORKING_DIR=... -D CASE_TIMEOUT=...
#         -D BATCH_CASES=... -D PROPERTIES=... -P ZelTestSuites.cmake
# Disabled suites and cases are left out, as a plain run of the program does.
# With BATCH_CASES above 0, small suites share one test of up to
# that many cases, named by its filter ("A.*:B.*"), so `ctest -R` by a
# suite's name still finds it; suites whose names end in "Threads" share a
# test only with each other (the TSan build selects those by name).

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
# The suites gathered for the next tests and their cases: one batch for the
# threaded suites, one for the others (a test holds only one kind).
foreach(kind plain threads)
  set(batch_${kind} "")
  set(batch_${kind}_cases 0)
endforeach()

macro(flush_batch kind)
  if(NOT batch_${kind} STREQUAL "")
    math(EXPR timeout "${CASE_TIMEOUT} + ${per_case_share} * (${batch_${kind}_cases} - 1)")
    string(APPEND script
      "add_test([==[${batch_${kind}}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${batch_${kind}}]==])\n"
      "set_tests_properties([==[${batch_${kind}}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIR}]==]"
      " TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION [==[${skip_line}]==] ${properties})\n")
  endif()
  set(batch_${kind} "")
  set(batch_${kind}_cases 0)
endmacro()

macro(flush_suite)
  if(NOT suite STREQUAL "" AND cases GREATER 0)
    set(kind plain)
    if(suite MATCHES "Threads$")
      set(kind threads)
    endif()
    math(EXPR joined "${batch_${kind}_cases} + ${cases}")
    if(joined GREATER BATCH_CASES)
      flush_batch(${kind})
    endif()
    if(batch_${kind} STREQUAL "")
      set(batch_${kind} "${suite}.*")
    else()
      string(APPEND batch_${kind} ":${suite}.*")
    endif()
    math(EXPR batch_${kind}_cases "${batch_${kind}_cases} + ${cases}")
    if(batch_${kind}_cases GREATER_EQUAL BATCH_CASES)
      flush_batch(${kind})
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
    # flush_suite matches names too, which clears CMAKE_MATCH_1.
    set(next_suite "${CMAKE_MATCH_1}")
    flush_suite()
    set(suite "${next_suite}")
    set(cases 0)
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()
flush_suite()
flush_batch(plain)
flush_batch(threads)

file(WRITE ${CTEST_FILE} "${script}")
