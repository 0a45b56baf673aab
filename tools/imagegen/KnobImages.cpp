// The two slider knobs: satin caps with a blue value mark, a hairline rim and a soft
// shadow, transparent around them. The script adds its hover glow on top.
#include "tools/imagegen/PanelImages.h"
#include "tools/imagegen/PanelLayout.h"
#include "tools/imagegen/Palette.h"

namespace tinelo::imagegen {

namespace {

constexpr uint32_t kCapRim = 0x6C7B8B;

// The cap's face: bright above, deeper below, like a rounded top catching light.
PatternPtr capShading(double top, double bottom) {
    return linearGradient(0, top, 0, bottom,
                          {{0.0, 0xFFFFFF}, {0.45, 0xF0F3F7}, {0.55, 0xE0E6EC}, {1.0, 0xC4CED8}});
}

void drawCap(Canvas& canvas, double x, double y, double w, double h) {
    cairo_t* cr = canvas.cr();
    canvas.roundRect(x + 0.5, y + 0.5, w - 1, h - 1, 3);
    canvas.shadowPath(2, 0.6, 1.4, 0x1C2B3A, 0.45);
    canvas.setPattern(capShading(y, y + h));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    canvas.setColor(kCapRim);
    cairo_stroke(cr);
    // A bright line just inside the top edge.
    canvas.hLine(static_cast<int>(x) + 2, static_cast<int>(x + w) - 2, static_cast<int>(y) + 1,
                 0xFFFFFF, 0.9);
}

} // namespace

std::unique_ptr<Canvas> drawVerticalKnob() {
    auto canvas = std::make_unique<Canvas>(kVKnobWidth, kVKnobHeight);
    drawCap(*canvas, 0, kVKnobBodyTop, kVKnobWidth, kVKnobBodyHeight);
    // Grip ridges either side of the value mark, then the mark itself.
    for (int row : {kVKnobMarkRow - 4, kVKnobMarkRow + 4}) {
        canvas->hLine(4, kVKnobWidth - 4, row, 0xAEB9C5);
        canvas->hLine(4, kVKnobWidth - 4, row + 1, 0xFFFFFF, 0.7);
    }
    canvas->hLine(2, kVKnobWidth - 2, kVKnobMarkRow, kAccent);
    canvas->hLine(2, kVKnobWidth - 2, kVKnobMarkRow + 1, 0xFFFFFF, 0.6);
    return canvas;
}

std::unique_ptr<Canvas> drawHorizontalKnob() {
    auto canvas = std::make_unique<Canvas>(kHKnobWidth, kHKnobHeight);
    drawCap(*canvas, kHKnobBodyLeft, kHKnobBodyTop, kHKnobBodyWidth, kHKnobBodyHeight);
    const int top = kHKnobBodyTop + 2, bottom = kHKnobBodyTop + kHKnobBodyHeight - 2;
    for (int column : {kHKnobMarkColumn - 3, kHKnobMarkColumn + 3}) {
        canvas->vLine(column, top + 2, bottom - 2, 0xAEB9C5);
        canvas->vLine(column + 1, top + 2, bottom - 2, 0xFFFFFF, 0.7);
    }
    canvas->vLine(kHKnobMarkColumn, top, bottom, kAccent);
    return canvas;
}

} // namespace tinelo::imagegen
