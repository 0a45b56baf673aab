# tinelo_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [THREADING])
#   One GoogleTest executable registered with CTest. The label nosanitize keeps it out of the
#   sanitizer trees (TINELO_SANITIZE). THREADING marks tests that
#   exercise concurrency: they get the "threading" label and join the
#   threading_tests target that the ThreadSanitizer build compiles.
# tinelo_add_bench(NAME SOURCES ... [LIBS ...])
#   One Google Benchmark executable, built with the project, never run by the tests.
# tinelo_add_fuzzer(NAME SOURCES ... [LIBS ...] SEEDS DIR)
#   A libFuzzer target (LLVMFuzzerTestOneInput). In a TINELO_FUZZ build it is a fuzzer
#   in fuzz/ of the build tree that tools/fuzz.sh runs over its seeds first; in every other
#   build it replays its seed inputs as a test, so the seeds stay a regression suite.
# tinelo_add_plain_path_run(TEST FILTER)
#   Runs the picture tests of test program TEST (those the gtest filter FILTER selects) once
#   more, as TEST.plain_paths, with pixman's vector paths and glibc's AVX2 and FMA maths off:
#   the golden images' tolerance counts on every x86-64 processor drawing the same pixels
#   (tests/support/GoldenImage.cpp).
if(TINELO_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
  include(GoogleTest)
endif()

add_custom_target(threading_tests)
add_custom_target(fuzzers)

# Test programs' sources spend much of their compile time parsing the same framework and
# standard headers. Under clang one small program precompiles them and every test reuses its
# header (a fifth less CPU for the fuzz tree); gcc loads its far larger precompiled headers
# slower than it parses the headers, so its trees parse them. The program is an executable like
# the tests, since a precompiled header only serves code built with the same options
# (position-independent executables among them); it must never include our own headers, or
# every test would rebuild whenever one changes.
function(tinelo_test_headers name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT TARGET tinelo_test_prelude)
    set(main ${CMAKE_BINARY_DIR}/tinelo_test_prelude.cpp)
    file(WRITE ${main} "int main() { return 0; }\n")
    add_executable(tinelo_test_prelude ${main})
    target_link_libraries(tinelo_test_prelude PRIVATE tinelo_project GTest::gtest)
    tinelo_test_options(tinelo_test_prelude)
    target_precompile_headers(tinelo_test_prelude PRIVATE
      <gtest/gtest.h> <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
      <cstring> <filesystem> <fstream> <functional> <memory> <string> <thread> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM tinelo_test_prelude)
endfunction()

# A test's own sources cost most of the build: its assertions compile to little code that runs
# once, so they build at -O1 (a third less time than -O3); the code under test, in the
# libraries, keeps the tree's options.
function(tinelo_test_options name)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>)
endfunction()

function(tinelo_add_test name)
  cmake_parse_arguments(T "THREADING" "" "SOURCES;LIBS;LABELS" ${ARGN})
  # Tests labelled nosanitize don't exist in the sanitizer trees, which build only what their
  # tests need.
  if(TINELO_SANITIZE AND "nosanitize" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE tinelo_project ${T_LIBS}
                        GTest::gtest GTest::gtest_main GTest::gmock)
  tinelo_test_options(${name})
  tinelo_test_headers(${name})
  set(labels ${T_LABELS})
  if(T_THREADING)
    list(APPEND labels threading)
    add_dependencies(threading_tests ${name})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()

function(tinelo_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE tinelo_project ${B_LIBS}
                        benchmark::benchmark benchmark::benchmark_main)
  # Nothing measures speed under a sanitizer: those trees build benchmarks only on request.
  if(TINELO_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

function(tinelo_add_fuzzer name)
  cmake_parse_arguments(F "" "SEEDS" "SOURCES;LIBS" ${ARGN})
  if(TINELO_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE tinelo_project ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    # tools/fuzz.sh finds each fuzzer's seeds beside it.
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${F_SEEDS}\n")
    add_dependencies(fuzzers ${name})
  else()
    add_executable(${name}_replay ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE tinelo_project ${F_LIBS})
    add_test(NAME ${name}.seeds COMMAND ${name}_replay ${F_SEEDS})
  endif()
endfunction()

function(tinelo_add_plain_path_run test filter)
  if(NOT TARGET ${test})
    return()
  endif()
  add_test(NAME ${test}.plain_paths COMMAND ${test} --gtest_filter=${filter})
  # A filter that selects nothing would pass.
  set_tests_properties(${test}.plain_paths PROPERTIES
    ENVIRONMENT "PIXMAN_DISABLE=sse2 ssse3 fast;GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA"
    FAIL_REGULAR_EXPRESSION " 0 tests from ")
endfunction()
