# Run after a GoogleTest program links (cmake -D PROGRAM=<program> -D OUTPUT=<file> -P this file):
# lists the program's tests once and writes OUTPUT, one tunvale_suite(<name> <filter> <runnable>)
# call per test suite for CTest to read (test_suites_add.cmake defines it).
#
# --gtest_list_tests prints each suite at the start of a line, ending in a dot, and its tests under
# it indented by two spaces; either may be followed by a comment (`# TypeParam = ...`,
# `# GetParam() = ...`), which holds the printed parameter and is dropped here.
if(NOT PROGRAM OR NOT OUTPUT)
  message(FATAL_ERROR "test_suites_list.cmake needs -D PROGRAM=<program> -D OUTPUT=<file>")
endif()
execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

# The comments go first; what is left of a line that could split the list (a semicolon, a bracket
# from a stray line the program printed) is blanked before the lines become a list.
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REGEX REPLACE "[][;\\]" " " listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

# A group per suite, the instances of a typed suite (Suite/0, Suite/1, ...) in one group named
# without the number; each group's filter names its suites exactly (`Suite/0.*:Suite/1.*`).
# GoogleTest leaves out a test whose suite or own name starts with DISABLED_ (or a /DISABLED_
# part): such tests are not counted as runnable.
set(groups "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "/[0-9]+$" "" group "${suite}")
    if(NOT DEFINED filter_${group})
      list(APPEND groups "${group}")
      set(filter_${group} "${suite}.*")
      set(runnable_${group} 0)
    else()
      string(APPEND filter_${group} ":${suite}.*")
    endif()
  elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
    set(test "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "(^|/)DISABLED_")
      math(EXPR runnable_${group} "${runnable_${group}} + 1")
    endif()
  endif()
endforeach()

if(NOT groups)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests listed no test:\n${listing}")
endif()
set(content "# The test suites of ${PROGRAM} (written by test_suites_list.cmake after it linked).\n")
foreach(group IN LISTS groups)
  string(APPEND content "tunvale_suite(${group} ${filter_${group}} ${runnable_${group}})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
