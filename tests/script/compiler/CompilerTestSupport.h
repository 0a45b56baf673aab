// Shared helpers of the compiler tests: an in-memory constant table and compile shortcuts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/compiler/Disassembler.h"

namespace sqcompiler::testing {

class MapConstants : public ConstantTable {
public:
    bool find(const std::string& name, ConstValue& out) override;
    void define(const std::string& name, const ConstValue& value) override;
    std::map<std::string, ConstValue> values;
};

struct Compiled {
    bool ok = false;
    FunctionPrototype main;
    CompileError error;
};

Compiled compileSource(const std::string& source, const char* sourceName = "test.nut",
                       bool lineOps = false);
Compiled compileSource(const std::string& source, MapConstants& constants,
                       const char* sourceName = "test.nut");

// The main function's code, one "NAME a0 a1 a2 a3" per line.
std::string mainCode(const std::string& source);

// A file in the test's temporary folder holding `bytes`; returns its path.
std::string writeTempFile(const std::string& name, const std::string& bytes);

} // namespace sqcompiler::testing
