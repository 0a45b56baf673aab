// The graphics natives seen from a script: the cost of one thin native call in a script
// loop (against the same loop calling a script function, and the bare loop), and painting a
// panel-sized 478 x 235 image onto the panel's surface with one image-surface paint.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include <squirrel.h>

#include "graphics/natives/GraphicsNatives.h"

namespace {

// Each iteration runs the script loop this many times, so items processed counts single calls, and
// the time per item compares a native call with a script call and with the bare loop.
constexpr int kCallsPerRun = 1000;

// The top-level code runs once per VM and makes a panel-sized RGB24 target with a context, plus an
// ARGB32 background painted with a gradient. The functions are called by name; rectangles ends
// with cairo_new_path so the path does not keep growing from run to run.
const char* const kScript = R"(
target <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 478, 235)
autodelete(target, "cairo_surface_t")
cr <- cairo_create(target); autodelete(cr, "cairo_t")
background <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 478, 235)
autodelete(background, "cairo_surface_t")
var painter = cairo_create(background); autodelete(painter, "cairo_t")
var g = cairo_pattern_create_linear(0, 0, 478, 235); autodelete(g, "cairo_pattern_t")
cairo_pattern_add_color_stop_rgba(g, 0, 0.1, 0.2, 0.3, 1); cairo_pattern_add_color_stop_rgba(g, 1, 0.9, 0.8, 0.7, 1)
cairo_set_source(painter, g); cairo_paint(painter)

function nothing(c, x, y, w, h) {}
function loop(n) { for (var i = 0; i < n; i++) {} }
function rectangles(n) {
    for (var i = 0; i < n; i++) cairo_rectangle(cr, 1, 2, 3, 4)
    cairo_new_path(cr)
}
function lineWidths(n) { for (var i = 0; i < n; i++) cairo_set_line_width(cr, 1.5) }
function scriptCalls(n) { for (var i = 0; i < n; i++) nothing(cr, 1, 2, 3, 4) }
function paintBackground() {
    cairo_set_source_surface(cr, background, 0, 0)
    cairo_paint(cr)
}
)";

// Owns a Squirrel VM with the graphics natives registered and the script run; any compile or run
// failure aborts the process.
class GraphicsScript {
public:
    GraphicsScript() : v_(sq_open(1024)) {
        tinelo::registerGraphicsNatives(v_);
        // Compiling pushes the script as a closure; the root table pushed next is its this, and
        // calling it with one argument runs the top level, defining the root functions.
        if (SQ_FAILED(sq_compilebuffer(v_, kScript, static_cast<SQInteger>(std::strlen(kScript)),
                                       "bench", SQTrue)))
            std::abort();
        sq_pushroottable(v_);
        if (SQ_FAILED(sq_call(v_, 1, SQFalse, SQTrue)))
            std::abort();
        // Pops the closure, returning the stack to empty.
        sq_poptop(v_);
    }
    ~GraphicsScript() { sq_close(v_); }

    // Calls the script function `name`, with `n` when n >= 0.
    void call(const char* name, int n = -1) {
        sq_pushroottable(v_);
        sq_pushstring(v_, name, -1);
        // sq_get replaces the name on the stack with the root table's value for it, which is the
        // closure.
        sq_get(v_, -2);
        sq_pushroottable(v_);
        if (n >= 0)
            sq_pushinteger(v_, n);
        if (SQ_FAILED(sq_call(v_, n >= 0 ? 2 : 1, SQFalse, SQTrue)))
            std::abort();
        // sq_call pops its arguments and pushes no result here, leaving the closure and the root
        // table, which these two pops remove.
        sq_pop(v_, 2);
    }

private:
    HSQUIRRELVM v_;
};

// One VM per benchmark run, so its set-up is not timed.
void runCalls(benchmark::State& state, const char* function) {
    GraphicsScript script;
    for (auto _ : state)
        script.call(function, kCallsPerRun);
    // For example, 500 iterations are reported as 500,000 calls.
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_EmptyLoop(benchmark::State& state) {
    runCalls(state, "loop");
}
BENCHMARK(BM_EmptyLoop);

void BM_ScriptFunctionCall(benchmark::State& state) {
    runCalls(state, "scriptCalls");
}
BENCHMARK(BM_ScriptFunctionCall);

void BM_NativeCallRectangle(benchmark::State& state) {
    runCalls(state, "rectangles");
}
BENCHMARK(BM_NativeCallRectangle);

void BM_NativeCallSetLineWidth(benchmark::State& state) {
    runCalls(state, "lineWidths");
}
BENCHMARK(BM_NativeCallSetLineWidth);

// Not counted in calls: each iteration is one paint of the background onto the target.
void BM_PaintPanelSizedImage(benchmark::State& state) {
    GraphicsScript script;
    for (auto _ : state)
        script.call("paintBackground");
}
BENCHMARK(BM_PaintPanelSizedImage);

} // namespace
