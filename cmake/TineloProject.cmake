# tinelo_project: the options and include path every target of ours builds with.
# Libraries link it PUBLIC, executables PRIVATE; third-party code never sees it.
set(TINELO_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
option(TINELO_FUZZ "Build the libFuzzer targets with clang; the tree is also the address and \
undefined sanitizer tree of the tests" OFF)
option(TINELO_TESTS "Build the tests and benchmarks (tools/play.sh builds without them)" ON)
# CI turns warnings in our own code into errors, so that none come back; third-party sources
# are built with their warnings off. The default comes from the environment of the first
# configure, so that CI's scripts switch it on for every tree they make.
option(TINELO_WERROR "Treat warnings in our own code as errors" "$ENV{TINELO_WERROR}")

add_library(tinelo_project INTERFACE)
target_include_directories(tinelo_project INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(tinelo_project INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # The engine's arithmetic is fixed operation by operation: no fused multiply-add
  # contraction, no fast-math reassociation.
  -ffp-contract=off)
if(TINELO_WERROR)
  target_compile_options(tinelo_project INTERFACE -Werror)
endif()

# The sanitizer and fuzz trees build at -O1 with line tables whatever the optimised build type:
# half the compile time of -O2 -g, and reports still name file and line.
set(tinelo_optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
set(tinelo_checked_build_options $<${tinelo_optimised}:-O1> $<${tinelo_optimised}:-g1>)

# The fuzz tree is also the address + undefined sanitizer tree: the tests and the fuzzers share
# its instrumented libraries, built once.
if(TINELO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TINELO_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  if(TINELO_SANITIZE AND NOT TINELO_SANITIZE STREQUAL "address,undefined")
    message(FATAL_ERROR "A TINELO_FUZZ tree is sanitized with address,undefined")
  endif()
  set(TINELO_SANITIZE address,undefined)
  # Every library is instrumented for coverage; only the fuzzer executables get libFuzzer's
  # main, the tests link without it.
  target_compile_options(tinelo_project INTERFACE -fsanitize=fuzzer-no-link)
endif()

if(TINELO_SANITIZE)
  target_compile_options(tinelo_project INTERFACE
    -fsanitize=${TINELO_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all
    ${tinelo_checked_build_options})
  target_link_options(tinelo_project INTERFACE -fsanitize=${TINELO_SANITIZE})
endif()

# Modules are linked with every symbol resolved, except in clang's sanitizer trees: there the
# sanitizer runtime is part of the program that loads the module, not of the module.
if(TINELO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(TINELO_MODULE_NO_UNDEFINED "")
else()
  set(TINELO_MODULE_NO_UNDEFINED -Wl,--no-undefined)
endif()
