# Helpers that give every library, test, benchmark and fuzz target the same shape.

# Warnings are errors in every preset (and so in CI); a plain configure outside the presets, as a
# packager's build with another compiler may be, keeps them as warnings.
option(TUNVALE_WERROR "Treat warnings in the project's own code as errors" OFF)
set(TUNVALE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(TUNVALE_WERROR)
  list(APPEND TUNVALE_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports overlaps inside std::string's own inlined copies that cannot happen.
  list(APPEND TUNVALE_WARNINGS -Wno-restrict)
endif()
# GCC collects its garbage whenever its heap has grown by 30% since the last collection, from a
# heap of 128 MB on: at -O3 a file of the desktop library went through many collections and spent
# about a tenth of its time in them. A first collection at 512 MB took a large command file from
# 56.9 to 52.0 s at 1.95 GB instead of 1.83, and the desktop library's largest batch (below) from
# 112 to 103 CPU-seconds at 3.4 GB instead of 3.0. (Letting the heap also grow fourfold between
# collections saved a little more, 98 s, at 4.5 GB a batch: too much for a machine of 16 GB
# running eight jobs.) The setting rides on the list every target of the project is compiled
# with; only the GCC -O3 builds (release, checks) take it, the debug and ThreadSanitizer builds
# having not been measured with it.
list(APPEND TUNVALE_WARNINGS "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release>>:--param=ggc-min-heapsize=524288>")

# What a unit-test program or its helper library compiles with beyond the warnings: where asked,
# no optimisation (the top CMakeLists.txt adds the sanitizer build's leaving out of libFuzzer's
# coverage, decided after this file is read).
set(TUNVALE_TEST_OPTIONS "")
# How many test files of one program are compiled together (0: each alone). No test file's helpers
# may meet another file's in one translation unit (the desktop's and the plug-in's test files keep
# theirs in a namespace named after the file). The debug and sanitizer builds compile sixteen a
# batch (a cold debug build spent half its time on test files compiled one at a time), and so
# does the release build with tests (checks), which compiles the unit-test programs as the debug
# build does so that CI meets what GCC refuses in them; a plain configure outside the presets
# compiles each test file alone, which finds a file that compiles only thanks to an earlier one of
# its batch.
set(TUNVALE_TEST_UNITY_BATCH 0 CACHE STRING "Test files per translation unit in the unit-test programs (0: one each)")
if(TUNVALE_UNOPTIMISED_TESTS)
  list(APPEND TUNVALE_TEST_OPTIONS -O0)
endif()
# A batch of test files takes up to about 5 GB to compile (one file alone up to about 4): Ninja
# runs no more of them at once than one per 6 GB of the machine's memory, whatever -j says, so
# that a build on a machine with many cores and little memory does not run out of it.
# tunvale_memory_pool(<pool> <MB per job>): a Ninja pool of as many jobs as the machine's memory
# holds at that size, at least one.
function(tunvale_memory_pool pool megabytes)
  cmake_host_system_information(RESULT memory_mb QUERY TOTAL_PHYSICAL_MEMORY)
  math(EXPR jobs "${memory_mb} / ${megabytes}")
  if(jobs LESS 1)
    set(jobs 1)
  endif()
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS ${pool}=${jobs})
endfunction()
if(TUNVALE_TEST_UNITY_BATCH GREATER 0)
  tunvale_memory_pool(tunvale_test_batches 6000)
endif()

# How many source files of a batched library are compiled together in one translation unit (0:
# each alone). The sanitizer builds CI compiles (asan, which is also the fuzz build, and tsan) spend
# most of a file's time parsing the same headers and instrumenting the same inline code: a batch
# does that once for its files; at GCC's -O3 (the release build, and checks, which CI compiles) a
# batch shares the inline code it optimises as well (cache off, four jobs, with GCC's heap setting
# above: the desktop library 2,907 job-seconds one file at a time against 1,125 in batches, the
# project 417 → 186, the document 428 → 117, audio 294 → 131, core 186 → 118, collaboration
# 95 → 55). The debug build (the developer's default) compiles each file alone, which finds a
# file that compiles only thanks to another of its batch (a missing include, a helper another
# file defines). Eight files a batch: twelve took a batch
# of the desktop library past 3 GB under the sanitizers.
set(TUNVALE_UNITY_BATCH 0 CACHE STRING "Library source files per translation unit in the batched libraries (0: one each)")
# A batch of eight of the desktop library's files takes up to about 3.4 GB to compile at GCC's -O3
# with the heap setting above (3 GB under GCC's ThreadSanitizer, 2.7 GB under clang's sanitizers):
# Ninja runs no more of them at once than one per 4.5 GB of the machine's memory, whatever -j says
# (three on a machine of 16 GB, leaving the other jobs of -j8 the rest).
if(TUNVALE_UNITY_BATCH GREATER 0)
  tunvale_memory_pool(tunvale_library_batches 4500)
endif()

# tunvale_unity(<target> [SKIP <sources>...])
# Compiles <target>'s sources TUNVALE_UNITY_BATCH at a time in one translation unit, in the pool
# above; SKIP names sources compiled alone. No two files of a batched target may define the same
# name at file scope (an anonymous namespace's or a static helper), nor leave a macro or a using
# directive behind for the next file. CMake itself leaves out a source with compile options,
# definitions or include folders of its own; SKIP says so where such a source is set up.
function(tunvale_unity target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT TARGET ${target} OR NOT TUNVALE_UNITY_BATCH GREATER 0)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${TUNVALE_UNITY_BATCH} JOB_POOL_COMPILE tunvale_library_batches)
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Precompiled headers, with clang only: clang loads the standard library and the JSON record layer
# from one precompiled header in a fraction of the time it takes to parse them, which in the
# sanitizer build took about a sixth off the document library's compile time and a sixteenth off
# the desktop library's. GCC at -O3 (the release build) spends its time optimising, and loading
# its larger header cost as much as it saved, so GCC builds go without; so do the test programs, whose files the sanitizer build
# compiles sixteen to a batch, which parses the headers once a batch already. Only headers from
# outside the targets that use them are listed (the standard library and the record layer, which
# most of the desktop's and the document's files read or write through), so a header moved or
# renamed inside those targets never breaks the list. Every file still names what it includes:
# the debug build (which turns precompiled headers off with CMAKE_DISABLE_PRECOMPILE_HEADERS
# whatever its compiler) compiles each file with its own includes alone, and so finds a file that
# compiles only thanks to the precompiled ones; the release build CI compiles (GCC, no precompiled
# header) finds one outside the batched libraries.
set(TUNVALE_PCH_STANDARD
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <cstdint> <cstring> <filesystem>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
  <string_view> <system_error> <tuple> <unordered_map> <utility> <variant> <vector>)
set(TUNVALE_PCH_RECORDS <ortle/json/record/io.hpp> <ortle/json/record/schema.hpp>)
# CMake marks a precompiled header as a system header, which would silence warnings in our own
# headers it holds (the record layer) in every file of the target; without the mark they warn as
# they do where a file includes them itself.
set(CMAKE_PCH_PROLOGUE "")

# tunvale_precompile(<target> [SKIP <sources>...])
# Gives <target> the standard headers and the record layer above precompiled; SKIP names sources
# compiled without them (one built with other language options).
function(tunvale_precompile target)
  cmake_parse_arguments(ARG "" "" "SKIP" ${ARGN})
  if(NOT TARGET ${target} OR CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TUNVALE_PCH_STANDARD} ${TUNVALE_PCH_RECORDS})
  # The header holds no time stamps of the files it was made from, so that ccache can take a
  # file compiled with it from the cache; the target's launcher (TUNVALE_PCH_LAUNCHER, set in the
  # top CMakeLists.txt) gives ccache the sloppiness it needs for such files.
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  if(TUNVALE_PCH_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${TUNVALE_PCH_LAUNCHER}")
  endif()
  if(ARG_SKIP)
    set_source_files_properties(${ARG_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# The folder of real files from other programs: shared/fixtures beside the checkout, or beside
# one of its parent folders (a worktree kept in a subfolder); TUNVALE_FIXTURES may name it.
if(NOT TUNVALE_FIXTURES)
  set(TUNVALE_FIXTURES "${CMAKE_SOURCE_DIR}/../shared/fixtures")
  foreach(up ".." "../.." "../../..")
    if(IS_DIRECTORY "${CMAKE_SOURCE_DIR}/${up}/shared/fixtures")
      set(TUNVALE_FIXTURES "${CMAKE_SOURCE_DIR}/${up}/shared/fixtures")
      break()
    endif()
  endforeach()
endif()
get_filename_component(TUNVALE_FIXTURES "${TUNVALE_FIXTURES}" ABSOLUTE)

# tunvale_library(<name> [DEPENDS <targets>...] [PUBLIC_LINK <libs>...])
# Builds libs/<name> as ortle_<name> (alias ortle::<name>) from every .cpp under src/,
# and, when tests are on, the test programs of tunvale_test_programs plus the helpers under
# tests/support/ (a library ortle_<name>_testsupport other layers may use).
function(tunvale_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC_LINK;TEST_LINK" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  if(NOT sources)
    # A library that has no code yet: nothing to build or test.
    return()
  endif()
  add_library(ortle_${name} STATIC ${sources})
  add_library(ortle::${name} ALIAS ortle_${name})
  target_include_directories(ortle_${name} PUBLIC ${dir}/include PRIVATE ${dir}/src)
  target_compile_options(ortle_${name} PRIVATE ${TUNVALE_WARNINGS})
  target_link_libraries(ortle_${name} PUBLIC ${ARG_DEPENDS} ${ARG_PUBLIC_LINK})
  set_property(GLOBAL APPEND PROPERTY TUNVALE_LIBRARIES ortle_${name})

  if(TUNVALE_TESTS AND EXISTS ${dir}/tests)
    file(GLOB_RECURSE support CONFIGURE_DEPENDS ${dir}/tests/support/*.cpp)
    if(support)
      add_library(ortle_${name}_testsupport STATIC ${support})
      target_include_directories(ortle_${name}_testsupport PUBLIC ${dir}/tests/support)
      target_compile_options(ortle_${name}_testsupport PRIVATE ${TUNVALE_WARNINGS} ${TUNVALE_TEST_OPTIONS})
      target_link_libraries(ortle_${name}_testsupport PUBLIC ortle_${name} GTest::gtest ${ARG_TEST_LINK})
      target_compile_definitions(ortle_${name}_testsupport PRIVATE TUNVALE_FIXTURES="${TUNVALE_FIXTURES}")
      set(support_lib ortle_${name}_testsupport)
    else()
      set(support_lib "")
    endif()
    tunvale_test_programs(${name} ${dir} LINK ortle_${name} ${support_lib} ${ARG_TEST_LINK})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# The target that builds every concurrency test program (the tsan preset builds only this one).
add_custom_target(concurrency_tests)

# tunvale_test_programs(<name> <folder> LINK <libs>...)
# Builds the tests of a library, program or plug-in folder: every tests/*_test.cpp into
# ortle_<name>_tests, except tests/*_concurrency_test.cpp, which go into
# ortle_<name>_concurrency_tests, labelled "concurrency" and built by the target concurrency_tests.
function(tunvale_test_programs name dir)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
  set(concurrency ${tests})
  list(FILTER concurrency INCLUDE REGEX "_concurrency_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "_concurrency_test\\.cpp$")
  if(tests)
    tunvale_test_program(ortle_${name}_tests ${dir} SOURCES ${tests} LINK ${ARG_LINK})
  endif()
  if(concurrency)
    tunvale_test_program(ortle_${name}_concurrency_tests ${dir} SOURCES ${concurrency} LINK ${ARG_LINK}
      LABELS concurrency)
    add_dependencies(concurrency_tests ortle_${name}_concurrency_tests)
  endif()
endfunction()

# tunvale_test_program(<target> <folder> SOURCES <files>... LINK <libs>... [LABELS <labels>...])
# One GoogleTest program whose suites CTest finds by themselves, one test per suite.
function(tunvale_test_program target dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TUNVALE_WARNINGS} ${TUNVALE_TEST_OPTIONS})
  if(TUNVALE_TEST_UNITY_BATCH GREATER 0)
    # A test program's files compiled a few at a time in one translation unit: they include the
    # same GoogleTest and record-layer headers and instantiate the same codecs, which are then
    # parsed and generated once per batch rather than once per file.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TUNVALE_TEST_UNITY_BATCH}
      JOB_POOL_COMPILE tunvale_test_batches)
  endif()
  target_compile_definitions(${target} PRIVATE
    TUNVALE_FIXTURES="${TUNVALE_FIXTURES}"
    TUNVALE_TEST_DATA="${dir}/tests/data")
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # One CTest test per GoogleTest suite (TestSuites.cmake). Suites that enable a real Ableton Link
  # instance (named LiveLink…) would join each other's session when run side by side and take its
  # tempo, so they run one at a time.
  tunvale_test_suites(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    LOCK "^LiveLink" ableton-link)
endfunction()

# tunvale_program(<target> <sources...> LINK <libs...>) for programs under apps/ and tools/.
function(tunvale_program target)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE ${TUNVALE_WARNINGS})
  target_link_libraries(${target} PRIVATE ${ARG_LINK})
endfunction()
