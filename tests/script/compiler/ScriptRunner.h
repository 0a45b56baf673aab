// Runs a script in a fresh VM and returns what it printed, followed by "error: <message>" when
// compiling or running failed.
#pragma once

#include <string>

namespace sqcompiler::testing {

// `debugInfo` compiles with LINE instructions (sq_enabledebuginfo), which must not change results.
std::string runScript(const std::string& source, const char* sourceName = "e2e.nut",
                      bool debugInfo = false);

} // namespace sqcompiler::testing
