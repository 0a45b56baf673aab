// Entry point of the script compiler: source text in, function prototypes out.
#pragma once

#include "script/compiler/FunctionPrototype.h"
#include "script/compiler/Lexer.h"
#include "script/compiler/PrototypeBuilder.h"

namespace sqcompiler {

// Compiles the characters delivered by `read` (0 ends the input). `sourceName` may be null
// (errors then name the source "unknown"). `lineOps` emits LINE instructions for debug hooks.
// On success the functions have gone to `builder`, the main function last, and the result is
// true; on failure fills `error` with the message, the current source name, line and column,
// and returns false. `constants` is the VM's constant table: read for names, written by `const`
// and `enum`.
bool compile(CharReader read, void* userPointer, const char* sourceName, bool lineOps,
             ConstantTable& constants, PrototypeBuilder& builder, CompileError& error);

// The same, filling `out` with the main function of a plain prototype tree.
bool compile(CharReader read, void* userPointer, const char* sourceName, bool lineOps,
             ConstantTable& constants, FunctionPrototype& out, CompileError& error);

// Convenience for a text held in memory (stops at the first zero byte, like the VM's buffer reader).
bool compileText(const std::string& text, const char* sourceName, bool lineOps,
                 ConstantTable& constants, FunctionPrototype& out, CompileError& error);

} // namespace sqcompiler
