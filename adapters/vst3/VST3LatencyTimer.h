// VST3LatencyTimer: the 0.1 s timer from which the VST 3 component reports a changed latency,
// for the hosts whose name asks for it, on the host's own run loop (IRunLoop offered through
// the host context). Hosts that offer no run loop get the reports from the calls that change
// the latency.
#pragma once

#include "platform/x11/RunLoop.h"
#include "pluginterfaces/base/funknown.h"

namespace tinelo::vst3 {

class VST3RunLoopBridge;
class VST3WrapperEffect;

// Whether a host of this name gets its latency reports from a main-thread timer: any of
// "steinberg", "cubase", "nuendo", "ableton", "live" in its name's first 128 bytes, any case.
bool vst3HostWantsLatencyTimer(const char* hostName);

// The timer's target: each tick runs the component's latency check.
class VST3LatencyTimerTarget final : public x11::TimerHandler {
public:
    explicit VST3LatencyTimerTarget(VST3WrapperEffect* effect) : effect(effect) {}
    void onTimer() override;

private:
    VST3WrapperEffect* effect;
};

class VST3LatencyTimer {
public:
    // A running timer on the run loop that context offers, or null when it offers none.
    static VST3LatencyTimer* start(Steinberg::FUnknown* context, VST3WrapperEffect* effect);
    ~VST3LatencyTimer();
    VST3LatencyTimer(const VST3LatencyTimer&) = delete;
    VST3LatencyTimer& operator=(const VST3LatencyTimer&) = delete;

private:
    VST3LatencyTimer(VST3RunLoopBridge* loop, VST3WrapperEffect* effect);

    VST3RunLoopBridge* loop;
    VST3LatencyTimerTarget latencyTimerTarget;
};

} // namespace tinelo::vst3
