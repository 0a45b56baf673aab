// VST3RunLoopBridge: the window layer's run loop served by a VST 3 host's Linux run loop
// (Steinberg::Linux::IRunLoop, offered through the view's IPlugFrame or the host context).
// Each registration gets its own small handler object for the host; unregistering clears the
// handler's target before letting it go, so a call the host still makes on it does nothing.
#pragma once

#include <map>

#include "platform/x11/RunLoop.h"
#include "pluginterfaces/gui/iplugview.h"

namespace tinelo::vst3 {

class VST3RunLoopBridge final : public x11::RunLoop {
public:
    // The host's run loop from any object that offers it (an IPlugFrame, a host context);
    // null when the object offers none.
    static VST3RunLoopBridge* from(Steinberg::FUnknown* offerer);

    explicit VST3RunLoopBridge(Steinberg::Linux::IRunLoop* hostLoop);
    ~VST3RunLoopBridge();
    VST3RunLoopBridge(const VST3RunLoopBridge&) = delete;
    VST3RunLoopBridge& operator=(const VST3RunLoopBridge&) = delete;

    bool registerTimer(x11::TimerHandler* handler, std::uint32_t milliseconds) override;
    void unregisterTimer(x11::TimerHandler* handler) override;
    bool registerEventHandler(x11::EventHandler* handler, int fd) override;
    void unregisterEventHandler(x11::EventHandler* handler) override;

    std::size_t registrations() const { return timers.size() + events.size(); }

private:
    class HostTimer;
    class HostEventHandler;

    Steinberg::Linux::IRunLoop* hostLoop;
    std::map<x11::TimerHandler*, HostTimer*> timers;
    std::map<x11::EventHandler*, HostEventHandler*> events;
};

} // namespace tinelo::vst3
