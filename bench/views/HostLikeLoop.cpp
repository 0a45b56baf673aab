/*
 * Stands in for a host's event loop: handlers register periodic timers and file descriptors, and
 * runFor repeatedly polls the descriptors with a timeout reaching the nearest due timer or the end
 * of the run, then calls the handlers of readable descriptors and of due timers. wakeupCount
 * counts the passes in which a descriptor was ready or a timer fired. threadCpuSeconds and
 * wallSeconds read the calling thread's CPU clock and the monotonic clock in seconds.
 */
#include "bench/views/HostLikeLoop.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <poll.h>

namespace tinelo::bench {

namespace {

double secondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

double threadCpuSeconds() {
    return secondsOf(CLOCK_THREAD_CPUTIME_ID);
}

double wallSeconds() {
    return secondsOf(CLOCK_MONOTONIC);
}

bool HostLikeLoop::registerTimer(x11::TimerHandler* handler, std::uint32_t milliseconds) {
    // Registering again replaces the handler's timer, so each handler has at most one.
    unregisterTimer(handler);
    // A zero period is raised to 1 ms; 16 ms gives an interval of 0.016 s, and the first call is
    // due one interval after registration.
    const double interval = std::max<std::uint32_t>(milliseconds, 1) * 1e-3;
    timers.push_back({handler, interval, wallSeconds() + interval});
    return true;
}

void HostLikeLoop::unregisterTimer(x11::TimerHandler* handler) {
    std::erase_if(timers, [handler](const Timer& t) { return t.handler == handler; });
}

bool HostLikeLoop::registerEventHandler(x11::EventHandler* handler, int fd) {
    unregisterEventHandler(handler);
    watches.push_back({handler, fd});
    return true;
}

void HostLikeLoop::unregisterEventHandler(x11::EventHandler* handler) {
    std::erase_if(watches, [handler](const Watch& w) { return w.handler == handler; });
}

void HostLikeLoop::runFor(double seconds) {
    const double end = wallSeconds() + seconds;
    for (double now = wallSeconds(); now < end; now = wallSeconds()) {
        double next = end;
        for (const Timer& t : timers)
            next = std::min(next, t.due);
        std::vector<pollfd> fds;
        for (const Watch& w : watches)
            fds.push_back({w.fd, POLLIN, 0});
        // Waits until the nearest timer or the end of the run, rounded up to whole milliseconds:
        // 2.3 ms left gives 3, so poll does not return just before the timer is due.
        const int timeout = static_cast<int>(std::ceil(std::max(0.0, next - now) * 1e3));
        const int ready = poll(fds.data(), fds.size(), timeout);

        // Handlers may register and unregister: each entry is looked up before its call.
        const std::vector<Watch> watching = watches;
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            const bool still = std::any_of(watches.begin(), watches.end(), [&](const Watch& w) {
                return w.handler == watching[i].handler;
            });
            if (still && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                watching[i].handler->onFdIsSet(watching[i].fd);
        }
        const double fired = wallSeconds();
        bool timerFired = false;
        const std::vector<Timer> due = timers;
        for (const Timer& t : due) {
            if (t.due > fired)
                continue;
            auto entry = std::find_if(timers.begin(), timers.end(),
                                      [&t](const Timer& e) { return e.handler == t.handler; });
            if (entry == timers.end())
                continue;
            // The next due time counts from this firing, not from the old due time, so a late
            // wake-up fires once rather than catching up.
            entry->due = fired + entry->interval;
            t.handler->onTimer();
            timerFired = true;
        }
        // The wake-up at the end of the run is the benchmark's, not the editor's.
        if (ready > 0 || timerFired)
            ++wakeupCount;
    }
}

} // namespace tinelo::bench
