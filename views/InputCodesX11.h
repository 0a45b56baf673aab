// Input codes from X: the modifier mask, the key that turns a primary click into a secondary
// one, virtual keys from key symbols for both views, and the X cursor each view shows for the
// script's cursor codes (beside the Mac cursor table).
//
// Roles, not key names, carry over from the Mac: the platform's shortcut key (Control here,
// Command there) is the script's MODIFIER_CONTROL, and the Super key takes the Mac Control
// key's part (MODIFIER_COMMAND, and a primary click with it held counts as secondary).
#pragma once

#include <array>
#include <cstdint>

namespace tinelo {

// The editor's modifier mask from an X modifier state.
std::int32_t modifierMaskFromX(unsigned int state);
// Whether a primary press with this state reports as the secondary button.
bool secondaryClickHeld(unsigned int state);

// Toolkit view: the virtual key of a key, from its first-level symbol and, for the keypad, its
// second-level symbol (the digits, whatever Num Lock says); 0 when no key matches. Character
// keys go through the toolkit character table of editor/KeyCodes.h.
std::int32_t toolkitVirtualKeyFromX(unsigned long keySymbol, unsigned long shiftedKeySymbol);
// Audio Unit view: the virtual key of the fifteen keys it sends as keys, 0 for keys it sends
// as text.
std::int32_t auViewVirtualKeyFromX(unsigned long keySymbol);
// The keys whose typed character the toolkit view does not send as text (the two deletes).
bool isDeleteKeyFromX(unsigned long keySymbol);

// The X cursor for a cursor code: a core font shape and, where the core font has nothing like
// it, a cursor theme name tried first.
struct X11CursorRow {
    bool change;           // false: the current cursor stays
    unsigned int shape;    // X11/cursorfont.h
    const char* themeName; // or null
};
extern const std::array<X11CursorRow, 22> auViewCursorTable;
extern const std::array<X11CursorRow, 22> toolkitViewCursorTable;
// The row for a code, or null for codes outside 0..21.
const X11CursorRow* cursorRowFor(const std::array<X11CursorRow, 22>& table, std::int32_t code);

} // namespace tinelo
