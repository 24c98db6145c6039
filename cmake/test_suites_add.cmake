# Read by CTest (from a program's <target>_ctest.cmake, which sets the tunvale_suite_* variables
# first): tunvale_suite(), which the program's list of suites calls once per suite. CTest reads
# its test files with every policy unset; this file asks for those of the CMake it needs.
cmake_policy(VERSION 3.25)

# Shown as skipped: a run in which no test passed and every test that ran skipped. The pattern must
# reach the end of the output: GoogleTest lists failed tests after the skipped ones, and
# LeakSanitizer reports after both, so a run with a failure or a leak is never taken for a skip.
set(tunvale_suite_skipped
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$")

# The suites that run for a minute or more in the sanitizer build, with about how many seconds.
# Their COST puts them first on a fresh build folder: counted by their tests (a few each), they
# would start among the last and end the run alone, a minute or two after every other suite.
set(tunvale_suite_seconds
  LayoutProperty=104 ExportMp3Loudness=57 Fernhollow=52 IntentProperty=45
  ProgramPitch=38 MeasureLoudness=38 ExportAudio=34 Songs/PooledRender=30 NormalizeLoudness=28)

# tunvale_suite(<name> <filter> <runnable tests>): the test <name>, the program run on <filter>;
# with no test to run (every one disabled) it is listed as disabled. Its COST, by which CTest
# starts the costliest tests first when it has no times of an earlier run (a fresh build folder,
# as in CI), is its number of tests, so that a long suite does not start last and end the run
# alone; the times CTest keeps of a run replace it. Two programs may have suites
# of the same name (a library's and the desktop's EditCommand): CTest would give both tests the
# properties set for either, so the one read later (the later program in the build's order, a
# higher layer) is named <name>@<program>, which `ctest -R <name>` still selects.
function(tunvale_suite name filter runnable)
  get_property(taken GLOBAL PROPERTY "tunvale_suite ${name}" SET)
  if(taken)
    set(name "${name}@${tunvale_suite_target}")
  endif()
  set_property(GLOBAL PROPERTY "tunvale_suite ${name}" "${tunvale_suite_target}")
  add_test("${name}" "${tunvale_suite_program}" "--gtest_filter=${filter}")
  set(cost ${runnable})
  foreach(entry IN LISTS tunvale_suite_seconds)
    if(entry MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL name)
      math(EXPR cost "1000 + ${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set_tests_properties("${name}" PROPERTIES
    WORKING_DIRECTORY "${tunvale_suite_directory}"
    SKIP_REGULAR_EXPRESSION "${tunvale_suite_skipped}"
    COST ${cost}
    ${tunvale_suite_properties})
  if(tunvale_suite_lock_regex AND name MATCHES "${tunvale_suite_lock_regex}")
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${tunvale_suite_lock}")
  endif()
  if(runnable EQUAL 0)
    set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
  endif()
endfunction()
