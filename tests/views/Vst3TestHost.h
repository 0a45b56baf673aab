// The host side of a VST 3 editor: a Linux run loop that the test drives step by step, and a
// plug frame that offers it and records resize requests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <poll.h>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"

namespace tinelo::viewtest {

using namespace Steinberg;

// Records each registration and serves it only when the test calls serveEvents or fireTimers, so
// no handler runs between those calls.
class TestRunLoop : public Linux::IRunLoop {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // Reference counts are not kept: the owner decides the lifetime, so the loop must outlive
    // every plug-in that holds it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler,
                                            Linux::FileDescriptor fd) override {
        // Holds one reference per registration, given back by unregisterEventHandler; registering
        // the same handler twice adds a second entry and needs two unregistrations.
        handler->addRef();
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        auto found = std::find_if(handlers.begin(), handlers.end(),
                                  [handler](const Watch& w) { return w.handler == handler; });
        // An unknown handler is refused without touching its reference count.
        if (found == handlers.end())
            return kInvalidArgument;
        handlers.erase(found);
        handler->release();
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler,
                                     Linux::TimerInterval milliseconds) override {
        handler->addRef();
        // The interval is kept for inspection only; fireTimers fires every timer on each call
        // whatever its interval.
        timers.push_back({handler, milliseconds});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        auto found = std::find_if(timers.begin(), timers.end(),
                                  [handler](const Timer& t) { return t.handler == handler; });
        if (found == timers.end())
            return kInvalidArgument;
        timers.erase(found);
        handler->release();
        return kResultOk;
    }

    // Serves every handler whose descriptor is readable, as a host's loop does.
    void serveEvents() {
        // Iterates over a copy because a callback may register or unregister handlers, which would
        // invalidate iterators into handlers; handlers added during the pass wait for the next
        // call.
        const std::vector<Watch> now = handlers;
        for (const Watch& w : now) {
            pollfd fd{w.fd, POLLIN, 0};
            // A zero timeout keeps poll from blocking; the registered check skips a handler that
            // an earlier callback in the same pass has removed.
            if (poll(&fd, 1, 0) > 0 && registered(w.handler))
                w.handler->onFDIsSet(w.fd);
        }
    }
    // Fires every timer once.
    void fireTimers() {
        const std::vector<Timer> now = timers;
        for (const Timer& t : now) {
            // The same check as registered, for a timer unregistered by an earlier onTimer in this
            // pass.
            if (std::any_of(timers.begin(), timers.end(),
                            [&t](const Timer& e) { return e.handler == t.handler; }))
                t.handler->onTimer();
        }
    }

    struct Watch {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer {
        Linux::ITimerHandler* handler;
        Linux::TimerInterval interval;
    };
    // Public so a test can see what the plug-in has registered.
    std::vector<Watch> handlers;
    std::vector<Timer> timers;

private:
    bool registered(Linux::IEventHandler* handler) const {
        return std::any_of(handlers.begin(), handlers.end(),
                           [handler](const Watch& w) { return w.handler == handler; });
    }
};

class TestPlugFrame : public IPlugFrame {
public:
    // The loop is not owned and may be null, in which case the frame offers no IRunLoop.
    explicit TestPlugFrame(TestRunLoop* loop) : loop(loop) {}

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPlugFrame::iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        if (loop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(loop);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect* rect) override {
        // Records the requested rectangle and accepts it; no window changes size, so a test reads
        // resized to see each request in order.
        resized.push_back(*rect);
        return kResultOk;
    }

    std::vector<ViewRect> resized;

private:
    TestRunLoop* loop;
};

} // namespace tinelo::viewtest
