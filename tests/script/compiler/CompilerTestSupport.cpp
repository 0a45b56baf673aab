/*
 * Wraps the compiler for tests. A std::map serves as the constant table the compiler reads and
 * fills, and each compile hands back success, the main function and the error together. Two small
 * helpers turn a compile into text or put bytes on disk for embed tests.
 */
#include "CompilerTestSupport.h"

#include <cstdio>
#include <filesystem>

namespace sqcompiler::testing {

// Copies the value out only on a hit; on a miss, out is left as it was.
bool MapConstants::find(const std::string& name, ConstValue& out) {
    auto found = values.find(name);
    if (found == values.end())
        return false;
    out = found->second;
    return true;
}

// A second definition of the same name replaces the first.
void MapConstants::define(const std::string& name, const ConstValue& value) {
    values[name] = value;
}

Compiled compileSource(const std::string& source, MapConstants& constants, const char* sourceName) {
    Compiled c;
    c.ok = compileText(source, sourceName, false, constants, c.main, c.error);
    return c;
}

// A fresh table per call keeps the constants of one source from reaching the next; the overload
// above shares the caller's table instead.
Compiled compileSource(const std::string& source, const char* sourceName, bool lineOps) {
    MapConstants constants;
    Compiled c;
    c.ok = compileText(source, sourceName, lineOps, constants, c.main, c.error);
    return c;
}

// A failed compile comes back as "error: " plus its message, so a comparison against expected
// disassembly shows why.
std::string mainCode(const std::string& source) {
    Compiled c = compileSource(source);
    if (!c.ok)
        return "error: " + c.error.message;
    return disassembleCode(c.main);
}

// Mode "wb" truncates, so reusing a name replaces the earlier bytes, and empty bytes give an empty
// file.
std::string writeTempFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tinelo_compiler_tests";
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path.string();
}

} // namespace sqcompiler::testing
