// The VST 3 component under a host's threads: an audio thread processing blocks with
// automation while the UI thread sets parameters, edits through the editor's path and
// polls the dirty flag. Edits reach the component handler only from the UI thread; what
// the audio thread applies goes back with its blocks. Built and run under
// ThreadSanitizer by CI. How every adapter tells the user's edits from the host's own calls
// on its other threads: tests/adapters/AdapterThreadingTest.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "adapters/vst3/VST3WrapperEffect.h"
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

} // namespace
