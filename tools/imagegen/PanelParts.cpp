// Shared drawn parts of the panel images.
#include "tools/imagegen/PanelParts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/imagegen/Palette.h"

namespace tinelo::imagegen {

namespace {

// A fixed pseudo-random sequence, so that every build draws the same grain.
class Grain {
public:
    // -0.5 .. 0.5
    double next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24) - 0.5;
    }

private:
    uint32_t state_ = 0x7113E10u;
};

// Scale marks: ten steps, with longer marks at both ends and in the middle.
bool isMajorMark(int step) {
    return step == 0 || step == 5 || step == 10;
}

} // namespace

void drawBrushedFace(Canvas& canvas, Box box, uint32_t top, uint32_t bottom) {
    cairo_t* cr = canvas.cr();
    canvas.setPattern(linearGradient(0, box.y, 0, box.bottom(), {{0.0, top}, {1.0, bottom}}));
    cairo_rectangle(cr, box.x, box.y, box.w, box.h);
    cairo_fill(cr);

    // Grain: each row gets its own shade and long streaks along it, plus a fine speckle.
    cairo_surface_t* surface = canvas.surface();
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    Grain grain;
    constexpr int kStreakLength = 23;
    for (int y = box.y; y < box.bottom(); ++y) {
        const double rowShade = grain.next() * 0.016;
        std::vector<double> knots(static_cast<std::size_t>(box.w / kStreakLength + 2));
        for (double& knot : knots)
            knot = grain.next() * 0.022;
        for (int x = box.x; x < box.right(); ++x) {
            const int along = x - box.x;
            const double t = static_cast<double>(along % kStreakLength) / kStreakLength;
            const std::size_t k = static_cast<std::size_t>(along / kStreakLength);
            const double streak = knots[k] * (1 - t) + knots[k + 1] * t;
            const double factor = 1.0 + rowShade + streak + grain.next() * 0.006;
            unsigned char* pixel = data + y * stride + x * 4;
            uint32_t word;
            std::memcpy(&word, pixel, 4);
            uint32_t out = word & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                const double c = ((word >> shift) & 0xFF) * factor;
                out |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
            }
            std::memcpy(pixel, &out, 4);
        }
    }
    cairo_surface_mark_dirty(surface);
}

void drawEngravedHLine(Canvas& canvas, int x0, int x1, int y) {
    canvas.hLine(x0, x1, y, kEngraveDark);
    canvas.hLine(x0, x1, y + 1, kEngraveLight, 0.9);
}

void drawEngravedVLine(Canvas& canvas, int x, int y0, int y1) {
    canvas.vLine(x, y0, y1, kEngraveDark);
    canvas.vLine(x + 1, y0, y1, kEngraveLight, 0.9);
}

namespace {

// A slot given by its inside's rectangle: a light lip below it, a rim, and a dark inside
// shaded across its width (left to right when it runs vertically, else top to bottom).
void drawSlot(Canvas& canvas, double x, double y, double w, double h, bool vertical) {
    cairo_t* cr = canvas.cr();
    const double r = std::min(w, h) / 2 + 1;
    // Lip, one pixel lower than the rim: the face catches light on the far side of the cut.
    canvas.roundRect(x - 1, y, w + 2, h + 2, r);
    canvas.setColor(kEngraveLight, 0.95);
    cairo_fill(cr);
    canvas.roundRect(x - 1, y - 1, w + 2, h + 2, r);
    canvas.setColor(kSlotRim);
    cairo_fill(cr);
    canvas.roundRect(x, y, w, h, r - 1);
    if (vertical)
        canvas.setPattern(linearGradient(x, 0, x + w, 0,
                                         {{0.0, kSlotDeep}, {0.6, kSlotShallow}, {1.0, 0x75818E}}));
    else
        canvas.setPattern(linearGradient(0, y, 0, y + h,
                                         {{0.0, kSlotDeep}, {0.6, kSlotShallow}, {1.0, 0x75818E}}));
    cairo_fill(cr);
}

} // namespace

void drawVerticalSlot(Canvas& canvas, const SliderPlace& slider) {
    const Box& b = slider.box;
    if (slider.trackDrawn) {
        // Exactly the track's columns; from above the highest track pixel to below the
        // lowest, so the script's square-ended track always lies inside.
        drawSlot(canvas, b.x + kVTrackLeft, b.y + 2, kVTrackWidth, kVTrackBottom + 3 - 2, true);
    } else {
        const double centre = b.x + kVTrackLeft + kVTrackWidth / 2.0;
        drawSlot(canvas, centre - 1.5, b.y + 4, 3, kVTrackBottom + 1 - 4, true);
    }
}

void drawHorizontalSlot(Canvas& canvas, const SliderPlace& slider) {
    const Box& b = slider.box;
    if (slider.trackDrawn) {
        drawSlot(canvas, b.x - 3, b.y + kHTrackTop, kHTravel + 3 + 10, kHTrackHeight, false);
    } else {
        const double middle = b.y + kHTrackTop + kHTrackHeight / 2.0;
        drawSlot(canvas, b.x - 1, middle - 1.5, kHTravel + 1 + 10, 3, false);
    }
}

void drawVerticalScale(Canvas& canvas, Box slider) {
    for (int step = 0; step <= 10; ++step) {
        const int travel = static_cast<int>(std::lround(kVTravel * step / 10.0));
        // The knob's top stands at h - 16 - travel; its mark row lies kVKnobMarkRow below.
        const int y = slider.y + slider.h - 16 - travel + kVKnobMarkRow;
        const int length = isMajorMark(step) ? 4 : 3;
        canvas.hLine(slider.x + 5 - length, slider.x + 5, y, kTick);
        canvas.hLine(slider.x + 16, slider.x + 16 + length, y, kTick);
    }
}

void drawHorizontalScale(Canvas& canvas, Box slider) {
    for (int step = 0; step <= 10; ++step) {
        const int travel = static_cast<int>(std::lround(kHTravel * step / 10.0));
        // The knob's left edge stands at travel - 3; its mark column kHKnobMarkColumn in.
        const int x = slider.x + travel - 3 + kHKnobMarkColumn;
        const int top = slider.y + kHKnobBodyTop + kHKnobBodyHeight + 2;
        canvas.vLine(x, top, top + (isMajorMark(step) ? 4 : 3), kTick);
    }
}

void drawCurveScreen(Canvas& canvas, Box box) {
    cairo_t* cr = canvas.cr();
    // Recessed bezel around the screen, with a lip one pixel lower.
    canvas.roundRect(box.x - 3, box.y - 2, box.w + 6, box.h + 6, 4.5);
    canvas.setColor(kEngraveLight, 0.95);
    cairo_fill(cr);
    canvas.roundRect(box.x - 3, box.y - 3, box.w + 6, box.h + 6, 4.5);
    canvas.setPattern(
        linearGradient(0, box.y - 3, 0, box.bottom() + 3, {{0.0, 0x97A5B4}, {1.0, 0xB2BECA}}));
    cairo_fill(cr);
    canvas.roundRect(box.x - 2, box.y - 2, box.w + 4, box.h + 4, 3.5);
    canvas.setPattern(
        linearGradient(0, box.y, 0, box.bottom(), {{0.0, kScreenTop}, {1.0, kScreenBottom}}));
    cairo_fill(cr);

    // Quarter grid.
    for (int i = 1; i < 4; ++i) {
        canvas.vLine(box.x + box.w * i / 4, box.y, box.bottom(), kScreenGrid, 0.9);
        canvas.hLine(box.x, box.right(), box.y + box.h * i / 4, kScreenGrid, 0.9);
    }
    // The linear response, where the script's curve lies for an exponent of 1.
    cairo_save(cr);
    cairo_rectangle(cr, box.x - 1, box.y - 1, box.w + 2, box.h + 2);
    cairo_clip(cr);
    const double dash[] = {1.5, 2.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, box.x - 2, box.y + box.h - 0.5);
    cairo_line_to(cr, box.x + box.w + 0.5, box.y + 0.5);
    canvas.setColor(0x9FB3C8, 0.9);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Shade under the bezel's top edge.
    cairo_rectangle(cr, box.x - 2, box.y - 2, box.w + 4, 5);
    canvas.setPattern(
        linearGradient(0, box.y - 2, 0, box.y + 3, {{0.0, 0x203040, 0.22}, {1.0, 0x203040, 0.0}}));
    cairo_fill(cr);
}

void drawLabel(Canvas& canvas, const char* text, double x, double baseline, Anchor anchor,
               uint32_t rgb) {
    canvas.setFont(kLabelFamily, kLabelSize);
    canvas.setColor(rgb ? rgb : kLabelInk);
    canvas.drawText(text, x, baseline, kLabelTracking, anchor);
}

double fieldTextLeft(const FieldPlace& field, double textWidth) {
    const double room = field.box.w - 2 * kFieldPadX - textWidth;
    return field.box.x + kFieldPadX + (room > 0 ? room * field.alignX : 0.0);
}

int fieldBaseline(Box field) {
    return field.bottom() - kFieldPadBottom;
}

void drawChevron(Canvas& canvas, double x, double y, bool up, uint32_t rgb, double alpha) {
    cairo_t* cr = canvas.cr();
    const double half = 2.5, rise = up ? -1.5 : 1.5;
    cairo_move_to(cr, x - half, y - rise);
    cairo_line_to(cr, x + half, y - rise);
    cairo_line_to(cr, x, y + rise);
    cairo_close_path(cr);
    canvas.setColor(rgb, alpha);
    cairo_fill(cr);
}

} // namespace tinelo::imagegen
