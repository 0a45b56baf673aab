// sqapi_aux.h: argument helpers shared by the C API files.
#pragma once

#include "script/sqvm.h"

// Points o at the value at idx, or raises "wrong argument type" and returns SQ_ERROR.
#define SQ_GETSAFE_OBJ(v, idx, type, o)            \
    {                                              \
        if (!sq_aux_gettypedarg(v, idx, type, &o)) \
            return SQ_ERROR;                       \
    }

// Returns SQ_ERROR unless the frame holds at least count values.
#define sq_aux_paramscheck(v, count)                          \
    {                                                         \
        if (sq_gettop(v) < count) {                           \
            v->Raise_Error("not enough params in the stack"); \
            return SQ_ERROR;                                  \
        }                                                     \
    }
