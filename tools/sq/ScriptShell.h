// ScriptShell.h: what the sq tool does, apart from reading its command line: a VM with the
// standard libraries whose error reports go to a separate error stream, running a script,
// compiling one to a closure stream, and the interactive prompt.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "script/include/squirrel.h"

namespace sqshell {

class Shell {
public:
    // `out` receives print(); `err` the compile and run-time error reports.
    Shell(FILE* out, FILE* err, bool debugInfo);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Loads (source or closure stream) and runs a script with `args` in the global array ARGS. Answers the exit status: the script's integer result, 0, or 1 after an error.
    int Run(const std::string& path, const std::vector<std::string>& args);
    // Compiles a script and writes its closure stream to `output`. 0 or 1.
    int Compile(const std::string& path, const std::string& output);
    // Reads statements from `in` until its end or quit(): one line each, longer while braces are
    // open or a line ends in a backslash; one starting with '=' prints the value of the
    // expression after it. Always 0.
    int Interactive(FILE* in, bool prompt);

    HSQUIRRELVM vm() const { return _vm; }

private:
    static void Print(HSQUIRRELVM v, const SQChar* format, ...);
    static void CompileError(HSQUIRRELVM v, const SQChar* desc, const SQChar* source,
                             SQInteger line, SQInteger column);
    static SQInteger RuntimeError(HSQUIRRELVM v);
    static SQInteger Quit(HSQUIRRELVM v);
    static Shell* From(HSQUIRRELVM v);
    // The error stream, after flushing the output stream.
    FILE* Errors();
    // Writes "Error [<last error>]" to the error stream when the last error is a string.
    void ReportLastError();

    HSQUIRRELVM _vm;
    FILE* _out;
    FILE* _err;
    bool _reportingError = false; // print() output goes to the error stream meanwhile
    bool _quit = false;
};

} // namespace sqshell
