/*
 * Wraps a Squirrel VM for tests: each TestScript opens its own VM, can register the standard
 * libraries into its root table, and collects what scripts print and where compiling failed.
 * Instances of one thread form a list, newest first, through which the static print and
 * compile-error callbacks find the instance that owns the calling VM. run compiles a source, calls
 * it with the root table as this, restores the stack and returns the printed text followed by any
 * error. runIn does the same on any VM but captures no printing.
 */
#include "tests/support/TestScript.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"
#include "script/stdlib/include/sqstdmath.h"
#include "script/stdlib/include/sqstdstring.h"
#include "script/stdlib/include/sqstdsystem.h"

namespace tinelo::test {
namespace {

// The open TestScripts of this thread, newest first. The VM's callbacks find their
// TestScript here rather than through the VM's foreign pointer, which tests set themselves,
// and a thread a script made has a VM of its own that no TestScript knows.
thread_local TestScript* newestScript = nullptr;

// With raiseError false the VM's compile-error handler is not called, so runIn reads the message
// from the last error instead.
bool compiles(HSQUIRRELVM v, const std::string& source, const char* sourceName, bool raiseError) {
    return SQ_SUCCEEDED(sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), sourceName,
                                         raiseError ? SQTrue : SQFalse));
}

// Calls the closure on top of the stack with the root table as this; "" or the error.
std::string callMain(HSQUIRRELVM v) {
    sq_pushroottable(v);
    // One argument (the root table just pushed), no return value kept, and errors are not raised
    // to the VM's handler.
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)))
        return "ERROR: " + lastErrorText(v);
    return "";
}

} // namespace

TestScript::TestScript(ScriptLibraries libraries) : vm_(sq_open(1024)), older_(newestScript) {
    newestScript = this;
    sq_setprintfunc(vm_, print);
    sq_setcompilererrorhandler(vm_, compileError);
    if (libraries == ScriptLibraries::standard) {
        // The standard libraries register into the table on top of the stack, so the root table is
        // pushed first and popped after.
        sq_pushroottable(vm_);
        sqstd_register_bloblib(vm_);
        sqstd_register_iolib(vm_);
        sqstd_register_systemlib(vm_);
        sqstd_register_mathlib(vm_);
        sqstd_register_stringlib(vm_);
        sq_pop(vm_, 1);
    }
}

TestScript::~TestScript() {
    close();
    // Walking by pointer to each link unlinks this instance wherever it sits, so scripts may be
    // destroyed in any order.
    for (TestScript** link = &newestScript; *link; link = &(*link)->older_) {
        if (*link == this) {
            *link = older_;
            break;
        }
    }
}

// Safe to call twice: vm_ is null after the first, and the destructor calls it again.
void TestScript::close() {
    if (vm_)
        sq_close(vm_);
    vm_ = nullptr;
}

void TestScript::setDebugInfo(bool on) {
    sq_enabledebuginfo(vm_, on ? SQTrue : SQFalse);
}

void TestScript::print(HSQUIRRELVM v, const SQChar* format, ...) {
    // A VM that no instance owns, such as a thread a script made, prints into the newest script of
    // this thread.
    TestScript* self = newestScript;
    for (TestScript* s = newestScript; s; s = s->older_) {
        if (s->vm_ == v) {
            self = s;
            break;
        }
    }
    if (!self)
        return;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    // A copy is measured because vsnprintf uses up the list it reads; for example "ab%d" with 7
    // measures 3, and a size of zero or less appends nothing.
    const int size = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (size > 0) {
        std::vector<char> text(std::size_t(size) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        self->printed.append(text.data(), std::size_t(size));
    }
    va_end(args);
}

void TestScript::compileError(HSQUIRRELVM v, const SQChar* message, const SQChar* source,
                              SQInteger line, SQInteger column) {
    for (TestScript* s = newestScript; s; s = s->older_) {
        if (s->vm_ == v) {
            s->compileError_ = std::string(source ? source : "") + ":" + std::to_string(line) +
                               ":" + std::to_string(column) + ": " + (message ? message : "");
            return;
        }
    }
}

std::string TestScript::compile(const std::string& source, const char* sourceName) {
    // Cleared first so a place left by an earlier compile is not reported for this one.
    compileError_.clear();
    if (compiles(vm_, source, sourceName, true))
        return "";
    // Another handler (the standard one, installed by a test) leaves the place unknown.
    const std::string error = compileError_.empty() ? lastErrorText(vm_) : compileError_;
    return "COMPILE ERROR: " + error;
}

std::string TestScript::run(const std::string& source, const char* sourceName) {
    printed.clear();
    // Restoring the saved top drops the compiled closure and anything a failure left, whichever
    // path was taken.
    const SQInteger top = sq_gettop(vm_);
    std::string failure = compile(source, sourceName);
    if (failure.empty())
        failure = callMain(vm_);
    sq_settop(vm_, top);
    return printed + failure;
}

std::string runIn(HSQUIRRELVM v, const std::string& source, const char* sourceName) {
    const SQInteger top = sq_gettop(v);
    const std::string failure =
        compiles(v, source, sourceName, false) ? callMain(v) : "COMPILE ERROR: " + lastErrorText(v);
    sq_settop(v, top);
    return failure;
}

std::string lastErrorText(HSQUIRRELVM v) {
    sq_getlasterror(v);
    const SQChar* text = nullptr;
    std::string error = "(not a string)";
    if (SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
        error.assign(text, std::size_t(sq_getsize(v, -1)));
    // Pops the error pushed above, so the stack is as it was; an error that is not a string reads
    // "(not a string)".
    sq_pop(v, 1);
    return error;
}

} // namespace tinelo::test
