// Event: one input event as the window layer hands it to a view, in the view's own coordinates
// (origin top left, y downwards). The X specifics a view needs to translate it stay raw: the
// modifier state bits and the key symbols.
#pragma once

#include <cstdint>
#include <string>

namespace tinelo::x11 {

enum class EventType {
    MouseDown,
    MouseUp,
    RightMouseDown,
    RightMouseUp,
    OtherMouseDown,
    OtherMouseUp,
    MouseMoved,
    MouseDragged,
    RightMouseDragged,
    OtherMouseDragged,
    ScrollWheel,
    KeyDown,
    KeyUp,
    FlagsChanged,
    MouseEntered,
    MouseExited,
};

struct Event {
    EventType type = EventType::MouseMoved;
    double x = 0.0;
    double y = 0.0;
    // X modifier state (ShiftMask, ControlMask, Mod1Mask...) as it is after the event: a
    // modifier key's own press is already in it.
    unsigned int state = 0;
    // The key's symbol on its first level (what it gives without modifiers) and its second
    // level (the keypad's digits).
    unsigned long keySymbol = 0;
    unsigned long shiftedKeySymbol = 0;
    // What the key types with the modifiers held, as UTF-8 (empty for keys that type nothing).
    std::string characters;
    // Wheel steps: positive up and left.
    float deltaX = 0.0f;
    float deltaY = 0.0f;
};

} // namespace tinelo::x11
