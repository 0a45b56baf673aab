// Refusals raised by the graphics natives' own checks.
#pragma once

#include <stdexcept>

#include <squirrel.h>

namespace tinelo {

// Thrown by an operation behind a native when the script's arguments cannot be served (an
// index outside a buffer, a length past its end); the native's thunk catches it and raises
// its text as a script error, so it never leaves the native.
class NativeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises "parameter N <what>" (N counted as the VM counts parameters: the first argument
// after the receiver is 1) and answers SQ_ERROR.
SQRESULT raiseArgError(HSQUIRRELVM v, SQInteger index, const char* what);

} // namespace tinelo
