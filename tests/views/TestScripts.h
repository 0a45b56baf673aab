// Scripts the view tests open in place of the stored GUI script, so that they hold whatever
// the shipped panel looks like.
#pragma once

namespace tinelo::viewtest {

// A horizontal slider over the whole 200 x 60 image for parameter 0: a press or drag sets the
// parameter from x (0 at the left edge, 1 at x = 199) inside an edit gesture from the press to
// the release; every tick re-reads the parameter and asks for a repaint when it changed. It
// counts its ticks and paints.
inline constexpr const char* kSliderScript = R"(
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 60);
autodelete(image, "cairo_surface_t");
shown <- 0.0;
dragging <- false;
ticks <- 0;
paints <- 0;
function init() { shown = getParameter(0); }
function paint() {
  paints++;
  var cr = cairo_create(image);
  cairo_set_source_rgb(cr, 0.1, 0.2, 0.3);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.9, 0.6, 0.1);
  cairo_rectangle(cr, 0, 20, 200 * shown, 20);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.2, 0.8, 0.4);
  cairo_rectangle(cr, 0, 0, 7, 7);
  cairo_fill(cr);
  cairo_destroy(cr);
  return image;
}
function follow() {
  var v = getParameter(0);
  if (v != shown) { shown = v; update(); }
}
function setFrom(x) {
  var v = x / 199.0;
  if (v < 0) v = 0.0;
  if (v > 1) v = 1.0;
  setParameter(0, v);
  follow();
}
function mouseDown(x, y, b) { automateStart(0); dragging = true; setFrom(x); }
function mouseMove(x, y) { if (dragging) setFrom(x); }
function mouseUp(x, y, b) { if (dragging) automateEnd(0); dragging = false; }
function tick() { ticks++; follow(); }
function updateParams() { follow(); }
)";

// Appended to kSliderScript: the wheel turns the slider a hundredth a step (with no gesture of
// its own, as the panel's controls do).
inline constexpr const char* kSliderWheel = R"(
function mouseWheel(x, y, axis, d) {
  setParameter(0, getParameter(0) + 0.01 * d);
  follow();
  return true;
}
)";

// Records the calls that carry input, in the root array `calls` (modifier masks when they
// change); a 40 x 30 image.
inline constexpr const char* kRecordingScript = R"(
calls <- [];
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
autodelete(image, "cairo_surface_t");
function note(text) { calls.append(text); }
function paint() { return image; }
function mouseDown(x, y, b) { note("down " + x + " " + y + " " + b); }
function mouseUp(x, y, b) { note("up " + x + " " + y + " " + b); }
function mouseWheel(x, y, axis, delta) { note("wheel " + axis + " " + delta); return true; }
function keyDown(name) { note("key " + name); return true; }
function keyUp(name) { note("keyup " + name); return true; }
function textInput(text) { note("text " + text); return true; }
mods <- 0;
function setModifiers(mask) { if (mask != mods) note("mods " + mask); mods = mask; return true; }
)";

} // namespace tinelo::viewtest
