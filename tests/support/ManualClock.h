// While it lives, the views' millisecond clock (platform/x11/Clock.h), which also times the
// editor's wheel bursts, is this one: it stands still until the test moves it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/x11/Clock.h"

namespace tinelo {

class ManualClock {
public:
    explicit ManualClock(std::uint32_t start = 1000) {
        now().store(start);
        x11::setMillisecondSource(&read);
    }
    ~ManualClock() { x11::setMillisecondSource(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    static void advance(std::uint32_t milliseconds) { now().fetch_add(milliseconds); }

private:
    static std::atomic<std::uint32_t>& now() {
        static std::atomic<std::uint32_t> value{0};
        return value;
    }
    static std::uint32_t read() { return now().load(); }
};

} // namespace tinelo
