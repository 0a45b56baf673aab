// The cost the host adapters add around the instrument's own block: one AU
// render slice through the component entry, one VST 2 processReplacing call.
#include <benchmark/benchmark.h>

#include <vector>

#include "adapters/vst2/VST2Entry.h"
#include "tests/support/AUHost.h"
#include "tests/support/FakeVstHost.h"

using namespace tinelo;

static void AURenderSlice(benchmark::State& state) {
    AUHost host;
    host.open();
    host.initialize();
    host.midi(0x90, 60, 100, 0);
    std::vector<std::vector<float>> channels(2);
    double sampleTime = 0;
    for (auto _ : state) {
        host.render(0, 512, sampleTime, channels);
        sampleTime += 512;
    }
}
BENCHMARK(AURenderSlice);

static void Vst2ProcessReplacing(benchmark::State& state) {
    FakeVstHost host;
    AEffect* effect = createVst2Effect(FakeVstHost::audioMaster);
    effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
    std::vector<float> l(512), r(512);
    float* out[2] = {l.data(), r.data()};
    for (auto _ : state) {
        effect->processReplacing(effect, nullptr, out, 512);
        host.calls.clear(); // the recording host would grow without end
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}
BENCHMARK(Vst2ProcessReplacing);
