// The reverb pop-up: a card that grows out of the reverb button's tab. Its three rows
// hold the labels and slots under the pop-up's sliders and value fields; its lowest rows
// are the tab itself, opened (the arrow now points down, to close it).
#include <cmath>

#include "tools/imagegen/PanelImages.h"
#include "tools/imagegen/PanelLayout.h"
#include "tools/imagegen/PanelParts.h"
#include "tools/imagegen/Palette.h"

namespace tinelo::imagegen {

namespace {

// The card and the tab in the image's coordinates. The tab's sides are the closed tab's
// on the panel, so that opening changes only what lies above it.
constexpr double kTabLeft = kReverbButton.x - kReverbX + 1.5;
constexpr double kTabRight = kReverbButton.right() - kReverbX - 1.5;
constexpr double kCardRight = 177.5;
constexpr double kCardTop = 3.5;
constexpr double kCardBottom = 121.5;
constexpr double kCorner = 6.0;
constexpr double kFillet = 4.0;

// Card and tab as one outline, its left side running straight down into the tab.
void outline(cairo_t* cr) {
    const double below = kReverbHeight + 2.0;
    cairo_new_path(cr);
    cairo_move_to(cr, kTabLeft, below);
    cairo_arc(cr, kTabLeft + kCorner, kCardTop + kCorner, kCorner, M_PI, 1.5 * M_PI);
    cairo_arc(cr, kCardRight - kCorner, kCardTop + kCorner, kCorner, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, kCardRight - kCorner, kCardBottom - kCorner, kCorner, 0, 0.5 * M_PI);
    cairo_arc_negative(cr, kTabRight + kFillet, kCardBottom + kFillet, kFillet, 1.5 * M_PI, M_PI);
    cairo_line_to(cr, kTabRight, below);
    cairo_close_path(cr);
}

void drawTabTitle(Canvas& canvas) {
    // Same place as on the closed tab, moved into the image's coordinates.
    const double dx = -kReverbX, dy = -kReverbY;
    const Box& b = kReverbButton;
    canvas.setFont(kLabelFamily, 9.0);
    const double textWidth = canvas.textWidth("REVERB", 1.4);
    const double textLeft = b.x + (b.w - textWidth - 10) / 2 + dx;
    canvas.setColor(kAccentDeep);
    canvas.drawText("REVERB", textLeft, b.y + 13 + dy, 1.4);
    drawChevron(canvas, textLeft + textWidth + 7, b.y + 9.5 + dy, false, kAccentDeep, 0.85);
}

} // namespace

std::unique_ptr<Canvas> drawReverbPopup() {
    auto canvas = std::make_unique<Canvas>(kReverbWidth, kReverbHeight);
    cairo_t* cr = canvas->cr();

    outline(cr);
    canvas->shadowPath(4, 0, 1.5, 0x1C2F45, 0.4);
    canvas->setPattern(linearGradient(0, kCardTop, 0, kReverbHeight,
                                      {{0.0, 0xFFFFFF}, {0.7, 0xF2F6FA}, {1.0, 0xE9EFF5}}));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    canvas->setColor(0x8197B0);
    cairo_stroke(cr);

    // No scales: the rows stand closer than on the panel, and the values are shown.
    for (const ReverbControl& control : kReverbControls) {
        drawHorizontalSlot(*canvas, {control.slider, true});
        drawLabel(*canvas, control.label, control.slider.x, fieldBaseline(control.field));
    }
    drawTabTitle(*canvas);
    return canvas;
}

} // namespace tinelo::imagegen
