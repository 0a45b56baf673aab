// ScriptVM.h: a VM with the standard libraries whose print output is captured, for tests.
#pragma once

#include <string>

#include "script/include/squirrel.h"

class ScriptVM {
public:
    ScriptVM();
    ~ScriptVM();
    ScriptVM(const ScriptVM&) = delete;
    ScriptVM& operator=(const ScriptVM&) = delete;

    // Compiles and runs `source` with the root table as `this`. Answers the printed text, or
    // "ERROR: <last error>" when compiling or running failed.
    std::string Run(const std::string& source, const char* name = "test.nut");
    // Compiles `source` and leaves the main closure on the stack; false with the error set.
    bool Compile(const std::string& source, const char* name = "test.nut");
    // The last error as text ("" when it is not a string).
    std::string LastError();

    HSQUIRRELVM vm() const { return _vm; }
    std::string printed; // everything the print function received

private:
    static void Print(HSQUIRRELVM v, const SQChar* format, ...);
    HSQUIRRELVM _vm;
};

// A file path under the test's binary folder.
std::string TestPath(const std::string& name);
// Writes bytes to a file (replacing it).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
