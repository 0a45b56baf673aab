// Script errors of the graphics natives.
#include "graphics/natives/NativeError.h"

#include <cstdio>

namespace tinelo {

SQRESULT raiseArgError(HSQUIRRELVM v, SQInteger index, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "parameter %d %s", static_cast<int>(index - 1), what);
    return sq_throwerror(v, text);
}

} // namespace tinelo
