// While it lives, the views' millisecond clock (platform/clock/Clock.h), which also times the
// editor's wheel bursts, is this one: it stands still until the test moves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/clock/Clock.h"

namespace tinelo {

class ManualClock {
public:
    explicit ManualClock(std::uint32_t start = 1000) {
        value.store(start);
        setMillisecondSource(&now);
    }
    ~ManualClock() { setMillisecondSource(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    static void advance(std::uint32_t milliseconds) { value.fetch_add(milliseconds); }
    static std::uint32_t now() { return value.load(); }

private:
    // Read by the views on whatever thread ticks them.
    static inline std::atomic<std::uint32_t> value{0};
};

} // namespace tinelo
