/*
 * Starts the component's latency timer on the host's run loop, and decides from the host's name
 * whether to start it. start wraps the context's IRunLoop in a bridge and registers the target
 * every 100 ms. The returned object owns that bridge and takes the registration down when
 * destroyed.
 */
#include "adapters/vst3/VST3LatencyTimer.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "adapters/vst3/VST3RunLoopBridge.h"
#include "adapters/vst3/VST3WrapperEffect.h"

namespace tinelo::vst3 {

namespace {
constexpr std::uint32_t kLatencyTimerMilliseconds = 100;
} // namespace

bool vst3HostWantsLatencyTimer(const char* hostName) {
    std::string lower(hostName ? hostName : "");
    // A name longer than 128 bytes is cut, so a word past that point is not found.
    lower.resize(std::min<std::size_t>(lower.size(), 128));
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"steinberg", "cubase", "nuendo", "ableton", "live"}) {
        // A plain substring search: "live" also matches inside longer words.
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

void VST3LatencyTimerTarget::onTimer() {
    effect->latencyTimerTick();
}

VST3LatencyTimer* VST3LatencyTimer::start(Steinberg::FUnknown* context, VST3WrapperEffect* effect) {
    VST3RunLoopBridge* loop = VST3RunLoopBridge::from(context);
    if (!loop)
        return nullptr;
    auto* timer = new VST3LatencyTimer(loop, effect);
    if (!loop->registerTimer(&timer->latencyTimerTarget, kLatencyTimerMilliseconds)) {
        // The destructor finds no registration to undo, then deletes the bridge, so a failed start
        // leaks nothing.
        delete timer;
        return nullptr;
    }
    return timer;
}

VST3LatencyTimer::VST3LatencyTimer(VST3RunLoopBridge* loop, VST3WrapperEffect* effect)
    : loop(loop), latencyTimerTarget(effect) {}

VST3LatencyTimer::~VST3LatencyTimer() {
    // The bridge is deleted only after the registration is gone, because the unregister call needs
    // it.
    loop->unregisterTimer(&latencyTimerTarget);
    delete loop;
}

} // namespace tinelo::vst3
