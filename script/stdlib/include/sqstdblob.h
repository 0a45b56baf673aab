// sqstdblob.h: the blob library (growable byte buffers that are also streams).
#ifndef TINELO_SQSTDBLOB_H
#define TINELO_SQSTDBLOB_H

#include "script/include/squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pushes a new blob of `size` zero bytes and returns its memory (null on failure).
SQUIRREL_API SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size);
SQUIRREL_API SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr);
SQUIRREL_API SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx);
// Adds `blob`, `stream` and the blob globals to the table on top of the stack.
SQUIRREL_API SQRESULT sqstd_register_bloblib(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
