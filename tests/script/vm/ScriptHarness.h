// Runs a script in a fresh VM and collects what it printed and the error it ended with.
#pragma once

#include <string>
#include <vector>

#include "script/include/squirrel.h"

namespace scripttest {

struct ScriptResult {
    bool compiled = false;
    bool ran = false;
    std::string output; // everything print() wrote
    std::string error;  // compile or runtime error message ("" when none)
};

// One case of a table: script text and either the expected output or the expected error.
struct ScriptCase {
    const char* name;
    const char* source;
    const char* expected; // output, or the error text when `fails`
    bool fails = false;
};

ScriptResult runScript(const std::string& source);

// Captures print() output of a VM opened by the caller.
void capturePrints(HSQUIRRELVM v, std::string* sink);

// Compiles and runs source in v (root table as this); returns the error text or "".
std::string runIn(HSQUIRRELVM v, const std::string& source);

// Runs each case after a prelude that defines p(...) (prints its arguments separated by
// blanks, then a newline) and checks its output or error with GoogleTest.
void runCases(const ScriptCase* cases, size_t count);

template <size_t N>
void runTable(const ScriptCase (&cases)[N]) {
    runCases(cases, N);
}

} // namespace scripttest
