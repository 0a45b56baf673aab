// CPU cost of the reverb alone on every vector path (argument as in EngineBench.cpp):
// one second at 48 kHz in 256-frame blocks of noise, as the instrument calls it (in
// place, at the end of each segment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/engine/EngineBenchSupport.h"
#include "instrument/Reverb.h"

namespace tinelo::bench {
namespace {

constexpr int kBlock = 256;
constexpr ReverbSettings kSettings{kRate, 0.3f, 1.0f, 0.33f};

// A fixed, repeatable noise.
struct Noise {
    unsigned seed = 1;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 9) * 1e-7f - 0.4f;
    }
};

// One iteration renders one second.
void BM_ReverbOneSecond(benchmark::State& state) {
    auto reverb = std::make_unique<Reverb>();
    reverb->setSimdPath(pathArgument(state, 0));
    reverb->update(kSettings);
    reverb->clear();
    std::vector<float> noiseL(kSecond), noiseR(kSecond);
    Noise noise;
    for (int i = 0; i < kSecond; ++i) {
        noiseL[i] = noise.next();
        noiseR[i] = 0.7f * noiseL[i];
    }
    std::vector<float> left(kSecond), right(kSecond);
    for (auto _ : state) {
        // The reverb works in place: a fresh copy of the noise for every second.
        state.PauseTiming();
        left = noiseL;
        right = noiseR;
        state.ResumeTiming();
        for (int done = 0; done < kSecond; done += kBlock)
            reverb->processSegment(left.data() + done, right.data() + done, 1,
                                   std::min(kBlock, kSecond - done), kSettings);
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_ReverbOneSecond)->Apply([](auto* b) { allPaths(b); }) -> Unit(benchmark::kMillisecond);

} // namespace
} // namespace tinelo::bench
