// A small engine for contract tests: records what the skeleton asks of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "plugin/AudioPluginBase.h"
#include "plugin/AudioPluginFinal.h"
#include "tests/support/MidiEvents.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

namespace tinelo {
#endif

// The descriptor block the next TestEngine is built with (read during construction).
inline const char* nextTestDescriptor = "name^Test Engine\0synth^true\0inputs^0\0outputs^2\0";

class TestEngine : public AudioPluginBase {
public:
    // What renderSegments did, in order: a segment (frames > 0) or an event (frames == -1).
    struct Step {
        std::int32_t startFrame;
        std::int32_t frames;
        std::uint8_t status;
        std::uint8_t data1;
        std::uint8_t data2;
    };

    std::int32_t resets = 0;
    std::int32_t resumes = 0;
    float rateAtResume = 0.0f;
    std::vector<Step> steps;
    unsigned controlWordInBlock = 0;
    std::int32_t blocksRendered = 0;
    float gain = 0.25f; // a parameter field, for registry tests
    std::int32_t counter = 0;

    const char* descriptor = nextTestDescriptor;
    std::function<std::int32_t(const char* name, void* buffer, std::int32_t size)> onExtension;

    std::int32_t extension(const char* name, void* buffer, std::int32_t size,
                           std::int32_t) override {
        return onExtension ? onExtension(name, buffer, size) : 0;
    }

    void reset() override {
        ++resets;
        steps.clear();
    }
    bool resume() override {
        ++resumes;
        rateAtResume = getSampleRate();
        return true;
    }
    void process(std::int64_t, float**, float** outputs, std::int32_t stride,
                 std::int32_t frames) override {
        ++blocksRendered;
#if defined(__x86_64__) || defined(__i386__)
        controlWordInBlock = _mm_getcsr();
#endif
        firstOutput = outputs[0];
        renderSegments(outputs, stride, frames);
    }
    void renderVoices(float** outputs, std::int32_t stride, std::int32_t frames) override {
        const auto start = static_cast<std::int32_t>((outputs[0] - firstOutput) / stride);
        steps.push_back({start, frames, 0, 0, 0});
        for (std::int32_t c = 0; c < 2; ++c)
            for (std::int32_t n = 0; n < frames; ++n)
                outputs[c][n * stride] = 1.0f;
    }
    void handleMidiEvent(const MidiEvent& event) override {
        steps.push_back({0, -1, event.bytes[0], event.bytes[1], event.bytes[2]});
    }
    const char* getDescriptorBlock(std::int32_t index) override {
        return index == 0 ? descriptor : nullptr;
    }

private:
    float* firstOutput = nullptr;
};

// The instrument around the test engine, with its critical regions in reach.
class TestPlugin : public AudioPluginFinal<TestEngine> {
public:
    using AudioPluginFinal<TestEngine>::callbackLock;
    using AudioPluginFinal<TestEngine>::processLock;
    using AudioPluginFinal<TestEngine>::setStateLock;
    using AudioPluginFinal<TestEngine>::getStateLock;
    using AudioPluginFinal<TestEngine>::parameterLock;
    using AudioPluginFinal<TestEngine>::midiQueue;
};

// True when another thread could enter region right now (the caller's own holds,
// being re-entrant, would hide a held region from a same-thread check).
bool isFreeForOthers(CriticalRegion& region);

// Descriptor for the next TestEngine within a scope.
class ScopedTestDescriptor {
public:
    explicit ScopedTestDescriptor(const char* block) : saved(nextTestDescriptor) {
        nextTestDescriptor = block;
    }
    ~ScopedTestDescriptor() { nextTestDescriptor = saved; }

private:
    const char* saved;
};

} // namespace tinelo
