# CTest tests of a GoogleTest program, one per test suite: every test of `Suite.*` runs in one
# process (--gtest_filter=Suite.*), so that a program's start and end (under the sanitizers half a
# second, LeakSanitizer's scan at exit included) is paid once a suite rather than once a test.
#
# The suites are read from the program itself after it links (test_suites_list.cmake runs its
# --gtest_list_tests once and writes <target>_suites.cmake); what CTest is given for each of them
# (the properties, the working folder) is written here at configure time into <target>_ctest.cmake,
# which CTest reads through the folder's TEST_INCLUDE_FILES and which reads the list in turn. A
# program not built yet shows as one test <target>_NOT_BUILT, which fails.
#
# Names: a suite's own name (`KveReader`, `Prefix/Suite` for a parameterised one); the instances of
# a typed suite (`Suite/0`, `Suite/1`, ...) are one test `Suite` whose filter names each of them; a
# name an earlier program's suite already took is followed by @<target>.
# A suite whose tests all skipped shows as skipped; one with some passed and some skipped passes.
# A suite whose tests are all disabled is listed as disabled, as its tests were.

set(TUNVALE_TEST_SUITES_LIST "${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake")
set(TUNVALE_TEST_SUITES_ADD "${CMAKE_CURRENT_LIST_DIR}/test_suites_add.cmake")

# tunvale_test_suites(<target> WORKING_DIRECTORY <dir> [PROPERTIES <name> <value>...]
#                     [LOCK <suite regex> <resource>])
# Registers <target>'s test suites, each with the PROPERTIES; the suites whose names match the
# regular expression also take RESOURCE_LOCK <resource>.
function(tunvale_test_suites target)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "PROPERTIES;LOCK" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(list_file "${dir}/${target}_suites.cmake")
  set(include_file "${dir}/${target}_ctest.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUTPUT=${list_file}"
      -P ${TUNVALE_TEST_SUITES_LIST}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    BYPRODUCTS ${list_file}
    COMMENT "Listing the test suites of ${target}"
    VERBATIM)

  # Each value goes into the file as a bracket argument, which CMake reads back byte for byte.
  set(properties "")
  foreach(value IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${value}]==]")
  endforeach()
  set(lock_regex "")
  set(lock_resource "")
  if(ARG_LOCK)
    list(GET ARG_LOCK 0 lock_regex)
    list(GET ARG_LOCK 1 lock_resource)
  endif()
  file(GENERATE OUTPUT ${include_file} CONTENT
"# The test suites of ${target}, one CTest test each (written by tunvale_test_suites).
if(EXISTS [==[${list_file}]==])
  set(tunvale_suite_target ${target})
  set(tunvale_suite_program [==[$<TARGET_FILE:${target}>]==])
  set(tunvale_suite_directory [==[${ARG_WORKING_DIRECTORY}]==])
  set(tunvale_suite_properties${properties})
  set(tunvale_suite_lock_regex [==[${lock_regex}]==])
  set(tunvale_suite_lock [==[${lock_resource}]==])
  include([==[${TUNVALE_TEST_SUITES_ADD}]==])
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
