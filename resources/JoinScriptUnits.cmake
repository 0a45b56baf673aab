# cmake -DUNITS="name=path|..." -DOUTPUT=file -P JoinScriptUnits.cmake
# Writes the units one after the other, each opened by a line marker that makes its first
# line line 1 of its own name, and each ending in a newline so that the next marker starts
# a line of its own.
set(text "")
string(REPLACE "|" ";" UNITS "${UNITS}")
foreach(unit IN LISTS UNITS)
  string(REGEX MATCH "^[^=]*" name "${unit}")
  string(REGEX REPLACE "^[^=]*=" "" path "${unit}")
  file(READ "${path}" body)
  string(APPEND text "#line 1 \"${name}\"\n${body}")
  if(NOT body STREQUAL "" AND NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
