// The strings of one compile, interned: names and string literals that read alike are one
// entry, so the compiler compares and keys them by address instead of by their bytes, and
// whoever takes the compiled functions converts each text once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sqcompiler {

struct InternedString {
    const char* data; // not terminated
    uint32_t length;
    uint32_t index; // 0, 1, 2 ... in the order of first appearance
    size_t hash;

    std::string_view view() const { return {data, length}; }
};

class InternTable {
public:
    InternTable();
    InternTable(const InternTable&) = delete;
    InternTable& operator=(const InternTable&) = delete;

    // The entry for `text`, made on first sight; valid as long as the table.
    const InternedString* intern(std::string_view text);

    // How many entries there are: every index is below this.
    size_t size() const { return count_; }

private:
    InternedString* newEntry(std::string_view text, size_t hash);
    char* storeBytes(std::string_view text);
    void grow();

    std::vector<const InternedString*> slots_; // open addressing, a power of two in size
    size_t count_ = 0;
    // Entries and bytes live in blocks that never move.
    std::vector<std::unique_ptr<InternedString[]>> entryBlocks_;
    size_t entriesLeft_ = 0;
    std::vector<std::unique_ptr<char[]>> byteBlocks_;
    char* bytes_ = nullptr;
    size_t bytesLeft_ = 0;
};

} // namespace sqcompiler
