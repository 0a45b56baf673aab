// The Audio Unit wrapper under a host's threads: the user drags a control on the UI thread, one
// gesture after another, and the editor polls the dirty flag, while a host thread sets other
// parameters or loads the host's state. Every edit reaches the host, none of the host's own
// changes comes back to it. Built and run under ThreadSanitizer by CI, which checks that the
// set of open gestures (changed on the UI thread, read on the setting thread) and the dirty
// flag are not raced.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "tests/support/AUHost.h"

using namespace tinelo;

namespace {

constexpr std::int32_t kParameters = 13;
constexpr std::int32_t kEdited = kParameters - 1;

TEST(AUThreading, EditsOnTheUiThreadAreNotTakenForTheHostsOwnCalls) {
    constexpr int kEdits = 20000;
    constexpr int kDragSteps = 100;
    enum class HostCalls {
        SetParameter,
        RestoreState
    };
    for (const HostCalls calls : {HostCalls::SetParameter, HostCalls::RestoreState}) {
        const char* name = calls == HostCalls::SetParameter ? "SetParameter" : "RestoreState";
        AUHost host;
        ASSERT_EQ(host.open(), noErr);
        // Two states to load in turn; both hold the edited parameter between the editor's two
        // values, so that each edit changes it.
        CFPropertyListRef states[2] = {};
        for (int s = 0; s < 2; ++s) {
            for (std::int32_t i = 0; i < kParameters; ++i)
                host.setParameter(static_cast<AudioUnitParameterID>(i),
                                  i == kEdited ? 0.5f : 0.2f + 0.6f * static_cast<float>(s));
            ASSERT_EQ(host.get(kAudioUnitProperty_ClassInfo, states[s]), noErr);
        }
        host.events.clear();

        std::atomic<bool> started{false}, done{false};
        std::thread hostThread([&] {
            for (int n = 0; !done; ++n) {
                if (calls == HostCalls::SetParameter)
                    host.setParameter(static_cast<AudioUnitParameterID>(n % kEdited),
                                      (n / kEdited) % 2 ? 0.2f : 0.8f);
                else
                    host.set(kAudioUnitProperty_ClassInfo, states[n % 2]);
                started = true;
            }
        });
        while (!started)
            std::this_thread::yield();
        // As the editor does: drags of a hundred steps each, the dirty flag taken between.
        PluginInterface* plugin = host.plugin();
        AUWrapper* wrapper = host.wrapper();
        std::int32_t edited = kEdited;
        for (int n = 0; n < kEdits; ++n) {
            if (n % kDragSteps == 0)
                plugin->callHost(HOST_BEGIN_EDIT, "", &edited, 4, 5);
            plugin->setParameter(kEdited, n % 2 ? 0.75f : 0.25f);
            if (n % kDragSteps == kDragSteps - 1)
                plugin->callHost(HOST_END_EDIT, "", &edited, 4, 5);
            if (wrapper->isGuiDirty())
                wrapper->clearGuiDirty();
        }
        done = true;
        hostThread.join();

        const auto changes =
            std::count_if(host.events.begin(), host.events.end(), [](const AudioUnitEvent& event) {
                return event.mEventType == kAudioUnitEvent_ParameterValueChange;
            });
        EXPECT_EQ(changes, kEdits) << name << ": " << changes << " of the edits reported";
        EXPECT_EQ(host.events.size(), kEdits + 2u * kEdits / kDragSteps) << name;
        for (const AudioUnitEvent& event : host.events)
            ASSERT_EQ(event.mArgument.mParameterID, static_cast<AudioUnitParameterID>(kEdited))
                << name;
        CFRelease(states[0]);
        CFRelease(states[1]);
    }
}

} // namespace
