// Files under the test's binary folder, for the tests of the io library, the shell and the
// closure stream.
#pragma once

#include <string>

// A file path under the test's binary folder.
std::string TestPath(const std::string& name);
// Writes bytes to a file (replacing it).
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
