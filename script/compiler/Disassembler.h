// Text listing of compiled prototypes, for tests and debugging.
#pragma once

#include <string>

#include "script/compiler/FunctionPrototype.h"

namespace sqcompiler {

// One line per instruction: "LOADINT 0 5 0 0" (name without the OP_ prefix, then arg0 arg1 arg2
// arg3, arg3 signed for the increment opcodes).
std::string disassembleCode(const FunctionPrototype& function);

// The whole prototype tree: header, literals, parameters, outer values, code, nested functions.
std::string disassemble(const FunctionPrototype& function);

} // namespace sqcompiler
