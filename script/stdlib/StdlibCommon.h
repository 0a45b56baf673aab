// StdlibCommon.h: what the standard libraries share: type tags, the stream class set-up and
// registering a list of natives into a table.
#pragma once

#include "script/include/squirrel.h"

// Type tags of the library classes; a `file` or `blob` is also a `stream`.
#define SQSTD_STREAM_TYPE_TAG ((SQUserPointer)(size_t)0x80000000u)
#define SQSTD_FILE_TYPE_TAG   ((SQUserPointer)(size_t)0x80000001u)
#define SQSTD_BLOB_TYPE_TAG   ((SQUserPointer)(size_t)0x80000002u)
// The regexp class is tagged too, so its methods never take another instance's pointer.
#define SQSTD_REX_TYPE_TAG ((SQUserPointer)(size_t)0x80000003u)

// Creates native closures for `funcs` (terminated by a null name) as slots of the table or
// class at idx (a negative index, counted before anything is pushed).
void sqstd_register_functions(HSQUIRRELVM v, SQInteger idx, const SQRegFunction* funcs,
                              SQBool bstatic = SQFalse);

// Makes the class `name` (registry key reg_name) derived from `stream` with `methods`, and adds it
// and `globals` to the table on top of the stack. Creates `stream` first when needed.
SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar* name, SQUserPointer typetag,
                              const SQChar* reg_name, const SQRegFunction* methods,
                              const SQRegFunction* globals);

// Pushes the class registered under reg_name; false when it does not exist.
bool sqstd_push_registered_class(HSQUIRRELVM v, const SQChar* reg_name);
