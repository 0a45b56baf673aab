// The instrument's panel (the stored GUI script) open in a headless editor, for the fuzz
// targets that drive the GUI: a script error counts as a finding, as a crash does, and so does
// a painter that cairo has put in an error state (the panel would draw nothing more).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/panel/PanelEditor.h"

namespace tinelo::fuzz {

class FuzzPanel {
public:
    // A new editor on a new instrument, its script errors counted from here on.
    FuzzPanel();

    // One panel for many inputs, since opening one costs far more than most inputs do: opened
    // anew for every 64th input, so that what inputs leave behind cannot build up, and settled
    // between inputs (the keyboard given up, pop-ups closed).
    static FuzzPanel& forNextInput();

    test::PanelEditor& panel() { return *editor; }

    // Gives the keyboard to the value field of the slider `slider` (a global of the panel, such
    // as "slCutoff") with a click on it, as a user does.
    void focusField(const std::string& slider);
    // Aborts with what the script raised when a script error happened since the panel opened,
    // or when the panel's painter is in error.
    void requireClean(const char* what);

private:
    void settle();

    std::unique_ptr<test::PanelEditor> editor;
};

// The value fields of the panel, by their sliders' globals.
extern const char* const kFieldSliders[10];

} // namespace tinelo::fuzz
