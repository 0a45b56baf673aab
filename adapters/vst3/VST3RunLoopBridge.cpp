/*
 * Serves the window layer's timers and file-descriptor watches from a VST 3 host's Linux run loop.
 * Each registration creates a reference-counted wrapper that the host calls into, and the wrapper
 * forwards each call to its x11 handler. A map keyed by that handler holds the bridge's reference
 * to the wrapper until unregistering removes it. The bridge keeps one reference to the host loop
 * until its destructor, which first undoes every registration.
 */
#include "adapters/vst3/VST3RunLoopBridge.h"

#include <atomic>

namespace tinelo::vst3 {

using namespace Steinberg;

namespace {

// Reference counting shared by the two handler kinds.
template <class Interface>
class HostHandlerBase : public Interface {
public:
    // A successful query for FUnknown or the wrapped interface adds a reference. Any other
    // interface gets null and kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            addRef();
            *obj = static_cast<Interface*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++count; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --count;
        // The wrapper can outlive the bridge's release while the host still holds a reference, and
        // it is deleted when the last reference goes.
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~HostHandlerBase() = default;

private:
    // Starts at 1, the reference the bridge holds from creation until unregistering releases it.
    std::atomic<uint32> count{1};
};

} // namespace

class VST3RunLoopBridge::HostTimer final : public HostHandlerBase<Linux::ITimerHandler> {
public:
    explicit HostTimer(x11::TimerHandler* target) : target(target) {}
    void PLUGIN_API onTimer() override {
        // Null after unregistering, so a late call from the host reaches no handler.
        if (target)
            target->onTimer();
    }
    x11::TimerHandler* target;
};

class VST3RunLoopBridge::HostEventHandler final : public HostHandlerBase<Linux::IEventHandler> {
public:
    explicit HostEventHandler(x11::EventHandler* target) : target(target) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        if (target)
            target->onFdIsSet(fd);
    }
    x11::EventHandler* target;
};

VST3RunLoopBridge* VST3RunLoopBridge::from(FUnknown* offerer) {
    if (!offerer)
        return nullptr;
    Linux::IRunLoop* loop = nullptr;
    if (offerer->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) !=
            kResultOk ||
        !loop)
        return nullptr;
    auto* bridge = new VST3RunLoopBridge(loop);
    // queryInterface handed back a counted reference and the constructor added another. Releasing
    // one here leaves the bridge with exactly one, which the destructor drops.
    loop->release(); // the bridge holds its own reference
    return bridge;
}

VST3RunLoopBridge::VST3RunLoopBridge(Linux::IRunLoop* hostLoop) : hostLoop(hostLoop) {
    hostLoop->addRef();
}

VST3RunLoopBridge::~VST3RunLoopBridge() {
    // unregisterTimer erases the entry, so each pass takes the new first entry until the map is
    // empty.
    while (!timers.empty())
        unregisterTimer(timers.begin()->first);
    while (!events.empty())
        unregisterEventHandler(events.begin()->first);
    hostLoop->release();
}

bool VST3RunLoopBridge::registerTimer(x11::TimerHandler* handler, std::uint32_t milliseconds) {
    if (!handler)
        return false;
    // Registering the same handler again replaces its earlier registration, so the map holds at
    // most one wrapper per handler.
    unregisterTimer(handler);
    auto* timer = new HostTimer(handler);
    if (hostLoop->registerTimer(timer, milliseconds) != kResultOk) {
        // Drops the creation reference, which deletes the wrapper unless the host kept one of its
        // own.
        timer->release();
        return false;
    }
    timers.emplace(handler, timer);
    return true;
}

void VST3RunLoopBridge::unregisterTimer(x11::TimerHandler* handler) {
    auto found = timers.find(handler);
    if (found == timers.end())
        return;
    HostTimer* timer = found->second;
    timers.erase(found);
    hostLoop->unregisterTimer(timer);
    timer->target = nullptr;
    timer->release();
}

bool VST3RunLoopBridge::registerEventHandler(x11::EventHandler* handler, int fd) {
    // A null handler or a negative descriptor is refused before any wrapper is made.
    if (!handler || fd < 0)
        return false;
    unregisterEventHandler(handler);
    auto* watch = new HostEventHandler(handler);
    if (hostLoop->registerEventHandler(watch, fd) != kResultOk) {
        watch->release();
        return false;
    }
    events.emplace(handler, watch);
    return true;
}

void VST3RunLoopBridge::unregisterEventHandler(x11::EventHandler* handler) {
    auto found = events.find(handler);
    if (found == events.end())
        return;
    HostEventHandler* watch = found->second;
    events.erase(found);
    hostLoop->unregisterEventHandler(watch);
    watch->target = nullptr;
    watch->release();
}

} // namespace tinelo::vst3
