// The literal table's index: a literal's key (its kind and its 32 bits: the number, or the
// interned string's index) to its position in the table. Open addressing over a power-of-two
// table; clearing only moves a generation on, so a table reused for function after function
// costs nothing to empty.
#pragma once

#include <cstdint>
#include <vector>

namespace sqcompiler {

class LiteralIndex {
public:
    static uint64_t key(int kind, uint32_t bits) {
        return (static_cast<uint64_t>(kind) + 1) << 32 | bits;
    }

    // The position stored for `key`; when there is none, stores `position` and answers it.
    int findOrAdd(uint64_t key, int position) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        const size_t mask = slots_.size() - 1;
        for (size_t slot = home(key);; slot = (slot + 1) & mask) {
            Slot& s = slots_[slot];
            if (s.generation != generation_) {
                s = Slot{key, position, generation_};
                count_++;
                return position;
            }
            if (s.key == key)
                return s.position;
        }
    }

    void clear() {
        count_ = 0;
        if (++generation_ == 0) { // wrapped: no stale slot may pass for a current one
            for (Slot& s : slots_)
                s.generation = 0;
            generation_ = 1;
        }
    }

private:
    struct Slot {
        uint64_t key = 0;
        int32_t position = 0;
        uint32_t generation = 0; // current only when equal to the table's generation
    };

    size_t home(uint64_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }

    void grow() {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        const uint32_t live = generation_;
        generation_ = 1; // the new slots are all of generation 0: empty
        count_ = 0;
        for (const Slot& s : old)
            if (s.generation == live)
                findOrAdd(s.key, s.position);
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t generation_ = 1;
};

} // namespace sqcompiler
