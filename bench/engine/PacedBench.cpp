// The cost as an audio thread meets it (PacedBlocks.h): 64-frame blocks, 1.33 ms apart
// at 48 kHz, on every vector path (first argument, as in EngineBench.cpp). Only the
// process calls are timed, so the time per iteration is the CPU time per rendered
// second, to compare with BM_SixtyFourVoices and BM_ThirtyTwoVoices.
// Second argument, what happens between blocks:
//   0: a sweep through a buffer of 4 MB evicts the engine's data from the first two
//      cache levels;
//   1: the thread sleeps until the block is due, as a real audio thread does (slow:
//      each iteration takes a second of wall time).
#include "bench/engine/PacedBlocks.h"

namespace tinelo::bench {
namespace {

void renderVoicesPaced(benchmark::State& state, int voices) {
    const bool sleeping = state.range(1) == 1;
    Instrument plugin = makeInstrument(pathArgument(state, 0), kPacedBlock);
    Stereo out(kPacedBlock);
    queueNotes(*plugin, voices);
    renderSecond(*plugin, out, kPacedBlock, [] {});
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    for (auto _ : state) {
        state.SetIterationTime(pacedSecond(sleeping, due, [&] {
            float* outputs[] = {out.left.data(), out.right.data()};
            plugin->process(-1, nullptr, outputs, 1, kPacedBlock);
            benchmark::DoNotOptimize(out.left.data());
        }));
        keepSounding(*plugin, voices);
    }
    state.counters["voices"] = soundingVoices(*plugin);
}

void pacedCases(benchmark::internal::Benchmark* b) {
    allPaths(b, {0});
    b->Args({int(SimdPath::kAvx2), 1})->Args({int(SimdPath::kAvx512), 1});
    pacedTiming(b);
}

void BM_SixtyFourVoicesPaced(benchmark::State& state) {
    renderVoicesPaced(state, 64);
}
BENCHMARK(BM_SixtyFourVoicesPaced)->Apply(pacedCases);

// The comparison plug-in's voice cap (EPianoBench.cpp).
void BM_ThirtyTwoVoicesPaced(benchmark::State& state) {
    renderVoicesPaced(state, 32);
}
BENCHMARK(BM_ThirtyTwoVoicesPaced)->Apply(pacedCases);

} // namespace
} // namespace tinelo::bench
