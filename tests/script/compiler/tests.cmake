# Tests of the script compiler (lexer, parser, emitter, number text). Included by
# tests/script/CMakeLists.txt.
tinelo_add_test(script_compiler_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CompilerTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LexerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompileErrorTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CodeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MarkerAndEmbedTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumberTextTests.cpp
  LIBS tinelo_script)

# The language end to end: scripts compiled and run by the VM, with their printed output.
tinelo_add_test(script_language_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/EndToEndTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CompilerTestSupport.cpp
  LIBS tinelo_test_script tinelo_script)
