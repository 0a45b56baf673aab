// CPU cost of the electric-piano sound through the instrument contract: 64 voices at
// 48 kHz through voices, master chain and reverb, and the worst 64-frame block, one
// that starts 64 notes.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "instrument/ClassicEP.h"
#include "plugin/PluginInterface.h"

using namespace tinelo;

namespace {

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;

struct Release {
    void operator()(PluginInterface* p) const { p->release(); }
};
using Instrument = std::unique_ptr<PluginInterface, Release>;

Instrument makeInstrument() {
    Instrument plugin(createPlugin());
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(kBlock);
    plugin->setParameter(0, 1.0f); // Decay 20 s: every voice keeps sounding
    plugin->resume();
    return plugin;
}

// 64 notes over the keyboard, at `spacing` frames from each other (0: all at once).
void queueSixtyFourNotes(PluginInterface& plugin, int spacing) {
    MidiEvent events[64] = {};
    for (int i = 0; i < 64; ++i) {
        events[i].frameOffset = i * spacing;
        events[i].bytes[0] = 0x90;
        events[i].bytes[1] = static_cast<std::uint8_t>(30 + i);
        events[i].bytes[2] = static_cast<std::uint8_t>(64 + (i * 37) % 64);
    }
    plugin.queueMidi(events, 64);
}

int sounding(PluginInterface& plugin) {
    return dynamic_cast<ClassicEP&>(plugin).engine().voices().activeVoiceCount();
}

// One iteration renders one second; the counter reports CPU per rendered second.
void BM_SixtyFourVoicesOneSecond(benchmark::State& state) {
    Instrument plugin = makeInstrument();
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[] = {left.data(), right.data()};
    queueSixtyFourNotes(*plugin, 0);
    for (auto _ : state) {
        for (int done = 0; done < int(kRate); done += kBlock) {
            plugin->process(-1, nullptr, outputs, 1, kBlock);
            benchmark::DoNotOptimize(left.data());
        }
        state.PauseTiming();
        if (sounding(*plugin) < 64)
            queueSixtyFourNotes(*plugin, 0);
        state.ResumeTiming();
    }
    state.counters["voices"] = sounding(*plugin);
    // Rendered seconds per second of processing: the real-time factor.
    state.counters["x_realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SixtyFourVoicesOneSecond)->Unit(benchmark::kMillisecond);

// A fresh, silent instrument; one 64-frame block that starts 64 notes at `spacing`
// frames from each other (1: a segment per frame, the worst split).
void BM_BlockStartingSixtyFourNotes(benchmark::State& state) {
    const int spacing = static_cast<int>(state.range(0));
    Instrument plugin = makeInstrument();
    std::vector<float> left(64), right(64);
    float* outputs[] = {left.data(), right.data()};
    for (auto _ : state) {
        state.PauseTiming();
        plugin->reset();
        queueSixtyFourNotes(*plugin, spacing);
        state.ResumeTiming();
        plugin->process(-1, nullptr, outputs, 1, 64);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_BlockStartingSixtyFourNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same block once 64 voices are sounding and the reverb is busy; voices that die
// away are started again (rarely: Decay is 20 s), so every block renders 64.
void BM_BlockWithSixtyFourVoices(benchmark::State& state) {
    Instrument plugin = makeInstrument();
    std::vector<float> left(64), right(64);
    float* outputs[] = {left.data(), right.data()};
    queueSixtyFourNotes(*plugin, 0);
    for (auto _ : state) {
        if (sounding(*plugin) < 64)
            queueSixtyFourNotes(*plugin, 0);
        plugin->process(-1, nullptr, outputs, 1, 64);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["voices"] = sounding(*plugin);
}
BENCHMARK(BM_BlockWithSixtyFourVoices)->Unit(benchmark::kMicrosecond);

} // namespace
