// The VST 3 component under a host's threads: an audio thread processing blocks with
// automation while the UI thread sets parameters, edits through the editor's path and
// polls the dirty flag. Edits reach the component handler only from the UI thread; what
// the audio thread applies goes back with its blocks. Built and run under
// ThreadSanitizer by CI.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "adapters/vst3/VST3WrapperEffect.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/Vst3HostStubs.h"

using namespace tinelo;
using namespace vst3test;

namespace {

constexpr int32 kBlock = 64;

// Counts edits by the thread they arrive on; nothing here may allocate or lock.
class ThreadCheckingHandler : public IComponentHandler {
public:
    VST3TEST_STACK_UNKNOWN(IComponentHandler)
    tresult PLUGIN_API beginEdit(ParamID) override { return count(); }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return count(); }
    tresult PLUGIN_API endEdit(ParamID) override { return count(); }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> onUiThread{0};
    std::atomic<int> elsewhere{0};

private:
    tresult count() {
        (std::this_thread::get_id() == uiThread ? onUiThread : elsewhere)++;
        return kResultOk;
    }
};

TEST(Vst3Threading, EditsComeOnlyFromTheUiThread) {
    HostApplication host{"Threading Host"};
    ThreadCheckingHandler handler;
    auto* effect = new vst3::VST3WrapperEffect();
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    effect->setComponentHandler(&handler);
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(effect->setupProcessing(setup), kResultOk);
    ASSERT_EQ(effect->setActive(true), kResultOk);
    PluginInterface* instrument = effect->instrument();

    std::atomic<bool> stop{false};
    std::atomic<int> echoed{0};
    std::thread audio([&] {
        float left[kBlock], right[kBlock];
        ParameterChanges input, output;
        for (int n = 0; n < 3000; ++n) {
            input.clear();
            output.clear();
            input.add(n % 13, 0, (n % 100) / 100.0);
            StereoBlock block(left, right, kBlock, &input);
            block.data.outputParameterChanges = &output;
            effect->process(block.data);
            echoed += output.getParameterCount();
        }
        stop = true;
    });
    for (int n = 0; !stop; ++n) {
        // The host's own calls (not echoed), the editor's edits (echoed), the dirty flag.
        effect->setParamNormalized(static_cast<ParamID>(n % 13), (n % 7) / 7.0);
        std::int32_t index = n % 13;
        instrument->callHost(HOST_BEGIN_EDIT, nullptr, &index, 4, 5);
        instrument->setParameter(index, (n % 11) / 11.0f);
        instrument->callHost(HOST_END_EDIT, nullptr, &index, 4, 5);
        effect->guiDirty.exchange(0);
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ(handler.elsewhere.load(), 0);
    EXPECT_GT(handler.onUiThread.load(), 0);
    EXPECT_GT(echoed.load(), 0);
    effect->setActive(false);
    effect->terminate();
    effect->release();
}

// Counts performed edits by parameter, on any thread.
class CountingHandler : public IComponentHandler {
public:
    VST3TEST_STACK_UNKNOWN(IComponentHandler)
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue) override {
        if (id < performed.size())
            ++performed[id];
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    std::array<std::atomic<int>, 13> performed{};
};

// The host's own calls on one of its threads (setting other parameters, loading its state)
// while the user edits on the UI thread: every edit reaches the host, none of the host's own
// changes comes back to it.
TEST(Vst3Threading, EditsOnTheUiThreadAreNotTakenForTheHostsOwnCalls) {
    constexpr int32 kParameters = 13;
    constexpr int32 kEdited = kParameters - 1;
    constexpr int kEdits = 20000;
    enum class HostCalls {
        SetParamNormalized,
        SetState
    };
    for (const HostCalls calls : {HostCalls::SetParamNormalized, HostCalls::SetState}) {
        const char* name = calls == HostCalls::SetState ? "setState" : "setParamNormalized";
        HostApplication host{"Threading Host"};
        CountingHandler handler;
        auto* effect = new vst3::VST3WrapperEffect();
        ASSERT_EQ(effect->initialize(&host), kResultOk);
        effect->setComponentHandler(&handler);
        IComponent* component = effect;
        // Two states to load in turn; both hold the edited parameter between the editor's two
        // values, so that each edit changes it.
        MemoryStream states[2];
        for (int s = 0; s < 2; ++s) {
            for (int32 i = 0; i < kParameters; ++i)
                effect->setParamNormalized(static_cast<ParamID>(i),
                                           i == kEdited ? 0.5 : 0.2 + 0.6 * s);
            ASSERT_EQ(component->getState(&states[s]), kResultOk);
        }
        for (auto& count : handler.performed)
            count = 0;

        std::atomic<bool> started{false}, done{false};
        std::thread hostThread([&] {
            for (int n = 0; !done; ++n) {
                if (calls == HostCalls::SetParamNormalized) {
                    effect->setParamNormalized(static_cast<ParamID>(n % kEdited),
                                               (n / kEdited) % 2 ? 0.2 : 0.8);
                } else {
                    states[n % 2].seek(0, IBStream::kIBSeekSet, nullptr);
                    component->setState(&states[n % 2]);
                }
                started = true;
            }
        });
        while (!started)
            std::this_thread::yield();
        PluginInterface* instrument = effect->instrument();
        for (int n = 0; n < kEdits; ++n)
            instrument->setParameter(kEdited, n % 2 ? 0.75f : 0.25f); // as the editor does
        done = true;
        hostThread.join();

        EXPECT_EQ(handler.performed[kEdited].load(), kEdits)
            << name << ": " << handler.performed[kEdited].load() << " of the edits reported";
        int echoed = 0;
        for (int32 i = 0; i < kEdited; ++i)
            echoed += handler.performed[static_cast<std::size_t>(i)].load();
        EXPECT_EQ(echoed, 0) << name;
        effect->terminate();
        effect->release();
    }
}

} // namespace
