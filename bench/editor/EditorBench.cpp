// Opening the editor (VM set-up, script load, main, init, first paint) and one full paint of a
// 478 x 235 panel, with the stored GUI script and with a compiled test script of panel size:
// a few dozen classes and functions, thirteen sliders with labels and values, gradients,
// rounded boxes and a curve, all repainted in full every time.
#include <benchmark/benchmark.h>

#include <string>

#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "script/include/squirrel.h"

namespace {

// Builds a script that creates a 478 x 235 RGB24 surface. Its init places thirteen 22 x 120
// sliders 30 pixels apart from x 12, plus a curve box at x 410. Its paint clears to a gradient,
// draws every widget from its current parameter values and returns the surface.
std::string panelSource() {
    std::string s = R"(
screen <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 478, 235);
autodelete(screen, "cairo_surface_t");
class Widget {
  x = 0; y = 0; w = 0; h = 0;
  constructor(px, py, pw, ph) { x = px; y = py; w = pw; h = ph; }
  function roundBox(cr, r) {
    cairo_new_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -1.5708, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5708);
    cairo_arc(cr, x + r, y + h - r, r, 1.5708, 3.14159);
    cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
    cairo_close_path(cr);
  }
}
class Slider extends Widget {
  index = 0;
  constructor(i, px, py) { Widget.constructor(px, py, 22, 120); index = i; }
  function paint(cr) {
    var g = cairo_pattern_create_linear(x, y, x + w, y);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.2, 0.2, 0.25);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.35, 0.4);
    cairo_set_source(cr, g);
    roundBox(cr, 4);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    var v = getParameter(index);
    cairo_set_source_rgb(cr, 0.9, 0.6, 0.2);
    cairo_rectangle(cr, x + 8, y + 4 + (1.0 - v) * (h - 8), w - 16, v * (h - 8));
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_move_to(cr, x - 4, y + h + 14);
    cairo_show_text(cr, getParamString(index));
  }
}
class Curve extends Widget {
  function paint(cr) {
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    roundBox(cr, 6);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.3, 0.8, 0.9);
    cairo_set_line_width(cr, 2);
    var c = getParameter(4);
    cairo_move_to(cr, x, y + h);
    for (var i = 1; i <= 32; i++) {
      var t = i / 32.0;
      cairo_line_to(cr, x + t * w, y + h - pow(t, 0.25 + c * 3) * h);
    }
    cairo_stroke(cr);
  }
}
widgets <- [];
function init() {
  for (var i = 0; i < 13; i++) widgets.append(Slider(i, 12 + i * 30, 40));
  widgets.append(Curve(410, 40, 56, 120));
}
function paint() {
  var cr = cairo_create(screen);
  var bg = cairo_pattern_create_linear(0, 0, 0, 235);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.16, 0.17, 0.2);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.05, 0.05, 0.06);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  cairo_select_font_face(cr, "ZerkaFont", 0, 0);
  cairo_set_font_size(cr, 10);
  foreach (w in widgets) w.paint(cr);
  cairo_destroy(cr);
  return screen;
}
)";
    // Panel-sized: many more classes and functions defined by main than are drawn.
    for (int i = 0; i < 60; ++i) {
        // Adds sixty numbered classes and sixty helper functions that init never creates or calls.
        // They add compilation and definition work when main runs, but nothing to paint.
        const std::string n = std::to_string(i);
        s += "class Extra" + n + " extends Widget { function value() { return " + n +
             "; } function paint(cr) { cairo_rectangle(cr, x, y, w, h); } }\n";
        s += "function helper" + n + "(a, b) { var t = a * " + n + " + b; return t > " + n +
             " ? t : -t; }\n";
    }
    return s;
}

// Compiles the source in a fresh VM and serialises the resulting closure through the write
// callback. If compilation fails, the result is an empty string. The VM is closed on both paths.
std::string compiled(const std::string& source) {
    HSQUIRRELVM v = sq_open(1024);
    std::string bytes;
    if (SQ_SUCCEEDED(
            sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "script.js", SQTrue)))
        sq_writeclosure(
            v,
            [](SQUserPointer out, SQUserPointer data, SQInteger n) -> SQInteger {
                // Appends each chunk and returns its full length, so the writer counts the whole
                // chunk as taken.
                static_cast<std::string*>(out)->append(static_cast<char*>(data), std::size_t(n));
                return n;
            },
            &bytes);
    sq_close(v);
    return bytes;
}

// Each iteration constructs and destroys a default EditorDriver, so its construction and
// destruction are both timed. DoNotOptimize on the framebuffer pixels keeps the opened editor from
// being optimised away.
void BM_OpenStoredScript(benchmark::State& state) {
    for (auto _ : state) {
        tinelo::EditorDriver editor;
        benchmark::DoNotOptimize(editor.framebuffer().pixels);
    }
}
BENCHMARK(BM_OpenStoredScript)->Unit(benchmark::kMillisecond);

void BM_OpenPanelScript(benchmark::State& state) {
    // The script is compiled once, outside the timed loop, so only opening the editor with it is
    // measured.
    const std::string script = compiled(panelSource());
    for (auto _ : state) {
        tinelo::EditorDriver editor({.script = script});
        benchmark::DoNotOptimize(editor.framebuffer().pixels);
    }
}
BENCHMARK(BM_OpenPanelScript)->Unit(benchmark::kMillisecond);

void BM_FullPaint(benchmark::State& state) {
    // The editor opens once before timing starts. Each iteration then repaints every widget and
    // marks the pixels as used.
    tinelo::EditorDriver editor({.script = compiled(panelSource())});
    for (auto _ : state) {
        editor.gui().paint();
        benchmark::DoNotOptimize(editor.framebuffer().pixels);
    }
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMicrosecond);

} // namespace
