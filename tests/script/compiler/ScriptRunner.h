// Runs a script in a fresh VM and returns what it printed, followed by "error: <message>" when
// compiling or running failed.
#pragma once

#include <string>

namespace sqcompiler::testing {

std::string runScript(const std::string& source, const char* sourceName = "e2e.nut");

} // namespace sqcompiler::testing
