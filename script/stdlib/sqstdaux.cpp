// sqstdaux.cpp: the standard error handlers. Both print through the VM's print function, so
// a host decides where the reports go by the print function it installs.
#include "script/stdlib/StdlibCommon.h"
#include "script/stdlib/include/sqstdaux.h"

namespace {

// Frames whose locals are listed; level 0 is the handler itself.
constexpr SQInteger kLocalLevels = 10;

// Upper-case name of a reference type for the locals report; a type not listed here prints as
// UNKNOWN.
const char* KindWord(SQObjectType t) {
    switch (t) {
    case OT_TABLE: return "TABLE";
    case OT_ARRAY: return "ARRAY";
    case OT_CLOSURE: return "CLOSURE";
    case OT_NATIVECLOSURE: return "NATIVECLOSURE";
    case OT_GENERATOR: return "GENERATOR";
    case OT_USERDATA: return "USERDATA";
    case OT_USERPOINTER: return "USERPOINTER";
    case OT_THREAD: return "THREAD";
    case OT_CLASS: return "CLASS";
    case OT_INSTANCE: return "INSTANCE";
    case OT_WEAKREF: return "WEAKREF";
    default: return "UNKNOWN";
    }
}

// Prints the value on top of the stack as one "[name] value" line; the caller pushed it with
// sq_getlocal and pops it afterwards. Scalars show their value, strings are quoted, and any other
// type shows only its kind word.
void PrintLocal(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar* name) {
    switch (sq_gettype(v, -1)) {
    case OT_NULL: pf(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
        SQInteger i;
        sq_getinteger(v, -1, &i);
        pf(v, "[%s] %d\n", name, i);
        break;
    }
    case OT_FLOAT: {
        SQFloat f;
        sq_getfloat(v, -1, &f);
        pf(v, "[%s] %.14g\n", name, (double)f);
        break;
    }
    case OT_STRING: {
        const SQChar* s;
        sq_getstring(v, -1, &s);
        pf(v, "[%s] \"%s\"\n", name, s);
        break;
    }
    case OT_BOOL: {
        SQBool b;
        sq_getbool(v, -1, &b);
        pf(v, "[%s] %s\n", name, b ? "true" : "false");
        break;
    }
    default: pf(v, "[%s] %s\n", name, KindWord(sq_gettype(v, -1))); break;
    }
}

// Runtime error handler installed by sqstd_seterrorhandlers: prints the error value when it is a
// string, then the call stack and locals. Returning 0 means it pushes no result.
SQInteger aux_printerror(HSQUIRRELVM v) {
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (pf && sq_gettop(v) >= 1) {
        const SQChar* error = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(v, 2, &error)))
            pf(v, "\nAN ERROR HAS OCCURED [%s]\n", error);
        else
            pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
        sqstd_printcallstack(v);
    }
    return 0;
}

// Compiler error handler: prints one line with source name, line, column and message, and stays
// silent when no print function is installed.
void aux_compiler_error(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                        SQInteger column) {
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (pf)
        pf(v, "%s line = (%d) column = (%d) : error %s\n", source, line, column, desc);
}

} // namespace

void sqstd_printcallstack(HSQUIRRELVM v) {
    SQPRINTFUNCTION pf = sq_getprintfunc(v);
    if (!pf)
        return;
    pf(v, "\nCALLSTACK\n");
    SQStackInfos si;
    // Walks outward from level 1 until sq_stackinfos fails, so the listing stops at the bottom of
    // the stack; a frame with no name or source prints unknown.
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
        pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown",
           si.source ? si.source : "unknown", si.line);
    }
    pf(v, "\nLOCALS\n");
    for (SQInteger level = 0; level < kLocalLevels; level++) {
        const SQChar* name;
        // Each sq_getlocal call pushes the local's value and answers null past the frame's last
        // local, so seq counts up from 0 again for each level.
        for (SQUnsignedInteger seq = 0;
             (name = sq_getlocal(v, (SQUnsignedInteger)level, seq)) != nullptr; seq++) {
            PrintLocal(v, pf, name);
            // Pops the value sq_getlocal pushed, keeping the stack height the same across the
            // loop.
            sq_pop(v, 1);
        }
    }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
    sq_setcompilererrorhandler(v, aux_compiler_error);
    // sq_seterrorhandler takes the closure just pushed, so these two calls must stay in this
    // order.
    sq_newclosure(v, aux_printerror, 0);
    sq_seterrorhandler(v);
}
