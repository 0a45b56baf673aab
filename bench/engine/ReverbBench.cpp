// CPU cost of the reverb alone: one second at 48 kHz in 256-frame blocks of noise, as
// the instrument calls it (in place, at the end of each segment).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "instrument/Reverb.h"

using namespace tinelo;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
constexpr tinelo::ReverbSettings kSettings{float(kRate), 0.3f, 1.0f, 0.33f};

// A fixed, repeatable noise.
struct Noise {
    unsigned seed = 1;
    float next() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 9) * 1e-7f - 0.4f;
    }
};

void runSecond(benchmark::State& state, tinelo::ReverbPassKind kind) {
    auto reverb = std::make_unique<tinelo::Reverb>();
    reverb->setPassKind(kind);
    reverb->update(kSettings);
    reverb->clear();
    std::vector<float> noiseL(kRate), noiseR(kRate);
    Noise noise;
    for (int i = 0; i < kRate; ++i) {
        noiseL[i] = noise.next();
        noiseR[i] = 0.7f * noiseL[i];
    }
    std::vector<float> left(kRate), right(kRate);
    for (auto _ : state) {
        // The reverb works in place: a fresh copy of the noise for every second.
        state.PauseTiming();
        left = noiseL;
        right = noiseR;
        state.ResumeTiming();
        for (int done = 0; done < kRate; done += kBlock)
            reverb->processSegment(left.data() + done, right.data() + done, 1,
                                   std::min(kBlock, kRate - done), kSettings);
        benchmark::DoNotOptimize(left.data());
    }
}

// One iteration renders one second.
void BM_ReverbOneSecond(benchmark::State& state) {
    runSecond(state, tinelo::ReverbPassKind::kLanes);
}
BENCHMARK(BM_ReverbOneSecond)->Unit(benchmark::kMillisecond);

void BM_ReverbOneSecondEightLanes(benchmark::State& state) {
    runSecond(state, tinelo::ReverbPassKind::kEightLanes);
}
BENCHMARK(BM_ReverbOneSecondEightLanes)->Unit(benchmark::kMillisecond);

void BM_ReverbOneSecondPlain(benchmark::State& state) {
    runSecond(state, tinelo::ReverbPassKind::kPlain);
}
BENCHMARK(BM_ReverbOneSecondPlain)->Unit(benchmark::kMillisecond);

} // namespace
