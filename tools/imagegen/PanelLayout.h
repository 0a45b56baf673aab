// Where the panel script puts its widgets, and how its sliders move their knobs: the
// images are drawn to sit exactly under them.
#pragma once

#include <array>

namespace tinelo::imagegen {

struct Box {
    int x, y, w, h;
    constexpr int right() const { return x + w; }
    constexpr int bottom() const { return y + h; }
};

inline constexpr int kPanelWidth = 478;
inline constexpr int kPanelHeight = 235;

// ---- sliders ------------------------------------------------------------------
// Vertical slider (21 x 118): for a travel v of 0..h-16 pixels the knob image (21 x 20)
// stands at y = h - 16 - v and the coloured track fills columns 7..13 over rows
// [h - 3 - v, h - 3).
inline constexpr int kVSliderWidth = 21;
inline constexpr int kVSliderHeight = 118;
inline constexpr int kVKnobWidth = 21;
inline constexpr int kVKnobHeight = 20;
inline constexpr int kVTravel = kVSliderHeight - 16;
inline constexpr int kVTrackLeft = 7;
inline constexpr int kVTrackWidth = 7;
inline constexpr int kVTrackBottom = kVSliderHeight - 3;

// Horizontal slider (152 x 33): the knob image (15 x 33) stands at x = v - 3 for a travel
// v of 0..w-12, and the track fills rows 6..12 over columns [0, v).
inline constexpr int kHSliderWidth = 152;
inline constexpr int kHSliderHeight = 33;
inline constexpr int kHKnobWidth = 15;
inline constexpr int kHKnobHeight = 33;
inline constexpr int kHTravel = kHSliderWidth - 12;
inline constexpr int kHTrackTop = 6;
inline constexpr int kHTrackHeight = 7;

// The knobs' own drawing: the body of each knob and the row (column) of its value mark.
// The vertical body stays within the slider at both ends of the travel.
inline constexpr int kVKnobBodyTop = 1;
inline constexpr int kVKnobBodyHeight = 15;
inline constexpr int kVKnobMarkRow = 8;
inline constexpr int kHKnobBodyLeft = 3;
inline constexpr int kHKnobBodyWidth = 11;
inline constexpr int kHKnobBodyTop = 2;
inline constexpr int kHKnobBodyHeight = 16;
inline constexpr int kHKnobMarkColumn = 8;

struct SliderPlace {
    Box box;
    bool trackDrawn; // the script paints the coloured track (else only the knob)
};

// A parameter's text field: its box and where a text that fits aligns (0 left .. 1 right).
// The field insets its text by kFieldPadX and puts the baseline kFieldPadBottom above its
// bottom edge.
struct FieldPlace {
    Box box;
    double alignX;
};
inline constexpr int kFieldPadX = 4;
inline constexpr int kFieldPadBottom = 3;

struct VerticalControl {
    const char* label;
    SliderPlace slider;
    FieldPlace field;
};

// Decay, Release, Cutoff, Q, Room, Room Size, Volume.
inline constexpr std::array<VerticalControl, 7> kVerticalControls = {{
    {"Decay", {{258, 85, 21, 118}, true}, {{253, 68, 31, 14}, 0.5}},
    {"Release", {{283, 85, 21, 118}, false}, {{282, 68, 33, 14}, 0.0}},
    {"Cutoff", {{318, 85, 21, 118}, true}, {{313, 68, 33, 14}, 0.4}},
    {"Q", {{343, 85, 21, 118}, false}, {{344, 68, 27, 14}, 0.1}},
    {"Room", {{379, 85, 21, 118}, true}, {{374, 68, 31, 14}, 0.5}},
    {"Size", {{404, 85, 21, 118}, false}, {{405, 68, 37, 14}, 0.05}},
    {"Volume", {{448, 85, 21, 118}, true}, {{443, 68, 31, 14}, 0.5}},
}};

// The groups of vertical sliders, by index into kVerticalControls.
struct SliderGroup {
    const char* title;
    int first, last;
};
inline constexpr std::array<SliderGroup, 4> kSliderGroups = {{
    {"ENVELOPE", 0, 1},
    {"FILTER", 2, 3},
    {"ROOM", 4, 5},
    {"OUT", 6, 6},
}};

// Velocity curve, drive curve, drive amount: the value fields are right-aligned.
struct HorizontalControl {
    const char* label;
    SliderPlace slider;
    FieldPlace field;
};
inline constexpr std::array<HorizontalControl, 3> kHorizontalControls = {{
    {"Velocity Curve", {{84, 91, 152, 33}, true}, {{172, 76, 64, 14}, 1.0}},
    {"Drive Curve", {{84, 160, 152, 33}, true}, {{172, 146, 64, 14}, 1.0}},
    {"Drive", {{84, 182, 152, 33}, false}, {{172, 204, 64, 14}, 1.0}},
}};

// Curve displays (velocity, drive): the script draws its curve over this rectangle.
inline constexpr Box kVelocityCurve = {13, 75, 55, 53};
inline constexpr Box kDriveCurve = {13, 145, 55, 53};

// Menu buttons: the script draws only a hover outline, so the titles are ours.
struct MenuButtonPlace {
    const char* title;
    Box box;
    bool opensList;
};
inline constexpr std::array<MenuButtonPlace, 4> kPresetButtons = {{
    {"Factory", {256, 34, 59, 18}, true},
    {"User", {318, 34, 48, 18}, true},
    {"Save", {366, 34, 48, 18}, false},
    {"Delete", {414, 34, 57, 18}, true},
}};
inline constexpr Box kReverbButton = {106, 217, 70, 18};

// ---- reverb pop-up --------------------------------------------------------------
// Opened, the pop-up stands at (100, 102) and shows the image from its top; a cover
// over the button's row, at (100, 217), shows the image's rows from 115 on: the button
// in its open state.
inline constexpr int kReverbWidth = 185;
inline constexpr int kReverbHeight = 132;
inline constexpr int kReverbX = 100;
inline constexpr int kReverbY = 102;
inline constexpr int kReverbButtonRow = 115;

struct ReverbControl {
    const char* label;
    Box slider;
    Box field; // value right-aligned
};
inline constexpr std::array<ReverbControl, 3> kReverbControls = {{
    {"Length", {18, 31, 152, 33}, {106, 19, 64, 14}},
    {"Damping", {18, 63, 152, 33}, {106, 51, 64, 14}},
    {"Amount", {18, 95, 152, 33}, {106, 83, 64, 14}},
}};

} // namespace tinelo::imagegen
