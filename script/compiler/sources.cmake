# Sources of the script compiler, added to tinelo_script by script/CMakeLists.txt.
set(TINELO_SCRIPT_COMPILER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CompileErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compiler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Disassembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FunctionState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InternTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseClassesAndTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseConstants.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseExpressions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParseStatements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Parser.cpp
)
