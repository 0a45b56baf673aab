// Concurrency of the contract: a render thread processing blocks while other threads
// set parameters, restart the engine, lock for state work and re-register callbacks.
// Built and run under ThreadSanitizer by CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestEngine.h"

using namespace tinelo;

namespace {

// Setters pick their index modulo this count, so every setParameter call lands on one of the
// fields registered in SetUp.
constexpr std::int32_t kParameters = 4;

// Context handed to a callback: tag names the callback meant to receive it, and mismatched counts
// calls that arrived with the other callback's context.
struct Counter {
    std::atomic<std::int32_t> calls{0};
    std::atomic<std::int32_t> mismatched{0};
    std::int32_t tag;
};

// Two callbacks that each expect their own context: a torn function/context pair shows.
std::int32_t callbackA(PluginInterface*, void* context, const char*, void*, std::int32_t,
                       std::int32_t) {
    // Tag 1 belongs to `a`, the context registered with callbackA; any other tag means this call
    // got b's context.
    auto* c = static_cast<Counter*>(context);
    if (c->tag != 1)
        c->mismatched++;
    c->calls++;
    return 1;
}
std::int32_t callbackB(PluginInterface*, void* context, const char*, void*, std::int32_t,
                       std::int32_t) {
    auto* c = static_cast<Counter*>(context);
    if (c->tag != 2)
        c->mismatched++;
    c->calls++;
    return 1;
}

class ThreadingTest : public ::testing::Test {
protected:
    // Each field starts at 0.5 and is registered over 0 to 1; the callback pair starts matched,
    // and resume makes the plugin active, which the test checks at the end.
    void SetUp() override {
        for (std::int32_t i = 0; i < kParameters; ++i) {
            fields[i] = 0.5f;
            plugin->registerParameter(&fields[i], "p", "P", nullptr, 0.0f, 1.0f, 1.0f);
        }
        plugin->bindParameterCounter(&fields[0], &plugin->counter);
        a.tag = 1;
        b.tag = 2;
        plugin->setHostCallback(HOST_PARAMETER_CHANGED, callbackA, &a);
        plugin->resume();
    }

    std::unique_ptr<TestPlugin> plugin = std::make_unique<TestPlugin>();
    float fields[kParameters];
    Counter a, b;
};

// The render thread runs 3000 blocks of 64 frames, then sets stop, which ends the control and
// editor loops.
TEST_F(ThreadingTest, RenderThreadAlongsideSettersAndControl) {
    std::atomic<bool> stop{false};

    std::thread render([&] {
        std::vector<float> left(64), right(64);
        float* outputs[] = {left.data(), right.data()};
        for (int block = 0; block < 3000; ++block) {
            // Offsets 40 and 3 arrive out of order, so each block sorts them and splits its render
            // around both.
            const MidiEvent events[] = {noteOn(40, 1), noteOn(3, 2)};
            plugin->queueMidi(events, 2); // the host's event call precedes the block
            plugin->process(-1, nullptr, outputs, 1, 64);
        }
        stop = true;
    });

    auto setter = [&](int seed) {
        // Keeps setting until stop and at least 2000 calls; values run from 0.00 to 1.00, e.g. n
        // 3, seed 1 gives 22 / 100.
        for (int n = 0; !stop || n < 2000; ++n) {
            const std::int32_t index = (n + seed) % kParameters;
            plugin->setParameter(index, static_cast<float>((n * 7 + seed) % 101) / 100.0f);
            // Caps a setter at about 200000 calls if the render thread is slow to finish.
            if (n > 200000)
                break;
        }
    };
    std::thread setter1(setter, 0), setter2(setter, 1);

    std::thread control([&] {
        for (int n = 0; !stop; ++n) {
            // Cycles five control calls; because the step of n between visits to a case is 5,
            // which is odd, case 1 alternates rates and case 3 alternates whole callback/context
            // pairs, always swapping both together.
            switch (n % 5) {
            case 0: plugin->reset(); break;
            case 1: plugin->setSampleRate(n % 2 ? 48000.0f : 44100.0f); break;
            // Takes the state and process locks, as a state load does.
            case 2: plugin->extension("load", nullptr, 0, EXT_LOCK_STATE | EXT_LOCK_PROCESS); break;
            case 3:
                plugin->setHostCallback(HOST_PARAMETER_CHANGED, n % 2 ? callbackB : callbackA,
                                        n % 2 ? &b : &a);
                break;
            case 4: plugin->setTempo(100.0 + n % 7); break;
            }
            std::this_thread::yield();
        }
    });

    std::thread editor([&] {
        while (!stop) {
            // The changed list is read and cleared only inside the parameter lock.
            plugin->lockParameters(true);
            if (plugin->getNumChangedParameters() > 0)
                plugin->clearChangedParameters();
            plugin->lockParameters(false);
            std::this_thread::yield();
        }
    });

    render.join();
    setter1.join();
    setter2.join();
    control.join();
    editor.join();

    // No callback ever saw the other's context, and at least one change notification fired.
    EXPECT_EQ(a.mismatched + b.mismatched, 0);
    EXPECT_GT(a.calls + b.calls, 0);
    EXPECT_TRUE(plugin->isActive());

    // Every last value set reaches its field at the next flush: nothing was lost.
    std::vector<float> left(8), right(8);
    float* outputs[] = {left.data(), right.data()};
    // One more block flushes pending values, after which each field must hold the last value set.
    plugin->process(-1, nullptr, outputs, 1, 8);
    for (std::int32_t i = 0; i < kParameters; ++i)
        EXPECT_EQ(fields[i], plugin->getParameter(i)) << i;
}

// Four setters make 20000 calls in all while the editor reads and clears the list, so its count
// and entries are checked mid-write.
TEST_F(ThreadingTest, ChangedListNeverOverruns) {
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t) {
        setters.emplace_back([&, t] {
            for (int n = 0; n < 5000; ++n)
                plugin->setParameter((n + t) % kParameters,
                                     static_cast<float>(n % 50 + t) / 100.0f);
        });
    }
    // The editor reads the entries while setters write them: through the atomic read.
    std::thread editor([&] {
        for (int n = 0; n < 5000; ++n) {
            const std::int32_t count = plugin->getNumChangedParameters();
            EXPECT_LE(count, 32);
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t index = plugin->getChangedParameter(i);
                EXPECT_TRUE(index >= -1 && index < kParameters) << index;
            }
            plugin->clearChangedParameters();
        }
    });
    for (auto& s : setters)
        s.join();
    editor.join();
    // Once all setters stop, the count stays within the registry's capacity.
    EXPECT_LE(plugin->getNumChangedParameters(), ParameterRegistry::kMaxParameters);
}

} // namespace
