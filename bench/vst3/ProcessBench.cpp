// The cost the VST 3 component adds around the instrument: one block with
// automation, controller queues and notes, against the same block bypassed.
#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/support/Vst3HostStubs.h"

#include <benchmark/benchmark.h>

using namespace tinelo;

namespace {

using namespace vst3test;
using tinelo::vst3::VST3WrapperEffect;

// Samples per block; it also sizes the two stack channel buffers and the items counted per
// iteration.
constexpr int32 kBlock = 256;

// Sets up one component, runs one process call per iteration with fresh queues, and tears the
// component down after; bypass only changes the one value written before the loop.
void processBlocks(benchmark::State& state, bool bypass) {
    auto* effect = new VST3WrapperEffect();
    effect->initialize(nullptr);
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    effect->setupProcessing(setup);
    effect->setActive(true);
    // For any count, parameters + 2080 equals getParameterCount() - 1, the id that gets 1.0 for
    // the bypassed run and 0.0 otherwise.
    const int32 parameters = effect->getParameterCount() - 2081;
    effect->setParamNormalized(parameters + 2080, bypass ? 1.0 : 0.0);

    float left[kBlock], right[kBlock];
    float* channels[2] = {left, right};
    AudioBusBuffers output;
    output.numChannels = 2;
    output.channelBuffers32 = channels;
    ParameterChanges changes;
    EventList events;
    ProcessData data;
    data.numSamples = kBlock;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    int block = 0;
    for (auto _ : state) {
        // Both queues are emptied each block: parameter 2 steps 0.0, 0.1 … 0.9 over ten blocks,
        // and parameters + 129 goes from 0.25 at sample 0 to 0.75 at sample 128.
        changes.clear();
        events.clear();
        changes.add(2, 0, (block % 10) / 10.0);
        changes.add(parameters + 129, 0, 0.25);
        changes.add(parameters + 129, 128, 0.75);
        // One note every 32nd block, pitch 48 to 71; block 64 gives 48 + 64 % 24 = 64.
        if (block % 32 == 0)
            events.noteOn(7, 48 + block % 24, 0.8f);
        effect->process(data);
        // Reading the output keeps the process call from being optimized away.
        benchmark::DoNotOptimize(left[kBlock - 1]);
        ++block;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    effect->setActive(false);
    effect->terminate();
    effect->release();
}

void BM_ProcessBlock(benchmark::State& state) {
    processBlocks(state, false);
}
void BM_ProcessBypassedBlock(benchmark::State& state) {
    processBlocks(state, true);
}

BENCHMARK(BM_ProcessBlock);
BENCHMARK(BM_ProcessBypassedBlock);

} // namespace
