/*
 * Builds paths under the folder named by SQSTD_TEST_DIR and moves whole files to and from strings
 * in binary mode, so every byte passes unchanged.
 */
#include "tests/sqstd/TestFiles.h"

#include <fstream>
#include <sstream>

std::string TestPath(const std::string& name) {
    return std::string(SQSTD_TEST_DIR) + "/" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // The trunc flag drops whatever the file held before, so a shorter write leaves no old tail
    // behind.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
