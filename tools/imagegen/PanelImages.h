// The four images of the GUI script, each drawn into a new canvas of its exact size.
// The lettering needs the generated fonts registered under their family names first.
#pragma once

#include <memory>

#include "tools/imagegen/Canvas.h"

namespace tinelo::imagegen {

// The panel face, 478 x 235, opaque.
std::unique_ptr<Canvas> drawBackground();
// The vertical sliders' knob, 21 x 20, and the horizontal sliders' knob, 15 x 33.
std::unique_ptr<Canvas> drawVerticalKnob();
std::unique_ptr<Canvas> drawHorizontalKnob();
// The reverb pop-up, 185 x 132: the card with its three slider rows and, in its lowest
// rows, the reverb button in its open state.
std::unique_ptr<Canvas> drawReverbPopup();

} // namespace tinelo::imagegen
