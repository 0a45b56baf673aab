// sqstdmath.h: the math library.
#ifndef TINELO_SQSTDMATH_H
#define TINELO_SQSTDMATH_H

#include "script/include/squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Adds the math functions, PI and RAND_MAX to the table on top of the stack.
SQUIRREL_API SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
