// RunLoop: where a view's timers and its X connection's file descriptor are served. On Linux
// the host owns the loop (a VST 3 host's IRunLoop); where a host has none, a PolledRunLoop is
// driven by the calls the host does make (a VST 2 host's editor idle, a test host).
#pragma once

#include <cstdint>
#include <vector>

namespace tinelo::x11 {

class TimerHandler {
public:
    virtual void onTimer() = 0;

protected:
    ~TimerHandler() = default;
};

class EventHandler {
public:
    // The descriptor has data to read.
    virtual void onFdIsSet(int fd) = 0;

protected:
    ~EventHandler() = default;
};

class RunLoop {
public:
    // A handler is registered at most once; registering it again replaces the old entry.
    virtual bool registerTimer(TimerHandler* handler, std::uint32_t milliseconds) = 0;
    virtual void unregisterTimer(TimerHandler* handler) = 0;
    virtual bool registerEventHandler(EventHandler* handler, int fd) = 0;
    virtual void unregisterEventHandler(EventHandler* handler) = 0;

protected:
    ~RunLoop() = default;
};

// A run loop that does its work when told: each runOnce serves the handlers whose descriptor is
// readable and fires each timer whose interval has passed (once, however late it is). A handler
// unregistered by an earlier handler of the same pass is not called.
class PolledRunLoop final : public RunLoop {
public:
    bool registerTimer(TimerHandler* handler, std::uint32_t milliseconds) override;
    void unregisterTimer(TimerHandler* handler) override;
    bool registerEventHandler(EventHandler* handler, int fd) override;
    void unregisterEventHandler(EventHandler* handler) override;

    void runOnce();
    std::size_t timerCount() const { return timers.size(); }
    std::size_t eventHandlerCount() const { return handlers.size(); }

private:
    struct Timer {
        TimerHandler* handler;
        std::uint32_t interval;
        std::uint32_t last;
    };
    struct Watch {
        EventHandler* handler;
        int fd;
    };
    bool hasTimer(TimerHandler* handler) const;
    bool hasEventHandler(EventHandler* handler, int fd) const;

    std::vector<Timer> timers;
    std::vector<Watch> handlers;
};

} // namespace tinelo::x11
