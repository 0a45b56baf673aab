// The VST 2 effect under a host's threads: the audio thread processing, a host thread
// automating (its own changes, not echoed), the UI thread editing (echoed as automation)
// and polling the editor's dirty flag. Built and run under ThreadSanitizer by CI, which
// checks that the flag and the marks of the host's calls shared by these threads are not raced.
// How every adapter tells the user's edits from the host's own calls on its other threads:
// tests/adapters/AdapterThreadingTest.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "tests/support/FakeVstHost.h"

using namespace tinelo;

namespace {

constexpr int kBlock = 64;
std::atomic<int> automated{0};

// A host callback safe on any thread: it answers the version and counts automation.
VstIntPtr threadSafeHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate)
        ++automated;
    return 0;
}

TEST(VST2Threading, HostAutomationEditorEditsAndTheDirtyFlagAcrossThreads) {
    AEffect* effect = createVst2Effect(threadSafeHost);
    ASSERT_NE(effect, nullptr);
    auto& wrapper = *static_cast<VST2WrapperEffect*>(effect->object);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, kBlock);
    dispatch(effect, effMainsChanged, 0, 1);

    // Each side runs a fixed number of rounds while the audio thread keeps processing, so the
    // test asserts the same thing however the threads happen to be scheduled.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        float left[kBlock], right[kBlock];
        float* outputs[2] = {left, right};
        for (int n = 0; n < 200 || !stop; ++n)
            effect->processReplacing(effect, nullptr, outputs, kBlock);
    });
    std::thread automation([&] {
        for (int n = 0; n < 20000; ++n)
            effect->setParameter(effect, n % 13, (n % 50) / 50.0f);
    });
    int polls = 0;
    for (int n = 0; n < 20000; ++n) {
        wrapper.getPlugin()->setParameter(n % 13, (n % 7) / 7.0f); // as the editor would
        if (wrapper.isGuiDirty()) {
            wrapper.clearGuiDirty();
            ++polls;
        }
        if (n % 16 == 0)
            std::this_thread::yield();
    }
    automation.join();
    stop = true;
    audio.join();
    EXPECT_GT(polls, 0);
    EXPECT_GT(automated.load(), 0);
    dispatch(effect, effClose);
}

} // namespace
