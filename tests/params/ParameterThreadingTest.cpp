// Setters on several threads against the render thread, state saves and loads:
// every saved state is well-formed and no value set is lost on its way to the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "instrument/ClassicEP.h"
#include "plugin/PluginInterface.h"
#include "plugin/StateBlob.h"

using namespace tinelo;

namespace {

constexpr int kRounds = 400;
constexpr std::int32_t kFrames = 64;
constexpr std::int32_t kCount = 13;

float* engineField(PluginInterface* plugin, std::int32_t index) {
    ClassicEP* engine = dynamic_cast<ClassicEP*>(plugin);
    float* fields[kCount] = {&engine->decay,        &engine->release,   &engine->drive,
                             &engine->driveCurve,   &engine->velCurve,  &engine->volume,
                             &engine->masterFilter, &engine->q,         &engine->roomAmount,
                             &engine->roomSize,     &engine->revAmount, &engine->revLength,
                             &engine->revDamping};
    return fields[index];
}

// A state naming only parameters first..last by index key, all with one value.
std::vector<std::uint8_t> indexedState(std::int32_t first, std::int32_t last, float value) {
    std::vector<std::uint8_t> bytes(512);
    StateWriter writer(bytes.data());
    for (std::int32_t i = first; i <= last; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "#%d", int(i));
        writer.writeParam(key, value);
    }
    writer.writeEnd();
    bytes.resize(std::size_t(writer.length()));
    return bytes;
}

TEST(ParameterThreading, SettersAgainstProcessAndState) {
    PluginInterface* plugin = createPlugin();
    ASSERT_EQ(kCount, plugin->getNumParameters());
    plugin->setBlockSize(kFrames);
    plugin->resume();
    std::atomic<bool> running{true};

    std::thread render([&] {
        std::vector<float> left(kFrames), right(kFrames);
        float* outputs[2] = {left.data(), right.data()};
        MidiEvent note{};
        note.bytes[0] = 0x90;
        note.bytes[1] = 60;
        note.bytes[2] = 100;
        while (running.load()) {
            plugin->queueMidi(&note, 1);
            plugin->process(-1, nullptr, outputs, 1, kFrames);
        }
    });

    std::thread saver([&] {
        while (running.load()) {
            void* data = nullptr;
            std::int32_t size = plugin->getState(&data);
            EXPECT_EQ(size, stateMeasure(data, size));
            plugin->freeState(data);
        }
    });

    // The loader owns parameters 10..12, each setter its own five: no two threads
    // set the same parameter, so every parameter's last value is well defined.
    std::thread loader([&] {
        const auto low = indexedState(10, 12, 0.2f), high = indexedState(10, 12, 0.8f);
        for (int round = 0; running.load(); ++round) {
            const auto& state = round % 2 ? high : low;
            EXPECT_TRUE(plugin->setState(state.data(), std::int32_t(state.size())));
        }
    });

    auto setter = [&](std::int32_t first) {
        for (int round = 0; round < kRounds; ++round)
            for (std::int32_t i = first; i < first + 5; ++i)
                plugin->setParameter(i, 0.001f * float((round * 7 + i) % 1000));
    };
    std::thread first(setter, 0), second(setter, 5);
    first.join();
    second.join();
    running.store(false);
    render.join();
    saver.join();
    loader.join();

    // After one more flush every engine field holds the plain value of the last value
    // set, exactly as a quiet instrument computes it.
    plugin->getState(nullptr);
    PluginInterface* reference = createPlugin();
    for (std::int32_t i = 0; i < kCount; ++i) {
        reference->setParameter(i, plugin->getParameter(i));
        reference->getState(nullptr);
        EXPECT_EQ(*engineField(reference, i), *engineField(plugin, i)) << "parameter " << i;
    }
    reference->release();
    plugin->release();
}

} // namespace
