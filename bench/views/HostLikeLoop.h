// HostLikeLoop: a run loop as a host's toolkit runs one (glib's main loop, for one). It sleeps
// in poll() until the next timer is due or a descriptor turns readable, serves the readable
// descriptors, then fires the timers that are due, each next due one interval after it fired.
// It counts its wake-ups, so that a benchmark can tell what an editor costs the host's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/x11/RunLoop.h"

namespace tinelo::bench {

class HostLikeLoop final : public x11::RunLoop {
public:
    bool registerTimer(x11::TimerHandler* handler, std::uint32_t milliseconds) override;
    void unregisterTimer(x11::TimerHandler* handler) override;
    bool registerEventHandler(x11::EventHandler* handler, int fd) override;
    void unregisterEventHandler(x11::EventHandler* handler) override;

    // Runs for this long (wall time).
    void runFor(double seconds);
    // Returns from poll() that served a descriptor or a timer, so far.
    std::uint64_t wakeups() const { return wakeupCount; }

private:
    struct Timer {
        x11::TimerHandler* handler;
        double interval;
        double due;
    };
    struct Watch {
        x11::EventHandler* handler;
        int fd;
    };
    std::vector<Timer> timers;
    std::vector<Watch> watches;
    std::uint64_t wakeupCount = 0;
};

// Seconds of CPU time the calling thread has used.
double threadCpuSeconds();
// Seconds on the monotonic clock.
double wallSeconds();

} // namespace tinelo::bench
