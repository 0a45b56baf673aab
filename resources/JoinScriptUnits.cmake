# cmake -DUNITS="name=file,file,...|name=file..." -DOUTPUT=file [-DROOT=dir] -P JoinScriptUnits.cmake
# Joins script units one after the other. A unit is made of files joined in order; each file is
# opened by a line marker that gives the unit's name and the line of the unit on which the file
# starts, so that errors and the stored prototypes name the unit and its own line numbers, and
# ends in a newline so that the next marker starts a line of its own. A marker also names its
# file (relative to ROOT) after a comment mark, which the compiler skips.
set(text "")
string(REPLACE "|" ";" UNITS "${UNITS}")
foreach(unit IN LISTS UNITS)
  string(REGEX MATCH "^[^=]*" name "${unit}")
  string(REGEX REPLACE "^[^=]*=" "" files "${unit}")
  string(REPLACE "," ";" files "${files}")
  set(line 1)
  foreach(path IN LISTS files)
    file(READ "${path}" body)
    set(shown "${path}")
    if(DEFINED ROOT)
      file(RELATIVE_PATH shown "${ROOT}" "${path}")
    endif()
    string(APPEND text "#line ${line} \"${name}\" // ${shown}\n${body}")
    # The unit's next file starts after this one's lines; a last line without a newline
    # counts too.
    string(REGEX REPLACE "[^\n]" "" newlines "${body}")
    string(LENGTH "${newlines}" count)
    if(NOT body STREQUAL "" AND NOT body MATCHES "\n$")
      string(APPEND text "\n")
      math(EXPR count "${count} + 1")
    endif()
    math(EXPR line "${line} + ${count}")
  endforeach()
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
