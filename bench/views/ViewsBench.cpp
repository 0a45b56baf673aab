// The editor in an X11 window (a virtual X server started here): from opening the editor to
// its first blit in the window, and what one 60 Hz tick costs while nothing changes, with a
// panel-sized script (478 x 235) that paints gradients, boxes and text in full.
//
// And what an editor costs its host's thread, the shipped panel on a run loop that sleeps as a
// host's does (HostLikeLoop.h), over seconds of wall time (counters host_cpu_% and wakeups/s):
// open and idle with the pointer elsewhere, it is to stay under 0.3 % of one core; hidden by
// its host, it is to wake the loop at most twice a second. With the pointer resting over it,
// the editor does not go to rest (TickPacer.h) and costs what its ticks cost.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/views/HostLikeLoop.h"
#include "editor/PluginGui.h"
#include "platform/clock/Clock.h"
#include "platform/x11/RunLoop.h"
#include "plugin/PluginInterface.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace {

using namespace tinelo;

constexpr const char* kPanelScript = R"(
screen <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 478, 235);
autodelete(screen, "cairo_surface_t");
ticks <- 0;
function paint() {
  var cr = cairo_create(screen);
  var g = cairo_pattern_create_linear(0, 0, 0, 235);
  cairo_pattern_add_color_stop_rgb(g, 0, 0.25, 0.25, 0.3);
  cairo_pattern_add_color_stop_rgb(g, 1, 0.1, 0.1, 0.12);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_pattern_destroy(g);
  for (var i = 0; i < 13; i++) {
    var v = getParameter(i);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
    cairo_rectangle(cr, 12 + i * 35, 40, 22, 150);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.9, 0.6, 0.2);
    cairo_rectangle(cr, 12 + i * 35, 190 - 150 * v, 22, 150 * v);
    cairo_fill(cr);
    cairo_move_to(cr, 12 + i * 35, 210);
    cairo_set_font_size(cr, 10);
    cairo_show_text(cr, getParamString(i));
  }
  cairo_destroy(cr);
  return screen;
}
function tick() { ticks++; }
)";

std::uint32_t fakeNow = 1000;
std::uint32_t fakeClock() {
    return fakeNow;
}

struct PluginDeleter {
    void operator()(PluginInterface* p) const { releasePlugin(p); }
};

// One X server and one host window for the whole program.
struct Desktop {
    Desktop() {
        std::string error;
        if (!server.start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
    }
    ~Desktop() {
        if (display)
            XCloseDisplay(display);
    }
    viewtest::XvfbServer server;
    Display* display = nullptr;
    Window parent = 0;
};

Desktop& desktop() {
    static Desktop shared;
    return shared;
}

std::unique_ptr<ToolkitViewX11> openView(PluginInterface* plugin, x11::PolledRunLoop& loop) {
    auto* gui = static_cast<PluginGui*>(createPluginGui());
    gui->useScript(kPanelScript);
    auto view = std::make_unique<ToolkitViewX11>(gui, plugin);
    view->setRunLoop(&loop);
    view->attach(desktop().parent);
    return view;
}

void BM_OpenToFirstBlit(benchmark::State& state) {
    if (!desktop().display) {
        state.SkipWithError("no X server");
        return;
    }
    std::unique_ptr<PluginInterface, PluginDeleter> plugin(createPlugin());
    x11::PolledRunLoop loop;
    for (auto _ : state) {
        std::unique_ptr<ToolkitViewX11> view = openView(plugin.get(), loop);
        while (view->nativeView && view->nativeView->blitCount() == 0)
            loop.runOnce();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenToFirstBlit)->Unit(benchmark::kMillisecond);

void BM_IdleTick(benchmark::State& state) {
    if (!desktop().display) {
        state.SkipWithError("no X server");
        return;
    }
    setMillisecondSource(&fakeClock);
    std::unique_ptr<PluginInterface, PluginDeleter> plugin(createPlugin());
    x11::PolledRunLoop loop;
    std::unique_ptr<ToolkitViewX11> view = openView(plugin.get(), loop);
    for (int i = 0; i < 10; ++i) { // past the first exposure and blit
        fakeNow += 16;
        loop.runOnce();
    }
    for (auto _ : state) {
        fakeNow += 16;
        loop.runOnce();
    }
    view.reset();
    setMillisecondSource(nullptr);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// The shipped panel on a host-like loop in the host's window, past its first paint. The view
// owns its GUI.
struct HostedEditor {
    // Past the first paint and, with the pointer elsewhere, into the pace of an editor that
    // nobody uses.
    HostedEditor(PluginInterface* plugin, bool pointerOver) : view(createPluginGui(), plugin) {
        view.setRunLoop(&loop);
        view.attach(desktop().parent);
        XWarpPointer(desktop().display, None,
                     pointerOver ? view.nativeView->windowId() : desktop().parent, 0, 0, 0, 0,
                     pointerOver ? 50 : 590, pointerOver ? 50 : 390);
        XSync(desktop().display, False);
        loop.runFor(3.0);
    }

    // Runs the loop for seconds of wall time and reports what the thread spent.
    void measure(benchmark::State& state, double seconds) {
        const double cpu = bench::threadCpuSeconds();
        const double wall = bench::wallSeconds();
        const std::uint64_t wakeups = loop.wakeups();
        loop.runFor(seconds);
        cpuSeconds += bench::threadCpuSeconds() - cpu;
        wallSeconds += bench::wallSeconds() - wall;
        wakeupCount += loop.wakeups() - wakeups;
        state.SetIterationTime(seconds);
    }
    void report(benchmark::State& state) const {
        state.counters["host_cpu_%"] = 100.0 * cpuSeconds / wallSeconds;
        state.counters["wakeups/s"] = static_cast<double>(wakeupCount) / wallSeconds;
    }

    bench::HostLikeLoop loop;
    ToolkitViewX11 view;
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;
    std::uint64_t wakeupCount = 0;
};

// Argument: 1 with the pointer resting over the editor.
void BM_HostThreadOpenIdleEditor(benchmark::State& state) {
    if (!desktop().display) {
        state.SkipWithError("no X server");
        return;
    }
    std::unique_ptr<PluginInterface, PluginDeleter> plugin(createPlugin());
    HostedEditor editor(plugin.get(), state.range(0) != 0);
    for (auto _ : state)
        editor.measure(state, 2.0);
    editor.report(state);
}
BENCHMARK(BM_HostThreadOpenIdleEditor)
    ->ArgName("pointerOver")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

void BM_HostThreadHiddenEditor(benchmark::State& state) {
    if (!desktop().display) {
        state.SkipWithError("no X server");
        return;
    }
    std::unique_ptr<PluginInterface, PluginDeleter> plugin(createPlugin());
    HostedEditor editor(plugin.get(), false);
    // The host hides its window, as a host does with a closed editor's.
    XUnmapWindow(desktop().display, desktop().parent);
    XSync(desktop().display, False);
    editor.loop.runFor(1.0);
    for (auto _ : state)
        editor.measure(state, 2.0);
    editor.report(state);
    XMapWindow(desktop().display, desktop().parent);
    XSync(desktop().display, False);
}
BENCHMARK(BM_HostThreadHiddenEditor)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
