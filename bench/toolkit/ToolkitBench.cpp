// The toolkit's per-frame costs on the test panel: an idle tick, and a full repaint with every
// cache image redrawn or with the caches reused. The panel-sized variants put the widgets on a
// 478 x 235 screen with as many controls as the instrument's panel has (ten sliders, two
// cached displays, five buttons), which the goals are set for: a full repaint within 1 ms and
// an idle tick within 20 us.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/PluginGui.h"
#include "tests/toolkit/ToolkitPanel.h"

namespace {

using tinelo::test::ToolkitPanel;

// Root functions the benchmarks call: invalidate everything, or only ask for the whole screen.
const char* const kBenchFunctions = R"(
function invalidateAll() { mainWidget.updateRecursive(); }
function repaintScreen() { updateRegion(0, 0, screen.width, screen.height); }
)";

const char* const kPanelSized = R"(
screen <- Image(Image.RGB24, 478, 235);
p <- Painter(screen);
p.setFont("ifont", "", 12);
mainWidget.setGeometry(0, 0, 478, 235);
for (var i = 0; i < 7; i++) {
    var s = TVSlider(mainWidget, makeKnob(21, 20, 0x406080));
    s.setGeometry(258 + 25 * i, 85, 21, 118);
    s.bindParam(["rel1", "rel2", "freq", "q", "room", "roomsize", "ogain"][i]);
}
for (var i = 0; i < 3; i++) {
    var s = HTVSlider(mainWidget, makeKnob(15, 33, 0x406080));
    s.setGeometry(84, 91 + 35 * i, 152, 33);
    s.bindParam(["vcurve", "dcurve", "dgain"][i]);
}
for (var i = 0; i < 2; i++) {
    var d = ImageWidget(mainWidget, makeKnob(55, 53, 0x102030));
    d.setGeometry(13, 75 + 70 * i, 55, 53);
}
for (var i = 0; i < 5; i++) {
    var b = Button(mainWidget);
    b.text = "Preset";
    b.setGeometry(256 + 60 * (i % 3), 34 + 150 * (i / 3), 57, 18);
}
)";

ToolkitPanel& panel(bool panelSized) {
    static ToolkitPanel* small = nullptr;
    static ToolkitPanel* large = nullptr;
    ToolkitPanel*& chosen = panelSized ? large : small;
    if (!chosen) {
        chosen = new ToolkitPanel();
        chosen->run(kBenchFunctions);
        if (panelSized)
            chosen->run(kPanelSized);
        chosen->image();
    }
    return *chosen;
}

void BM_IdleTick(benchmark::State& state) {
    ToolkitPanel& p = panel(state.range(0) != 0);
    for (auto _ : state)
        p.driver.gui().tick();
}
BENCHMARK(BM_IdleTick)->Arg(0)->Arg(1)->ArgName("panelSized");

void BM_FullRepaintRedrawingCaches(benchmark::State& state) {
    ToolkitPanel& p = panel(state.range(0) != 0);
    for (auto _ : state) {
        p.driver.gui().callScriptFunction("invalidateAll");
        p.driver.gui().paint();
    }
}
BENCHMARK(BM_FullRepaintRedrawingCaches)->Arg(0)->Arg(1)->ArgName("panelSized");

void BM_FullRepaintFromCaches(benchmark::State& state) {
    ToolkitPanel& p = panel(state.range(0) != 0);
    for (auto _ : state) {
        p.driver.gui().callScriptFunction("repaintScreen");
        p.driver.gui().paint();
    }
}
BENCHMARK(BM_FullRepaintFromCaches)->Arg(0)->Arg(1)->ArgName("panelSized");

} // namespace
