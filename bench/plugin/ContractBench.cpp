// Cost of the contract around the engine: the block skeleton and parameter setting.
#include <benchmark/benchmark.h>

#include <vector>

#include "plugin/AudioPluginFinal.h"

using namespace tinelo;

namespace {

// An engine that renders nothing, so that only the skeleton is measured.
class NullEngine : public AudioPluginBase {
public:
    float fields[13] = {};
    const char* getDescriptorBlock(std::int32_t index) override {
        return index == 0 ? "synth^true\0outputs^2\0" : nullptr;
    }
    void process(std::int64_t, float**, float** outputs, std::int32_t stride,
                 std::int32_t frames) override {
        renderSegments(outputs, stride, frames);
    }
    void initParameters() override {
        for (float& f : fields)
            registerParameter(&f, "p", "P", nullptr, 0.0f, 1.0f, 1.0f);
    }
};

void BM_ProcessBlockWithEvents(benchmark::State& state) {
    AudioPluginFinal<NullEngine> plugin;
    plugin.resume();
    const auto events = static_cast<std::int32_t>(state.range(0));
    std::vector<MidiEvent> queue(events);
    for (std::int32_t i = 0; i < events; ++i) {
        queue[i] = {};
        queue[i].frameOffset = (i * 37) % 512; // out of order, as a worst case
        queue[i].bytes[0] = 0x90;
    }
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    for (auto _ : state) {
        plugin.queueMidi(queue.data(), events);
        plugin.process(-1, nullptr, outputs, 1, 512);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_ProcessBlockWithEvents)->Arg(0)->Arg(8)->Arg(128);

// A 64-frame block whose queue holds `events` events in reverse order of their offsets:
// the worst order for a sort that walks records back one at a time.
void BM_ProcessBlockWithReversedEvents(benchmark::State& state) {
    AudioPluginFinal<NullEngine> plugin;
    plugin.resume();
    const auto events = static_cast<std::int32_t>(state.range(0));
    std::vector<MidiEvent> queue(events);
    for (std::int32_t i = 0; i < events; ++i) {
        queue[i] = {};
        queue[i].frameOffset = (events - 1 - i) * 64 / events;
        queue[i].bytes[0] = 0x90;
    }
    std::vector<float> left(64), right(64);
    float* outputs[] = {left.data(), right.data()};
    for (auto _ : state) {
        plugin.queueMidi(queue.data(), events);
        plugin.process(-1, nullptr, outputs, 1, 64);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_ProcessBlockWithReversedEvents)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);

// A 512-frame block whose host hands over four times what the queue holds: dense pitch-bend
// points before a note-off (later values replace waiting ones), or short notes, whose note-ons
// that do not fit take their note-offs with them.
void BM_ProcessBlockWithOverfullQueue(benchmark::State& state) {
    AudioPluginFinal<NullEngine> plugin;
    plugin.resume();
    const bool notes = state.range(0) != 0;
    std::vector<MidiEvent> queue(4 * AudioPluginBase::kMidiQueueSize);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        queue[i] = {};
        queue[i].frameOffset = static_cast<std::int32_t>(i / 16);
        queue[i].bytes[0] = notes ? (i % 2 ? 0x80 : 0x90) : 0xE0;
        queue[i].bytes[1] = static_cast<std::uint8_t>(notes ? i / 2 % 128 : 0);
        queue[i].bytes[2] = static_cast<std::uint8_t>(notes ? 100 : i % 128);
    }
    queue.back().bytes[0] = 0x80;
    std::vector<float> left(512), right(512);
    float* outputs[] = {left.data(), right.data()};
    for (auto _ : state) {
        plugin.queueMidi(queue.data(), static_cast<std::int32_t>(queue.size()));
        plugin.process(-1, nullptr, outputs, 1, 512);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_ProcessBlockWithOverfullQueue)
    ->ArgName("notes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_SetParameter(benchmark::State& state) {
    AudioPluginFinal<NullEngine> plugin;
    float value = 0.0f;
    for (auto _ : state) {
        value = value < 0.5f ? 0.75f : 0.25f;
        plugin.setParameter(3, value);
    }
}
BENCHMARK(BM_SetParameter);

void BM_FlushThirteenChanges(benchmark::State& state) {
    AudioPluginFinal<NullEngine> plugin;
    float value = 0.0f;
    for (auto _ : state) {
        value = value < 0.5f ? 0.75f : 0.25f;
        for (std::int32_t i = 0; i < 13; ++i)
            plugin.setParameter(i, value);
        plugin.flushParameterChanges();
    }
}
BENCHMARK(BM_FlushThirteenChanges);

} // namespace
