#include "plugin/ControllerIndex.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace tinelo {

ControllerIndex::ControllerIndex() {
    std::fill(std::begin(entries), std::end(entries), Entry{0, 0, 0, 0, -1});
}

void ControllerIndex::reset() {
    used = 0;
    if (++mark == 0) { // after four billion resets: start the marks again
        for (Entry& entry : entries)
            entry.mark = 0;
        mark = 1;
    }
}

std::int32_t ControllerIndex::home(std::uint64_t key) {
    // Fibonacci hashing spreads the few bits that differ between keys over the table.
    constexpr int kShift = 64 - std::countr_zero(static_cast<unsigned>(kSlots));
    return static_cast<std::int32_t>((key * 0x9E3779B97F4A7C15ull) >> kShift);
}

const ControllerIndex::Entry* ControllerIndex::find(std::uint64_t key) const {
    for (std::int32_t at = home(key);; at = (at + 1) & (kSlots - 1)) {
        const Entry& entry = entries[at];
        if (entry.mark != mark)
            return nullptr;
        if (entry.key == key)
            return &entry;
    }
}

void ControllerIndex::set(std::uint64_t key, std::int32_t slot, std::uint32_t seq,
                          std::uint32_t epoch) {
    for (;;) {
        std::int32_t at = home(key);
        while (entries[at].mark == mark && entries[at].key != key)
            at = (at + 1) & (kSlots - 1);
        Entry& entry = entries[at];
        if (entry.mark != mark) {
            if (used == kMostUsed) {
                reset(); // probes stay short; what is forgotten is only a missed merge
                continue;
            }
            ++used;
        }
        entry = {key, mark, seq, epoch, slot};
        return;
    }
}

void ControllerIndex::forget(std::uint64_t key) {
    if (const Entry* entry = find(key))
        entries[entry - entries].slot = -1;
}

} // namespace tinelo
