// ControllerIndex: for each controller, the waiting value a later one is judged against,
// with where it waits and how many note events of its channel had come before it.
//
// A fixed open-addressed table emptied in constant time by advancing a mark. Forgetting an
// entry only loses the chance to let a later value stand in for it, so when the table fills
// up it simply starts again.
#pragma once

#include <cstdint>

namespace tinelo {

class ControllerIndex {
public:
    struct Entry {
        std::uint64_t key;
        std::uint32_t mark;
        std::uint32_t seq;   // arrival number of the waiting record, to tell it from a successor
        std::uint32_t epoch; // its channel's note events so far, when it arrived
        std::int32_t slot;
    };

    ControllerIndex();
    ControllerIndex(const ControllerIndex&) = delete;
    ControllerIndex& operator=(const ControllerIndex&) = delete;

    void reset();
    const Entry* find(std::uint64_t key) const;
    void set(std::uint64_t key, std::int32_t slot, std::uint32_t seq, std::uint32_t epoch);
    // The key's value is no longer one to judge later values against (its slot becomes -1).
    void forget(std::uint64_t key);

private:
    // A power of two with room for every key a full queue can hold.
    static constexpr std::int32_t kSlots = 4096;
    static constexpr std::int32_t kMostUsed = kSlots * 3 / 4;
    static_assert((kSlots & (kSlots - 1)) == 0);

    static std::int32_t home(std::uint64_t key);

    Entry entries[kSlots];
    std::uint32_t mark = 1;
    std::int32_t used = 0;
};

} // namespace tinelo
