# tinelo_add_test(NAME SOURCES ... [LIBS ...] [LABELS ...] [THREADING])
#   One GoogleTest executable registered with CTest. THREADING marks tests that
#   exercise concurrency: they get the "threading" label and join the
#   threading_tests target that the ThreadSanitizer build compiles.
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

if(NOT TARGET threading_tests)
  add_custom_target(threading_tests)
endif()

function(tinelo_add_test name)
  cmake_parse_arguments(T "THREADING" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(labels ${T_LABELS})
  if(T_THREADING)
    list(APPEND labels threading)
    add_dependencies(threading_tests ${name})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()

# tinelo_add_bench(NAME SOURCES ... [LIBS ...]): built with the project, never run by the tests.
function(tinelo_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
