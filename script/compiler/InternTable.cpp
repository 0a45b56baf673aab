// The intern table: linear probing over a power-of-two table kept at most half full; entries and
// their bytes are carved from blocks, so interning allocates only when a block runs out.
#include "script/compiler/InternTable.h"

#include <cstring>
#include <functional>

namespace sqcompiler {

namespace {

constexpr size_t kFirstSlots = 1024;
constexpr size_t kEntryBlock = 512;
constexpr size_t kByteBlock = 16384;

} // namespace

InternTable::InternTable() : slots_(kFirstSlots, nullptr) {}

const InternedString* InternTable::intern(std::string_view text) {
    const size_t hash = std::hash<std::string_view>{}(text);
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    for (const InternedString* s = slots_[slot]; s != nullptr; s = slots_[slot]) {
        if (s->hash == hash && s->view() == text)
            return s;
        slot = (slot + 1) & mask;
    }
    InternedString* entry = newEntry(text, hash);
    slots_[slot] = entry;
    if (++count_ * 2 > slots_.size())
        grow();
    return entry;
}

InternedString* InternTable::newEntry(std::string_view text, size_t hash) {
    if (entriesLeft_ == 0) {
        entryBlocks_.push_back(std::make_unique<InternedString[]>(kEntryBlock));
        entriesLeft_ = kEntryBlock;
    }
    InternedString* entry = &entryBlocks_.back()[kEntryBlock - entriesLeft_];
    entriesLeft_--;
    entry->data = storeBytes(text);
    entry->length = static_cast<uint32_t>(text.size());
    entry->index = static_cast<uint32_t>(count_);
    entry->hash = hash;
    return entry;
}

char* InternTable::storeBytes(std::string_view text) {
    if (text.size() > bytesLeft_) {
        // A long text gets a block of its own; the current block stays in use.
        if (text.size() > kByteBlock / 4) {
            byteBlocks_.push_back(std::make_unique<char[]>(text.size()));
            char* own = byteBlocks_.back().get();
            std::memcpy(own, text.data(), text.size());
            return own;
        }
        byteBlocks_.push_back(std::make_unique<char[]>(kByteBlock));
        bytes_ = byteBlocks_.back().get();
        bytesLeft_ = kByteBlock;
    }
    char* stored = bytes_;
    if (!text.empty())
        std::memcpy(stored, text.data(), text.size());
    bytes_ += text.size();
    bytesLeft_ -= text.size();
    return stored;
}

void InternTable::grow() {
    std::vector<const InternedString*> old(slots_.size() * 2, nullptr);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const InternedString* s : old) {
        if (s == nullptr)
            continue;
        size_t slot = s->hash & mask;
        while (slots_[slot] != nullptr)
            slot = (slot + 1) & mask;
        slots_[slot] = s;
    }
}

} // namespace sqcompiler
