/*
 * Opens a VM with a 1024-slot stack, registers the standard libraries into its root table, and
 * sends everything the script prints into the `printed` string of the ScriptVM that owns the VM.
 * Run clears that string, compiles the source, and calls the main closure with the root table as
 * `this`. It then puts the stack back to its height before the call, so one ScriptVM can run many
 * scripts in turn. The free functions read, write and locate files under the test folder.
 */
#include "tests/sqstd/ScriptVM.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "script/stdlib/include/sqstdaux.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"
#include "script/stdlib/include/sqstdmath.h"
#include "script/stdlib/include/sqstdstring.h"
#include "script/stdlib/include/sqstdsystem.h"

ScriptVM::ScriptVM() : _vm(sq_open(1024)) {
    // Print is static and finds its ScriptVM only through this foreign pointer, so it must be set
    // before any script can print.
    sq_setforeignptr(_vm, this);
    sq_setprintfunc(_vm, Print);
    // The set-up order of the editor: blob, io, system, math, string into the root table.
    sq_pushroottable(_vm);
    sqstd_register_bloblib(_vm);
    sqstd_register_iolib(_vm);
    sqstd_register_systemlib(_vm);
    sqstd_register_mathlib(_vm);
    sqstd_register_stringlib(_vm);
    // Pops the root table pushed for the registrations, leaving the stack as sq_open left it.
    sq_pop(_vm, 1);
    sqstd_seterrorhandlers(_vm);
}

ScriptVM::~ScriptVM() {
    sq_close(_vm);
}

void ScriptVM::Print(HSQUIRRELVM v, const SQChar* format, ...) {
    auto* self = static_cast<ScriptVM*>(sq_getforeignptr(v));
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the untruncated length, so a 5000-character text gives n = 5000 while the
    // buffer holds 4095 characters and the terminator; the append below is capped at 4095.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        self->printed.append(buffer, std::min<size_t>((size_t)n, sizeof buffer - 1));
}

bool ScriptVM::Compile(const std::string& source, const char* name) {
    // On success the compiled main closure stays on the stack for the caller to call.
    return SQ_SUCCEEDED(
        sq_compilebuffer(_vm, source.c_str(), (SQInteger)source.size(), name, SQTrue));
}

std::string ScriptVM::LastError() {
    // sq_getlasterror pushes the error; it is popped below whether or not it was a string.
    sq_getlasterror(_vm);
    const SQChar* s = nullptr;
    std::string text;
    if (SQ_SUCCEEDED(sq_getstring(_vm, -1, &s)))
        text.assign(s, (size_t)sq_getsize(_vm, -1));
    sq_pop(_vm, 1);
    return text;
}

std::string ScriptVM::Run(const std::string& source, const char* name) {
    printed.clear();
    // Restoring this height at the end drops the closure, the root table and anything left behind,
    // on every path.
    const SQInteger top = sq_gettop(_vm);
    std::string result;
    if (!Compile(source, name)) {
        result = "ERROR: " + LastError();
    } else {
        sq_pushroottable(_vm);
        // One parameter, the root table as `this`; the result is not kept and the error handlers
        // are not raised.
        if (SQ_FAILED(sq_call(_vm, 1, SQFalse, SQFalse)))
            result = "ERROR: " + LastError();
        else
            result = printed;
    }
    sq_settop(_vm, top);
    return result;
}

std::string TestPath(const std::string& name) {
    return std::string(SQSTD_TEST_DIR) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // trunc replaces any earlier contents, so a shorter write leaves no stale tail.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
