// The closure-stream fuzzer reads streams only: it links this in place of the compiler bridge
// (the compiler needs a newer clang than the fuzzing toolchain has).
#include "script/sqcompiler.h"
#include "script/sqvm.h"

bool sqc_compile(SQVM* v, SQLEXREADFUNC, SQUserPointer, const SQChar*, SQObjectPtr&, bool, bool) {
    sq_throwerror(v, "no compiler in this build");
    return false;
}
