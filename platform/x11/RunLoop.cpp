/*
 * Runs descriptor watches and repeating timers on one thread, one pass per runOnce call, which the
 * caller must keep calling. Each pass polls every watched descriptor without waiting, calls the
 * handlers whose descriptor is readable or closed, then calls each timer whose interval has passed
 * on millisecondClock. Registering a handler again replaces its earlier entry, so each handler
 * holds at most one timer and one watch.
 */
#include "platform/x11/RunLoop.h"

#include <algorithm>
#include <poll.h>

#include "platform/clock/Clock.h"

namespace tinelo::x11 {

bool PolledRunLoop::registerTimer(TimerHandler* handler, std::uint32_t milliseconds) {
    if (!handler)
        return false;
    unregisterTimer(handler);
    // A zero interval becomes 1 ms. Timing starts now, so the first fire comes one interval after
    // registration.
    timers.push_back({handler, std::max<std::uint32_t>(milliseconds, 1), millisecondClock()});
    return true;
}

void PolledRunLoop::unregisterTimer(TimerHandler* handler) {
    std::erase_if(timers, [handler](const Timer& t) { return t.handler == handler; });
}

bool PolledRunLoop::registerEventHandler(EventHandler* handler, int fd) {
    if (!handler || fd < 0)
        return false;
    unregisterEventHandler(handler);
    handlers.push_back({handler, fd});
    return true;
}

void PolledRunLoop::unregisterEventHandler(EventHandler* handler) {
    std::erase_if(handlers, [handler](const Watch& w) { return w.handler == handler; });
}

bool PolledRunLoop::hasTimer(TimerHandler* handler) const {
    return std::any_of(timers.begin(), timers.end(),
                       [handler](const Timer& t) { return t.handler == handler; });
}

bool PolledRunLoop::hasEventHandler(EventHandler* handler, int fd) const {
    return std::any_of(handlers.begin(), handlers.end(), [handler, fd](const Watch& w) {
        return w.handler == handler && w.fd == fd;
    });
}

void PolledRunLoop::runOnce() {
    // Handlers may register and unregister while they run: work from a copy and check each
    // entry is still registered before calling it.
    const std::vector<Watch> watching = handlers;
    std::vector<pollfd> fds;
    fds.reserve(watching.size());
    for (const Watch& w : watching)
        fds.push_back({w.fd, POLLIN, 0});
    // A zero timeout never blocks. A hang-up or error also wakes the handler, so it can find the
    // loss on its next read.
    if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) &&
                hasEventHandler(watching[i].handler, watching[i].fd))
                watching[i].handler->onFdIsSet(watching[i].fd);
        }
    }
    const std::vector<Timer> due = timers;
    for (const Timer& t : due) {
        const std::uint32_t now = millisecondClock();
        // Unsigned subtraction survives the clock wrapping: last 4294967290 and now 5 give 11.
        if (now - t.last < t.interval)
            continue;
        auto entry = std::find_if(timers.begin(), timers.end(),
                                  [&t](const Timer& e) { return e.handler == t.handler; });
        if (entry == timers.end())
            continue;
        // This is stamped before the call, because onTimer may unregister or re-register and so
        // invalidate entry.
        entry->last = now;
        t.handler->onTimer();
    }
}

} // namespace tinelo::x11
