// sqstdsystem.h: the system library.
#ifndef TINELO_SQSTDSYSTEM_H
#define TINELO_SQSTDSYSTEM_H

#include "script/include/squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Adds getenv, system, clock, time, date, remove and rename to the table on top of the stack.
SQUIRREL_API SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
