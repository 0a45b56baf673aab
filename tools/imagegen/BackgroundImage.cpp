// The panel face: brand, preset bar, the velocity and drive sections on the left, the
// faders on the right, and the reverb button's tab at the bottom edge.
#include <cmath>

#include "tools/imagegen/PanelImages.h"
#include "tools/imagegen/PanelParts.h"
#include "tools/imagegen/Palette.h"

namespace tinelo::imagegen {

namespace {

// The engraved vertical rule at this column runs from 12 px below the top edge to 12 px above the
// bottom.
constexpr int kHalvesDivider = 245; // between the left sections and the faders
constexpr int kNameBaseline = 64;   // fader names, just above their value fields
constexpr int kGroupRuleRow = 210;  // brackets under the fader groups
constexpr int kGroupTitleBaseline = 223;

// A bevel: lighter lines one pixel in along the top and left, a darker grey along the bottom and
// right, then the dark one-pixel border on the outermost pixels, drawn last so it covers the inner
// lines' ends.
void drawFrame(Canvas& canvas) {
    const int w = canvas.width(), h = canvas.height();
    canvas.hLine(1, w - 1, 1, kEngraveLight, 0.9);
    canvas.vLine(1, 1, h - 1, kEngraveLight, 0.7);
    canvas.hLine(1, w - 1, h - 2, 0xA9B5C2, 0.6);
    canvas.vLine(w - 2, 1, h - 1, 0xA9B5C2, 0.5);
    canvas.hLine(0, w, 0, kFrameDark);
    canvas.hLine(0, w, h - 1, kFrameDark);
    canvas.vLine(0, 0, h, kFrameDark);
    canvas.vLine(w - 1, 0, h, kFrameDark);
}

void drawBrand(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    canvas.setFont(kLabelFamily, 8.5);
    canvas.setColor(kLabelInk);
    canvas.drawText("QUARVE", 15, 19, 2.6);

    // The name in deep blue, lighter towards the top like the value tracks.
    canvas.setFont(kTitleFamily, 30);
    // The light copy is filled 1 px lower first and the gradient copy on top of it, so only a
    // one-pixel light edge shows under each letter.
    const char* name = "Tinelo";
    // Printed into the face: a light edge under the letters.
    cairo_move_to(cr, 12, 49);
    cairo_text_path(cr, name);
    canvas.setColor(kEngraveLight, 0.85);
    cairo_fill(cr);
    cairo_move_to(cr, 12, 48);
    cairo_text_path(cr, name);
    canvas.setPattern(
        linearGradient(0, 26, 0, 48, {{0.0, 0x5C95E0}, {0.55, kAccent}, {1.0, kAccentDeep}}));
    cairo_fill(cr);
    // Measured while the title font is still set and without tracking, so the subtitle starts 9 px
    // after the name's last advance.
    const double nameEnd = 12 + canvas.textWidth(name);

    canvas.setFont(kLabelFamily, 9);
    canvas.setColor(kLabelInk);
    canvas.drawText("ELECTRIC PIANO", nameEnd + 9, 47, 1.7);
}

void drawPresetBar(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const Box first = kPresetButtons.front().box, last = kPresetButtons.back().box;
    // The well reaches 2.5 px beyond the outer buttons on each side and 1.5 px above and below
    // them.
    const double left = first.x - 2.5, right = last.right() + 2.5;
    const double top = first.y - 1.5, height = first.h + 3;

    drawLabel(canvas, "PRESETS", first.x + 2, 27, Anchor::Left, kQuietInk);
    drawEngravedHLine(canvas, first.x + 42, last.right(), 23);

    // A shallow well holding the four titles.
    canvas.roundRect(left, top + 1, right - left, height, 5);
    canvas.setColor(kEngraveLight, 0.9);
    cairo_fill(cr);
    canvas.roundRect(left, top, right - left, height, 5);
    canvas.setPattern(linearGradient(0, top, 0, top + height,
                                     {{0.0, 0xE3E9EF}, {0.35, 0xF3F6F9}, {1.0, 0xFBFCFD}}));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    canvas.setColor(0xA4B2C0);
    cairo_stroke(cr);

    canvas.setFont(kTitleFamily, 11);
    for (std::size_t i = 0; i < kPresetButtons.size(); ++i) {
        const MenuButtonPlace& button = kPresetButtons[i];
        const Box& b = button.box;
        if (i > 0) {
            // The divider stands at the middle of the gap to the previous button, less one; e.g. a
            // previous right edge at 100 and this x at 110 give x = 110 - 5 - 1 = 104, with its
            // light partner at 105.
            const int x = b.x - (b.x - kPresetButtons[i - 1].box.right()) / 2 - 1;
            canvas.vLine(x, b.y + 4, b.bottom() - 4, 0xB9C5D1);
            canvas.vLine(x + 1, b.y + 4, b.bottom() - 4, kEngraveLight, 0.9);
        }
        canvas.setFont(kTitleFamily, 11);
        const double textWidth = canvas.textWidth(button.title);
        const double chevronRoom = button.opensList ? 9 : 0;
        // Title and chevron are centred as one group; e.g. a box 80 wide, a title 40 wide and 9 px
        // of chevron room give textLeft = x + 15.5, and the chevron sits at textLeft + 46.
        const double textLeft = b.x + (b.w - textWidth - chevronRoom) / 2;
        canvas.setColor(kMenuInk);
        canvas.drawText(button.title, textLeft, b.y + 13);
        if (button.opensList)
            drawChevron(canvas, textLeft + textWidth + 6, b.y + 9.5, false, kMenuInk, 0.75);
    }
}

void drawLeftSections(Canvas& canvas) {
    // Rules under the brand and between the two sections.
    const int right = kHorizontalControls[0].slider.box.right();
    drawEngravedHLine(canvas, kVelocityCurve.x - 3, right, 61);
    drawEngravedHLine(canvas, kVelocityCurve.x - 3, right, 136);
    drawCurveScreen(canvas, kVelocityCurve);
    drawCurveScreen(canvas, kDriveCurve);
    for (const HorizontalControl& control : kHorizontalControls) {
        drawHorizontalSlot(canvas, control.slider);
        drawHorizontalScale(canvas, control.slider.box);
        // The label starts at the slider's left edge on the same baseline as its field's text.
        drawLabel(canvas, control.label, control.slider.box.x, fieldBaseline(control.field.box));
    }
}

void drawFaders(Canvas& canvas) {
    for (const VerticalControl& control : kVerticalControls) {
        drawVerticalScale(canvas, control.slider.box);
        drawVerticalSlot(canvas, control.slider);
        // The name stands where the field below it puts its value.
        canvas.setFont(kLabelFamily, kLabelSize);
        const double width = canvas.textWidth(control.label, kLabelTracking);
        drawLabel(canvas, control.label, fieldTextLeft(control.field, width), kNameBaseline);
    }
    for (const SliderGroup& group : kSliderGroups) {
        const Box first = kVerticalControls[group.first].slider.box;
        const Box last = kVerticalControls[group.last].slider.box;
        // Each bracket runs from 2 px inside its first fader to 2 px inside its last, with ticks
        // rising 3 px at both ends; the title is centred between the faders' outer edges, 13 rows
        // below the rule.
        const int left = first.x + 2, right = last.right() - 2;
        canvas.hLine(left, right, kGroupRuleRow, kEngraveDark);
        canvas.hLine(left, right, kGroupRuleRow + 1, kEngraveLight, 0.9);
        canvas.vLine(left, kGroupRuleRow - 3, kGroupRuleRow, kEngraveDark);
        canvas.vLine(right - 1, kGroupRuleRow - 3, kGroupRuleRow, kEngraveDark);
        canvas.setFont(kLabelFamily, 9.0);
        canvas.setColor(kAccent);
        canvas.drawText(group.title, (first.x + last.right()) / 2.0, kGroupTitleBaseline, 1.4,
                        Anchor::Centre);
    }
}

// The reverb button: a tab rising from the bottom edge, with an arrow to say it opens
// upwards. The pop-up's image shows the same tab opened.
void drawReverbTab(Canvas& canvas) {
    cairo_t* cr = canvas.cr();
    const Box& b = kReverbButton;
    const double left = b.x + 1.5, right = b.right() - 1.5, top = b.y + 2.5;
    // bottom lies 2 px below the panel, so the path's closing segment and the stroke along it fall
    // outside the canvas and the tab seems to rise out of the edge.
    const double bottom = kPanelHeight + 2.0, r = 5;
    // The path runs up the left side, round two corners of radius r, down the right side and
    // closes along the off-canvas bottom.
    auto tab = [&](double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, left, bottom);
        cairo_arc(cr, left + r, top + dy + r, r, M_PI, 1.5 * M_PI);
        cairo_arc(cr, right - r, top + dy + r, r, 1.5 * M_PI, 2 * M_PI);
        cairo_line_to(cr, right, bottom);
        cairo_close_path(cr);
    };
    tab(0);
    // shadowPath keeps the path, so the gradient fill and the stroke below use the same tab
    // outline.
    canvas.shadowPath(3, 0, 0, 0x30455A, 0.35);
    canvas.setPattern(
        linearGradient(0, top, 0, b.bottom(), {{0.0, 0xFFFFFF}, {0.5, 0xF1F5F9}, {1.0, 0xE2E9F0}}));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    canvas.setColor(0x93A4B6);
    cairo_stroke(cr);

    canvas.setFont(kLabelFamily, 9.0);
    const double textWidth = canvas.textWidth("REVERB", 1.4);
    // Ten pixels are reserved for the upward chevron, which sits 7 px after the text, and text and
    // chevron are centred together.
    const double textLeft = b.x + (b.w - textWidth - 10) / 2;
    canvas.setColor(kAccent);
    canvas.drawText("REVERB", textLeft, b.y + 13, 1.4);
    drawChevron(canvas, textLeft + textWidth + 7, b.y + 9.5, true, kAccent, 0.85);
}

} // namespace

// Each step paints over the ones before it; the reverb tab comes last so its shadow falls on the
// finished face.
std::unique_ptr<Canvas> drawBackground() {
    auto canvas = std::make_unique<Canvas>(kPanelWidth, kPanelHeight);
    drawBrushedFace(*canvas, {0, 0, kPanelWidth, kPanelHeight}, kFaceTop, kFaceBottom);
    drawFrame(*canvas);
    drawBrand(*canvas);
    drawPresetBar(*canvas);
    drawEngravedVLine(*canvas, kHalvesDivider, 12, kPanelHeight - 12);
    drawLeftSections(*canvas);
    drawFaders(*canvas);
    drawReverbTab(*canvas);
    return canvas;
}

} // namespace tinelo::imagegen
