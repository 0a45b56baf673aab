// Where the build put the GUI script's generated assets, and reading them whole.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tinelo::test {

inline std::string assetPath(const char* name) {
    return std::string(TINELO_ASSET_DIR) + "/" + name;
}

// Empty when the file cannot be read.
inline std::vector<unsigned char> readAsset(const char* name) {
    std::ifstream in(assetPath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace tinelo::test
