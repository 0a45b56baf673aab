/*
 * Runs a script in a fresh VM and returns one string holding everything it printed, any compile
 * error and any runtime error. runScript points the thread-local `output` at its local result
 * before installing the print and compile-error callbacks, because those callbacks get only the VM
 * handle. Compile errors reach the string through the handler, and runtime errors are appended
 * after the call. The pointer is cleared again before returning.
 */
#include "ScriptRunner.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "script/include/squirrel.h"

namespace sqcompiler::testing {
namespace {

// Null outside runScript, and then callbacks drop their text.
thread_local std::string* output = nullptr;

void printToOutput(HSQUIRRELVM, const SQChar* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // vsnprintf consumes a va_list, so the size is measured on a copy and `args` is kept for the
    // real write; "%d" with 42 measures 2 and writes into 3 bytes.
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result (0) or a formatting failure (negative) appends nothing.
    if (size > 0 && output != nullptr) {
        std::vector<char> text(static_cast<size_t>(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        output->append(text.data(), static_cast<size_t>(size));
    }
    va_end(args);
}

void compileErrorToOutput(HSQUIRRELVM, const SQChar* desc, const SQChar* source, SQInteger line,
                          SQInteger column) {
    if (output != nullptr)
        *output += "compile error: " + std::string(source) + ":" + std::to_string(line) + ":" +
                   std::to_string(column) + ": " + desc;
}

} // namespace

std::string runScript(const std::string& source, const char* sourceName, bool debugInfo) {
    std::string result;
    output = &result;
    HSQUIRRELVM v = sq_open(1024);
    sq_setprintfunc(v, printToOutput);
    sq_setcompilererrorhandler(v, compileErrorToOutput);
    sq_enabledebuginfo(v, debugInfo ? SQTrue : SQFalse);
    if (SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), static_cast<SQInteger>(source.size()),
                                      sourceName, SQTrue))) {
        sq_pushroottable(v);
        // Root table is the only parameter, as `this`; no return value is kept, and raiseerror is
        // off, so only the message below is recorded.
        if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) {
            sq_getlasterror(v);
            const SQChar* message = nullptr;
            if (SQ_SUCCEEDED(sq_getstring(v, -1, &message)))
                result += std::string("error: ") + message;
            else
                result += "error: (not a string)";
        }
    }
    sq_close(v);
    // Cleared so the pointer never outlives `result`.
    output = nullptr;
    return result;
}

} // namespace sqcompiler::testing
