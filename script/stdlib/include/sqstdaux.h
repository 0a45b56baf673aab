// sqstdaux.h: the standard error handlers and the call-stack dump.
#ifndef TINELO_SQSTDAUX_H
#define TINELO_SQSTDAUX_H

#include "script/include/squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Installs the compile-error and run-time error printers; both write through the VM's print
// function.
SQUIRREL_API void sqstd_seterrorhandlers(HSQUIRRELVM v);
// Prints the CALLSTACK and LOCALS report through the VM's print function.
SQUIRREL_API void sqstd_printcallstack(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
