// The instrument panel's costs, with the stored GUI script on a real instrument: opening the
// editor (VM set-up, script load, main, init, first paint; goal 30 ms), a full repaint of the
// panel with every cache image redrawn or with the caches reused (goal 1 ms), and an idle tick
// (goal 20 us; the controls poll their parameters every fourth tick, so a run of four ticks
// is measured and reported per tick).
#include <benchmark/benchmark.h>

#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "tests/panel/PanelEditor.h"

namespace {

using tinelo::test::PanelEditor;

// Root functions the benchmarks call: invalidate everything, or only ask for the whole screen.
const char* const kBenchFunctions = R"(
    ::invalidateAll <- function() { mainWidget.updateRecursive(); };
    ::repaintScreen <- function() { updateRegion(0, 0, screen.width, screen.height); };
)";

PanelEditor& panel() {
    static PanelEditor* shared = nullptr;
    if (!shared) {
        shared = new PanelEditor();
        shared->run(kBenchFunctions);
        shared->image();
    }
    return *shared;
}

void BM_PanelOpen(benchmark::State& state) {
    tinelo::PluginInterface* instrument = tinelo::createPlugin();
    instrument->setSampleRate(48000.0f);
    tinelo::EditorDriverOptions options;
    options.plugin = instrument;
    for (auto _ : state) {
        tinelo::EditorDriver editor(options);
        benchmark::DoNotOptimize(editor.framebuffer().pixels);
    }
    instrument->release();
}
BENCHMARK(BM_PanelOpen)->Unit(benchmark::kMillisecond);

void BM_PanelFullRepaintRedrawingCaches(benchmark::State& state) {
    PanelEditor& p = panel();
    for (auto _ : state) {
        p.driver.gui().callScriptFunction("invalidateAll");
        p.driver.gui().paint();
    }
}
BENCHMARK(BM_PanelFullRepaintRedrawingCaches)->Unit(benchmark::kMicrosecond);

void BM_PanelFullRepaintFromCaches(benchmark::State& state) {
    PanelEditor& p = panel();
    for (auto _ : state) {
        p.driver.gui().callScriptFunction("repaintScreen");
        p.driver.gui().paint();
    }
}
BENCHMARK(BM_PanelFullRepaintFromCaches)->Unit(benchmark::kMicrosecond);

void BM_PanelIdleTick(benchmark::State& state) {
    PanelEditor& p = panel();
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i)
            p.driver.gui().tick();
    }
    state.SetItemsProcessed(state.iterations() * 4);
    state.counters["perTick"] = benchmark::Counter(
        double(state.iterations()) * 4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PanelIdleTick)->Unit(benchmark::kMicrosecond);

} // namespace
