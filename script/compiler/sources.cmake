# Sources of the script compiler, added to tinelo_script by script/CMakeLists.txt.
set(TINELO_SCRIPT_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Compiler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Disassembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
)
