// What the engine benchmarks share: an instrument on a chosen vector path, notes to
// start, and one rendered second in blocks of a given size.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/ClassicEP.h"
#include "instrument/SimdPath.h"
#include "plugin/PluginInterface.h"

namespace tinelo::bench {

inline constexpr float kRate = 48000.0f;
inline constexpr int kSecond = 48000; // frames per rendered second
inline constexpr int kRevAmount = 10; // the "Rev. Amount" parameter's index

struct Release {
    void operator()(PluginInterface* p) const { p->release(); }
};
using Instrument = std::unique_ptr<PluginInterface, Release>;

// The path a benchmark argument names, and the label that says which path ran: a path
// this processor lacks falls back to the widest below it.
inline SimdPath pathArgument(benchmark::State& state, int index) {
    const SimdPath wanted = SimdPath(state.range(index));
    const SimdPath ran = runnableSimdPath(wanted);
    std::string label = simdPathName(ran);
    if (ran != wanted)
        label += std::string(" (") + simdPathName(wanted) + " not here)";
    state.SetLabel(label);
    return wanted;
}

// A resumed instrument at 48 kHz on `path`, Decay 20 s so that voices keep sounding.
inline Instrument makeInstrument(SimdPath path, int block) {
    Instrument plugin(createPlugin());
    dynamic_cast<ClassicEP&>(*plugin).setSimdPath(path);
    plugin->setSampleRate(kRate);
    plugin->setBlockSize(block);
    plugin->setParameter(0, 1.0f);
    plugin->resume();
    return plugin;
}

// `count` note-ons over the keyboard at `spacing` frames from each other (0: all at once);
// the comparison plug-in gets the same ones.
inline std::vector<MidiEvent> noteEvents(int count, int spacing = 0) {
    std::vector<MidiEvent> events(count);
    for (int i = 0; i < count; ++i) {
        events[i] = {};
        events[i].frameOffset = i * spacing;
        events[i].bytes[0] = 0x90;
        events[i].bytes[1] = static_cast<std::uint8_t>(30 + i);
        events[i].bytes[2] = static_cast<std::uint8_t>(64 + (i * 37) % 64);
    }
    return events;
}

inline void queueNotes(PluginInterface& plugin, int count, int spacing = 0) {
    const std::vector<MidiEvent> events = noteEvents(count, spacing);
    plugin.queueMidi(events.data(), count);
}

inline int soundingVoices(PluginInterface& plugin) {
    return dynamic_cast<ClassicEP&>(plugin).engine().voices().activeVoiceCount();
}

// Starts the notes again once one of them has died away (rarely: Decay is 20 s). The
// instrument is cleared first: a key struck again while it sounds takes a second voice,
// so striking them all again would sound more voices than asked for.
inline void keepSounding(PluginInterface& plugin, int voices) {
    if (soundingVoices(plugin) >= voices)
        return;
    plugin.reset();
    queueNotes(plugin, voices);
}

// Renders one second in blocks of `block` frames (the last one shorter where the block
// does not divide it), calling before() ahead of each block.
struct Stereo {
    explicit Stereo(int frames) : left(frames), right(frames) {}
    std::vector<float> left, right;
};

template <class BeforeBlock>
void renderSecond(PluginInterface& plugin, Stereo& out, int block, BeforeBlock&& before) {
    for (int done = 0; done < kSecond; done += block) {
        const int frames = kSecond - done < block ? kSecond - done : block;
        float* outputs[] = {out.left.data(), out.right.data()};
        before();
        plugin.process(-1, nullptr, outputs, 1, frames);
        benchmark::DoNotOptimize(out.left.data());
    }
}

// With repetitions the minimum is reported too: on a shared machine it is the figure
// least disturbed.
inline void reportMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Every path, for benchmarks that take it as their first argument.
inline void allPaths(benchmark::internal::Benchmark* b, const std::vector<int>& more = {}) {
    reportMinimum(b);
    for (int path = int(SimdPath::kPlain); path <= int(SimdPath::kAvx512); ++path) {
        if (more.empty())
            b->Arg(path);
        for (int m : more)
            b->Args({path, m});
    }
}

} // namespace tinelo::bench
