// CPU cost of the electric-piano sound through the instrument contract at 48 kHz, on
// every vector path (first argument: 0 plain, 1 sse2, 2 avx2, 3 avx512; the label names
// the path that ran). Unless noted, one iteration renders one second, so the time per
// iteration is the CPU time per rendered second.
#include "bench/engine/EngineBenchSupport.h"

namespace tinelo::bench {
namespace {

// `voices` voices through voices, master chain and reverb, blocks one after another with
// warm caches; the second argument is the block size.
void renderVoices(benchmark::State& state, int voices) {
    const int block = int(state.range(1));
    Instrument plugin = makeInstrument(pathArgument(state, 0), block);
    Stereo out(block);
    queueNotes(*plugin, voices);
    renderSecond(*plugin, out, block, [] {});
    for (auto _ : state) {
        renderSecond(*plugin, out, block, [] {});
        state.PauseTiming();
        keepSounding(*plugin, voices);
        state.ResumeTiming();
    }
    state.counters["voices"] = soundingVoices(*plugin);
}

void BM_SixtyFourVoices(benchmark::State& state) {
    renderVoices(state, 64);
}
BENCHMARK(BM_SixtyFourVoices)->Apply([](auto* b) {
                                 allPaths(b, {64, 256});
                             }) -> Unit(benchmark::kMillisecond);

// The comparison plug-in's voice cap (EPianoBench.cpp).
void BM_ThirtyTwoVoices(benchmark::State& state) {
    renderVoices(state, 32);
}
BENCHMARK(BM_ThirtyTwoVoices)->Apply([](auto* b) {
                                 allPaths(b, {64, 256});
                             }) -> Unit(benchmark::kMillisecond);

// The cost as the number of sounding voices goes (second argument), in 256-frame blocks;
// 0 is the idle instrument: no voice, and the reverb at rest after a second of silence.
void renderSoundingVoices(benchmark::State& state, bool reverb) {
    const int voices = int(state.range(1));
    Instrument plugin = makeInstrument(pathArgument(state, 0), 256);
    if (!reverb)
        plugin->setParameter(kRevAmount, 0.0f);
    Stereo out(256);
    renderSecond(*plugin, out, 256, [] {});
    queueNotes(*plugin, voices);
    for (auto _ : state) {
        renderSecond(*plugin, out, 256, [] {});
        state.PauseTiming();
        keepSounding(*plugin, voices);
        state.ResumeTiming();
    }
    state.counters["voices"] = soundingVoices(*plugin);
}

void BM_SoundingVoices(benchmark::State& state) {
    renderSoundingVoices(state, true);
}
BENCHMARK(BM_SoundingVoices)->Apply([](auto* b) {
                                allPaths(b, {0, 1, 4, 16, 64});
                            }) -> Unit(benchmark::kMillisecond);

// The same with Rev. Amount at 0: what the voices and the master chain cost without the
// reverb's fixed cost per frame (the comparison plug-in has no reverb).
void BM_SoundingVoicesDry(benchmark::State& state) {
    renderSoundingVoices(state, false);
}
BENCHMARK(BM_SoundingVoicesDry)->Apply([](auto* b) {
                                   allPaths(b, {1, 4, 16});
                               }) -> Unit(benchmark::kMillisecond);

// A fresh, silent instrument; one 64-frame block that starts 64 notes at `spacing`
// frames from each other (1: a segment per frame, the worst split). Time per block.
void BM_BlockStartingSixtyFourNotes(benchmark::State& state) {
    const int spacing = int(state.range(0));
    Instrument plugin = makeInstrument(defaultSimdPath(), 64);
    Stereo out(64);
    for (auto _ : state) {
        state.PauseTiming();
        plugin->reset();
        queueNotes(*plugin, 64, spacing);
        state.ResumeTiming();
        float* outputs[] = {out.left.data(), out.right.data()};
        plugin->process(-1, nullptr, outputs, 1, 64);
        benchmark::DoNotOptimize(out.left.data());
    }
}
BENCHMARK(BM_BlockStartingSixtyFourNotes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Start-up: an instrument created, given its rate and resumed (which clears every
// memory of the sound), then released. Time per instrument.
void BM_CreateAndResume(benchmark::State& state) {
    for (auto _ : state) {
        Instrument plugin(createPlugin());
        plugin->setSampleRate(kRate);
        plugin->resume();
        benchmark::DoNotOptimize(plugin.get());
    }
}
BENCHMARK(BM_CreateAndResume)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tinelo::bench
