# Runtime, base library, C API and collector tests of the script VM.
tinelo_add_test(script_vm_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ScriptCases.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LanguageRuntimeTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BaseLibraryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ApiTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CollectorTests.cpp
  LIBS tinelo_test_script tinelo_script)
