// The drawn parts that the panel and the reverb pop-up share: slider slots and scales,
// curve screens, engraved rules, lettering and the brushed face.
#pragma once

#include "tools/imagegen/Canvas.h"
#include "tools/imagegen/PanelLayout.h"

namespace tinelo::imagegen {

// The brushed-metal face: a vertical gradient over the box with fine horizontal grain.
void drawBrushedFace(Canvas& canvas, Box box, uint32_t top, uint32_t bottom);

// A line cut into the face: a dark pixel line with a light one below (right of) it.
void drawEngravedHLine(Canvas& canvas, int x0, int x1, int y);
void drawEngravedVLine(Canvas& canvas, int x, int y0, int y1);

// The slot a slider's knob runs in. A slider whose track the script paints gets a wide
// slot under exactly the track's pixels; the others a narrow one on the knob's centre.
void drawVerticalSlot(Canvas& canvas, const SliderPlace& slider);
void drawHorizontalSlot(Canvas& canvas, const SliderPlace& slider);

// Scale marks at tenths of the travel, level with the knob's value mark.
void drawVerticalScale(Canvas& canvas, Box slider);
void drawHorizontalScale(Canvas& canvas, Box slider);

// The screen a curve display draws on: its box exactly, under a recessed bezel, with a
// quarter grid and the straight (linear) curve as a faint reference.
void drawCurveScreen(Canvas& canvas, Box box);

// A label in the panel's small capitals.
void drawLabel(Canvas& canvas, const char* text, double x, double baseline,
               Anchor anchor = Anchor::Left, uint32_t rgb = 0);

// Where a text of the given width would start in a field, as the field aligns its text.
double fieldTextLeft(const FieldPlace& field, double textWidth);
// The baseline of a field's text.
int fieldBaseline(Box field);

// A small filled triangle pointing up or down, centred on (x, y).
void drawChevron(Canvas& canvas, double x, double y, bool up, uint32_t rgb, double alpha = 1.0);

} // namespace tinelo::imagegen
