// sqcompiler.h: the bridge from sq_compile to the compiler.
#pragma once

#include "script/sqobject.h"

// Compiles characters from `read` into a main function prototype (out: OT_FUNCPROTO).
// On failure sets v->_lasterror to the message, calls the compiler error handler (when
// raiseerror is true and one is set) with source name, line and column, and returns false.
// lineinfo: emit LINE instructions (debug info).
bool sqc_compile(SQVM* v, SQLEXREADFUNC read, SQUserPointer up, const SQChar* sourcename,
                 SQObjectPtr& out, bool raiseerror, bool lineinfo);
