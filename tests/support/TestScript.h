// Runs script source in a VM for a test and answers, as one text, what it printed and how it
// ended: the one way every test runs a script and reads its result.
//
// The text is everything the script printed, followed, when it failed, by one of
//   "ERROR: <message>"                                  it raised an error while running
//   "COMPILE ERROR: <source>:<line>:<column>: <message>"  it did not compile
// with "(not a string)" as the message of an error value that is not a string. A compile
// error names its place when the VM is a TestScript whose handler is in force; in a VM set
// up elsewhere (the editor's) it is "COMPILE ERROR: <message>".
#pragma once

#include <string>

#include "script/include/squirrel.h"

namespace tinelo::test {

enum class ScriptLibraries {
    none,     // the bare VM: base library only
    standard, // blob, io, system, math and string, in the order the editor registers them
};

class TestScript {
public:
    explicit TestScript(ScriptLibraries libraries = ScriptLibraries::standard);
    ~TestScript();
    TestScript(const TestScript&) = delete;
    TestScript& operator=(const TestScript&) = delete;

    // Compiles and runs `source` with the root table as `this`; the stack is left as it was.
    // `printed` is cleared first.
    std::string run(const std::string& source, const char* sourceName = "test.nut");
    // Compiles `source` and leaves its main closure on the stack. Answers "" or the compile
    // error in the form above (nothing is pushed then).
    std::string compile(const std::string& source, const char* sourceName = "test.nut");

    // Whether compiling emits line instructions (the debug hook's line events).
    void setDebugInfo(bool on);
    // Closes the VM now, for tests of what closing does; the destructor then does nothing.
    void close();

    HSQUIRRELVM vm() const { return vm_; }

    // Everything print() wrote since the last run began, also from threads the script made
    // and from calls the test made itself.
    std::string printed;

private:
    static void print(HSQUIRRELVM v, const SQChar* format, ...);
    static void compileError(HSQUIRRELVM v, const SQChar* message, const SQChar* source,
                             SQInteger line, SQInteger column);

    HSQUIRRELVM vm_;
    std::string compileError_; // the place and message the handler saw last
    TestScript* older_;        // the TestScript made before this one on this thread, if open
};

// Runs `source` in `v`, a VM set up elsewhere, with the root table as `this`; the stack is
// left as it was. Answers "" or the failure in the form above; what the script prints goes
// wherever v's owner sends it.
std::string runIn(HSQUIRRELVM v, const std::string& source, const char* sourceName = "test");

// The VM's last error as text ("(not a string)" when it is another value).
std::string lastErrorText(HSQUIRRELVM v);

} // namespace tinelo::test
