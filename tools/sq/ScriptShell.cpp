// ScriptShell.cpp: the sq tool's VM and its three modes.
#include "tools/sq/ScriptShell.h"

#include <cstdarg>
#include <cstring>

#include "script/stdlib/include/sqstdaux.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"
#include "script/stdlib/include/sqstdmath.h"
#include "script/stdlib/include/sqstdstring.h"
#include "script/stdlib/include/sqstdsystem.h"

namespace sqshell {

namespace {
// The registry entry that leads a script's threads, which have no foreign pointer, to the shell.
const SQChar* const kShellKey = "sq.shell";
} // namespace

// The shell is stored both as the VM's foreign pointer and as a user pointer in the registry under
// kShellKey, so From can find it from any thread. The library, quit and handler setup below runs
// with the root table pushed at -1.
Shell::Shell(FILE* out, FILE* err, bool debugInfo) : _vm(sq_open(1024)), _out(out), _err(err) {
    sq_setforeignptr(_vm, this);
    sq_pushregistrytable(_vm);
    sq_pushstring(_vm, kShellKey, -1);
    sq_pushuserpointer(_vm, this);
    // The registry table sits at -3 below the key and the pointer; rawset pops those two, and the
    // pop after it removes the registry table, leaving the stack as it was.
    sq_rawset(_vm, -3);
    sq_pop(_vm, 1);
    sq_setprintfunc(_vm, Print);
    sq_enabledebuginfo(_vm, debugInfo ? SQTrue : SQFalse);
    sq_pushroottable(_vm);
    sqstd_register_bloblib(_vm);
    sqstd_register_iolib(_vm);
    sqstd_register_systemlib(_vm);
    sqstd_register_mathlib(_vm);
    sqstd_register_stringlib(_vm);
    sq_pushstring(_vm, "quit", -1);
    sq_newclosure(_vm, Quit, 0);
    sq_setnativeclosurename(_vm, -1, "quit");
    // Adds quit as a global native closure; the following pop removes the root table pushed before
    // the libraries were registered.
    sq_newslot(_vm, -3, SQFalse);
    sq_pop(_vm, 1);
    // The standard handlers' reports, but on the error stream.
    sqstd_seterrorhandlers(_vm);
    // These come after sqstd_seterrorhandlers so that they replace the compile and run-time
    // handlers it installed.
    sq_setcompilererrorhandler(_vm, CompileError);
    sq_newclosure(_vm, RuntimeError, 0);
    sq_seterrorhandler(_vm);
}

Shell::~Shell() {
    sq_close(_vm);
}

// Uses the foreign pointer when the VM has one, otherwise reads the registry entry. Either way the
// stack top is restored, and the result is null if the entry is missing.
Shell* Shell::From(HSQUIRRELVM v) {
    if (SQUserPointer self = sq_getforeignptr(v))
        return static_cast<Shell*>(self);
    SQUserPointer self = nullptr;
    const SQInteger top = sq_gettop(v);
    sq_pushregistrytable(v);
    sq_pushstring(v, kShellKey, -1);
    if (SQ_SUCCEEDED(sq_rawget(v, -2)))
        sq_getuserpointer(v, -1, &self);
    sq_settop(v, top);
    return static_cast<Shell*>(self);
}

FILE* Shell::Errors() {
    // With both streams on one pipe, what the script printed comes before the report.
    std::fflush(_out);
    return _err;
}

// While RuntimeError has _reportingError set, this print function writes to the error stream,
// after flushing the output stream.
void Shell::Print(HSQUIRRELVM v, const SQChar* format, ...) {
    Shell* self = From(v);
    va_list args;
    va_start(args, format);
    std::vfprintf(self->_reportingError ? self->Errors() : self->_out, format, args);
    va_end(args);
}

void Shell::CompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source, SQInteger line,
                         SQInteger column) {
    std::fprintf(From(v)->Errors(), "%s line = (%d) column = (%d) : error %s\n", source, line,
                 column, desc);
}

// The error value is the handler's second stack slot. A non-string error is reported as unknown,
// and the call stack is printed with print output on the error stream. Returning 0 means the
// handler returns no value.
SQInteger Shell::RuntimeError(HSQUIRRELVM v) {
    Shell* self = From(v);
    const SQChar* error = nullptr;
    if (SQ_SUCCEEDED(sq_getstring(v, 2, &error)))
        std::fprintf(self->Errors(), "\nAN ERROR HAS OCCURED [%s]\n", error);
    else
        std::fprintf(self->Errors(), "\nAN ERROR HAS OCCURED [unknown]\n");
    self->_reportingError = true;
    sqstd_printcallstack(v);
    self->_reportingError = false;
    return 0;
}

SQInteger Shell::Quit(HSQUIRRELVM v) {
    From(v)->_quit = true;
    return 0;
}

// Pushes the last error and pops it again whether or not it was a string, so the stack stays
// balanced.
void Shell::ReportLastError() {
    sq_getlasterror(_vm);
    const SQChar* error;
    if (SQ_SUCCEEDED(sq_getstring(_vm, -1, &error)))
        std::fprintf(Errors(), "Error [%s]\n", error);
    sq_pop(_vm, 1);
}

// ARGS is replaced on every call. The status starts at 1 for any load or call failure and becomes
// 0 on success, or the script's own result if that is an integer: returning 3 gives 3, returning
// "done" gives 0.
int Shell::Run(const std::string& path, const std::vector<std::string>& args) {
    const SQInteger top = sq_gettop(_vm);
    sq_pushroottable(_vm);
    sq_pushstring(_vm, "ARGS", -1);
    sq_newarray(_vm, 0);
    for (auto& a : args) {
        sq_pushstring(_vm, a.c_str(), (SQInteger)a.size());
        sq_arrayappend(_vm, -2);
    }
    sq_newslot(_vm, -3, SQFalse);
    sq_pop(_vm, 1);

    int status = 1;
    if (SQ_SUCCEEDED(sqstd_loadfile(_vm, path.c_str(), SQTrue))) {
        sq_pushroottable(_vm);
        // One argument, the root table as this; the return value is kept for the status check, and
        // errors are raised to RuntimeError.
        if (SQ_SUCCEEDED(sq_call(_vm, 1, SQTrue, SQTrue))) {
            status = 0;
            SQInteger result;
            if (sq_gettype(_vm, -1) == OT_INTEGER && SQ_SUCCEEDED(sq_getinteger(_vm, -1, &result)))
                status = result;
        } else {
            ReportLastError();
        }
    } else {
        ReportLastError();
    }
    // Drops the closure and its return value whichever branch was taken.
    sq_settop(_vm, top);
    return status;
}

int Shell::Compile(const std::string& path, const std::string& output) {
    const SQInteger top = sq_gettop(_vm);
    int status = 1;
    // Loads the script without running it; the closure left on top of the stack is what gets
    // written.
    if (SQ_SUCCEEDED(sqstd_loadfile(_vm, path.c_str(), SQTrue))) {
        if (SQ_SUCCEEDED(sqstd_writeclosuretofile(_vm, output.c_str())))
            status = 0;
        else
            ReportLastError();
    } else {
        ReportLastError();
    }
    sq_settop(_vm, top);
    return status;
}

int Shell::Interactive(FILE* in, bool prompt) {
    std::string line;
    // Reset so that a quit() in an earlier session does not end this one at once.
    _quit = false;
    while (!_quit) {
        if (prompt) {
            std::fputs("sq>", _out);
            std::fflush(_out);
        }
        line.clear();
        // A statement ends at a line break outside braces; a line ending in a backslash goes on
        // on the next line. Quotes are tracked only so braces inside a string are not counted.
        int c, blocks = 0;
        bool inString = false;
        while ((c = std::fgetc(in)) != EOF) {
            // A trailing backslash is replaced by the line break, which keeps the statement going.
            // Inside open braces the break is kept, and only a bare break ends the statement.
            if (c == '\n') {
                if (!line.empty() && line.back() == '\\')
                    line.back() = '\n';
                else if (blocks > 0)
                    line.push_back('\n');
                else
                    break;
                continue;
            }
            if (c == '}')
                blocks--;
            else if (c == '{' && !inString)
                blocks++;
            else if (c == '"' || c == '\'')
                inString = !inString;
            line.push_back((char)c);
        }
        // Text read before the end of input still runs; the check after the call then ends the
        // loop.
        if (c == EOF && line.empty())
            break;
        if (line.empty())
            continue;
        // For example "=1+2" becomes "return (1+2)", which is called for its value, and "3" is
        // printed.
        const bool showValue = line[0] == '=';
        const std::string text = showValue ? "return (" + line.substr(1) + ")" : line;
        const SQInteger top = sq_gettop(_vm);
        if (SQ_SUCCEEDED(sq_compilebuffer(_vm, text.c_str(), (SQInteger)text.size(),
                                          "interactive console", SQTrue))) {
            sq_pushroottable(_vm);
            // A failed compile or call has already been reported by CompileError or RuntimeError,
            // so nothing more is done here.
            if (SQ_SUCCEEDED(sq_call(_vm, 1, showValue ? SQTrue : SQFalse, SQTrue)) && showValue) {
                sq_tostring(_vm, -1);
                const SQChar* s;
                if (SQ_SUCCEEDED(sq_getstring(_vm, -1, &s)))
                    std::fprintf(_out, "%s\n", s);
            }
        }
        sq_settop(_vm, top);
        if (c == EOF)
            break;
    }
    return 0;
}

} // namespace sqshell
