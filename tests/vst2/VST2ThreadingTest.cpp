// The VST 2 effect under a host's threads: the audio thread processing, a host thread
// automating (its own changes, not echoed), the UI thread editing (echoed as automation)
// and polling the editor's dirty flag. Built and run under ThreadSanitizer by CI, which
// checks that the flag and the marks of the host's calls shared by these threads are not raced.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "tests/support/FakeVstHost.h"

using namespace tinelo;

namespace {

constexpr int kBlock = 64;
constexpr int kParameters = 13;
std::atomic<int> automated{0};
std::array<std::atomic<int>, kParameters> automatedParameter{};

// A host callback safe on any thread: it answers the version and counts automation.
VstIntPtr threadSafeHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate) {
        ++automated;
        if (index >= 0 && index < kParameters)
            ++automatedParameter[static_cast<std::size_t>(index)];
    }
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

// The host's own calls on one of its threads (automating other parameters, loading its state)
// while the user edits on the UI thread: every edit reaches the host as automation, none of the
// host's own changes comes back to it.
TEST(VST2Threading, EditsOnTheUiThreadAreNotTakenForTheHostsOwnCalls) {
    constexpr int kEdited = kParameters - 1;
    constexpr int kEdits = 20000;
    enum class HostCalls {
        SetParameter,
        SetChunk
    };
    for (const HostCalls calls : {HostCalls::SetParameter, HostCalls::SetChunk}) {
        const char* name = calls == HostCalls::SetParameter ? "setParameter" : "setChunk";
        AEffect* effect = createVst2Effect(threadSafeHost);
        ASSERT_NE(effect, nullptr);
        PluginInterface* plugin = static_cast<VST2WrapperEffect*>(effect->object)->getPlugin();
        // Two states to load in turn; both hold the edited parameter between the editor's two
        // values, so that each edit changes it.
        std::vector<std::uint8_t> states[2];
        for (int s = 0; s < 2; ++s) {
            for (int i = 0; i < kParameters; ++i)
                effect->setParameter(effect, i, i == kEdited ? 0.5f : 0.2f + 0.6f * s);
            void* chunk = nullptr;
            const auto size = static_cast<std::size_t>(dispatch(effect, effGetChunk, 0, 0, &chunk));
            ASSERT_GT(size, 0u);
            states[s].assign(static_cast<std::uint8_t*>(chunk),
                             static_cast<std::uint8_t*>(chunk) + size);
        }
        for (auto& count : automatedParameter)
            count = 0;

        std::atomic<bool> started{false}, done{false};
        std::thread hostThread([&] {
            for (int n = 0; !done; ++n) {
                if (calls == HostCalls::SetParameter) {
                    effect->setParameter(effect, n % kEdited, (n / kEdited) % 2 ? 0.2f : 0.8f);
                } else {
                    std::vector<std::uint8_t>& state = states[n % 2];
                    dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(state.size()),
                             state.data());
                }
                started = true;
            }
        });
        while (!started)
            std::this_thread::yield();
        for (int n = 0; n < kEdits; ++n)
            plugin->setParameter(kEdited, n % 2 ? 0.75f : 0.25f); // as the editor does
        done = true;
        hostThread.join();

        EXPECT_EQ(automatedParameter[kEdited].load(), kEdits)
            << name << ": " << automatedParameter[kEdited].load() << " of the edits reported";
        int echoed = 0;
        for (int i = 0; i < kEdited; ++i)
            echoed += automatedParameter[static_cast<std::size_t>(i)].load();
        EXPECT_EQ(echoed, 0) << name;
        dispatch(effect, effClose);
    }
}

} // namespace
