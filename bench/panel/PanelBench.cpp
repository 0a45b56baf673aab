// The instrument panel's costs, with the stored GUI script on a real instrument: opening the
// editor (VM set-up, script load, main, init, first paint; goal 30 ms), a full repaint of the
// panel with every cache image redrawn or with the caches reused (goal 1 ms), and an idle tick
// (goal 20 us; the controls poll their parameters every fourth tick, so a run of four ticks
// is measured and reported per tick).
#include <benchmark/benchmark.h>

#include <string>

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

// Typing and pasting into a text field, from a click on the field to Escape: text typed one
// character at a time (each a text event), or pasted in the host's way, as one text event. A
// field holds no more than an entry needs, so the cost stops growing with the text past that.
void typeIntoAField(benchmark::State& state, bool paste) {
    PanelEditor p;
    const std::string text(std::size_t(state.range(0)), '7');
    const std::string field = "slCutoff.editBox";
    const int x = std::stoi(p.eval(field + ".globalX() + " + field + ".w / 2"));
    const int y = std::stoi(p.eval(field + ".globalY() + " + field + ".h / 2"));
    for (auto _ : state) {
        p.clickAt(x, y);
        if (paste) {
            p.driver.textInput(text.c_str());
        } else {
            for (char c : text)
                p.driver.textInput(std::string(1, c).c_str());
        }
        p.driver.keyDown(27); // Escape
    }
    state.counters["length"] = double(std::stoi(p.eval(field + ".text.len()")));
}

void BM_TypeIntoAField(benchmark::State& state) {
    typeIntoAField(state, false);
}
BENCHMARK(BM_TypeIntoAField)->Arg(100)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_PasteIntoAField(benchmark::State& state) {
    typeIntoAField(state, true);
}
BENCHMARK(BM_PasteIntoAField)->Arg(100)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
