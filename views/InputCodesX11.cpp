#include "views/InputCodesX11.h"

#include <X11/X.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <string>

#include "editor/KeyCodes.h"
#include "editor/OSInterface.h"

namespace tinelo {

std::int32_t modifierMaskFromX(unsigned int state) {
    std::int32_t mask = 0;
    if (state & ShiftMask)
        mask |= MODIFIER_SHIFT;
    if (state & Mod1Mask)
        mask |= MODIFIER_ALT;
    if (state & Mod4Mask)
        mask |= MODIFIER_COMMAND;
    if (state & ControlMask)
        mask |= MODIFIER_CONTROL;
    return mask;
}

bool secondaryClickHeld(unsigned int state) {
    return (state & Mod4Mask) != 0;
}

namespace {

struct KeySymbolRow {
    unsigned long first;
    unsigned long last;
    std::int32_t firstVirtualKey;
};

// Keys that type no character, by symbol; a row covers first..last, the symbol first + k
// giving firstVirtualKey + k. Keypad digits and the
// decimal point are matched on their second level before this table is searched.
constexpr std::array<KeySymbolRow, 45> toolkitKeySymbolTable{{
    {XK_BackSpace, XK_BackSpace, 8},
    {XK_Tab, XK_Tab, 9},
    {XK_ISO_Left_Tab, XK_ISO_Left_Tab, 9},
    {XK_Clear, XK_Clear, 12},
    {XK_Return, XK_Return, 13},
    {XK_KP_Enter, XK_KP_Enter, 13},
    {XK_Shift_L, XK_Shift_L, 16},
    {XK_Shift_R, XK_Shift_R, 16},
    {XK_Control_L, XK_Control_L, 17},
    {XK_Control_R, XK_Control_R, 17},
    {XK_Alt_L, XK_Alt_L, 18},
    {XK_Alt_R, XK_Alt_R, 18},
    {XK_Meta_L, XK_Meta_L, 18},
    {XK_Meta_R, XK_Meta_R, 18},
    {XK_Pause, XK_Pause, 19},
    {XK_Caps_Lock, XK_Caps_Lock, 20},
    {XK_Escape, XK_Escape, 27},
    {XK_Prior, XK_Prior, 33},
    {XK_Next, XK_Next, 34},
    {XK_End, XK_End, 35},
    {XK_Home, XK_Home, 36},
    {XK_Left, XK_Left, 37},
    {XK_Up, XK_Up, 38},
    {XK_Right, XK_Right, 39},
    {XK_Down, XK_Down, 40},
    {XK_Select, XK_Select, 41},
    {XK_Execute, XK_Execute, 43},
    {XK_Print, XK_Print, 44},
    {XK_Insert, XK_Insert, 45},
    {XK_Help, XK_Help, 45},
    {XK_Delete, XK_Delete, 46},
    {XK_Super_L, XK_Super_L, 91},
    {XK_Super_R, XK_Super_R, 91},
    {XK_KP_0, XK_KP_9, 96},
    {XK_KP_Multiply, XK_KP_Multiply, 106},
    {XK_KP_Add, XK_KP_Add, 107},
    {XK_KP_Subtract, XK_KP_Subtract, 109},
    {XK_KP_Decimal, XK_KP_Decimal, 110},
    {XK_KP_Divide, XK_KP_Divide, 111},
    {XK_F1, XK_F24, 112},
    {XK_Num_Lock, XK_Num_Lock, 144},
    {XK_Scroll_Lock, XK_Scroll_Lock, 145},
    {XK_KP_Equal, XK_KP_Equal, 187},
    {XK_KP_Separator, XK_KP_Separator, 188},
    {XK_KP_Space, XK_KP_Space, 32},
}};

// The Audio Unit view's fifteen keys.
constexpr std::array<KeySymbolRow, 15> auViewKeySymbolTable{{
    {XK_Return, XK_Return, 13},
    {XK_KP_Enter, XK_KP_Enter, 13},
    {XK_Tab, XK_Tab, 9},
    {XK_BackSpace, XK_BackSpace, 8},
    {XK_Escape, XK_Escape, 27},
    {XK_Help, XK_Help, 47},
    {XK_Home, XK_Home, 36},
    {XK_Prior, XK_Prior, 33},
    {XK_Delete, XK_Delete, 46},
    {XK_End, XK_End, 35},
    {XK_Next, XK_Next, 34},
    {XK_Left, XK_Left, 37},
    {XK_Right, XK_Right, 39},
    {XK_Down, XK_Down, 40},
    {XK_Up, XK_Up, 38},
}};

template <std::size_t N>
std::int32_t lookUp(const std::array<KeySymbolRow, N>& table, unsigned long symbol) {
    for (const KeySymbolRow& row : table) {
        if (symbol >= row.first && symbol <= row.last)
            return row.firstVirtualKey + static_cast<std::int32_t>(symbol - row.first);
    }
    return 0;
}

bool isKeypadDigitOrPoint(unsigned long symbol) {
    return (symbol >= XK_KP_0 && symbol <= XK_KP_9) || symbol == XK_KP_Decimal;
}

} // namespace

std::int32_t toolkitVirtualKeyFromX(unsigned long keySymbol, unsigned long shiftedKeySymbol) {
    // The keypad's keys are known by place, as the Mac's are: its digit level decides.
    if (isKeypadDigitOrPoint(shiftedKeySymbol))
        return lookUp(toolkitKeySymbolTable, shiftedKeySymbol);
    if (keySymbol >= 0x20 && keySymbol <= 0x7E) {
        const std::u16string character(1, static_cast<char16_t>(keySymbol));
        // No Mac key code: the character decides.
        return toolkitVirtualKey(-1, character);
    }
    return lookUp(toolkitKeySymbolTable, keySymbol);
}

std::int32_t auViewVirtualKeyFromX(unsigned long keySymbol) {
    return lookUp(auViewKeySymbolTable, keySymbol);
}

bool isDeleteKeyFromX(unsigned long keySymbol) {
    return keySymbol == XK_BackSpace || keySymbol == XK_Delete;
}

// Beside the Mac table: arrowCursor left_ptr, resizeUpCursor sb_up_arrow, crosshairCursor
// crosshair, IBeamCursor xterm, resizeUpDownCursor sb_v_double_arrow, resizeLeftRightCursor
// sb_h_double_arrow, pointingHandCursor hand2, operationNotAllowedCursor "not-allowed",
// openHandCursor "openhand", closedHandCursor "closedhand", dragCopyCursor "dnd-copy",
// dragLinkCursor "dnd-link".
namespace {
constexpr X11CursorRow arrow{true, XC_left_ptr, nullptr};
constexpr X11CursorRow upArrow{true, XC_sb_up_arrow, nullptr};
constexpr X11CursorRow crosshair{true, XC_crosshair, nullptr};
constexpr X11CursorRow iBeam{true, XC_xterm, nullptr};
constexpr X11CursorRow upDown{true, XC_sb_v_double_arrow, nullptr};
constexpr X11CursorRow leftRight{true, XC_sb_h_double_arrow, nullptr};
constexpr X11CursorRow pointingHand{true, XC_hand2, nullptr};
constexpr X11CursorRow notAllowed{true, XC_X_cursor, "not-allowed"};
constexpr X11CursorRow openHand{true, XC_hand1, "openhand"};
constexpr X11CursorRow closedHand{true, XC_fleur, "closedhand"};
constexpr X11CursorRow dragCopy{true, XC_plus, "dnd-copy"};
constexpr X11CursorRow dragLink{true, XC_left_ptr, "dnd-link"};
constexpr X11CursorRow noChange{false, 0, nullptr};
} // namespace

const std::array<X11CursorRow, 22> auViewCursorTable{{
    arrow,        // 0 ARROW
    upArrow,      // 1 UPARROW
    crosshair,    // 2 CROSS
    arrow,        // 3 WAIT
    iBeam,        // 4 IBEAM
    upDown,       // 5 SIZEVER
    leftRight,    // 6 SIZEHOR
    crosshair,    // 7 SIZEBDIAG
    crosshair,    // 8 SIZEFDIAG
    crosshair,    // 9 SIZEALL
    arrow,        // 10 BLANK
    upDown,       // 11 SPLITV
    leftRight,    // 12 SPLITH
    pointingHand, // 13 POINTINGHAND
    notAllowed,   // 14 FORBIDDEN
    pointingHand, // 15 WHATSTHIS
    arrow,        // 16 BUSY
    openHand,     // 17 OPENHAND
    closedHand,   // 18 CLOSEDHAND
    dragCopy,     // 19 DRAGCOPY
    arrow,        // 20 DRAGMOVE
    dragLink,     // 21 DRAGLINK
}};

const std::array<X11CursorRow, 22> toolkitViewCursorTable{{
    arrow,        // 0 ARROW
    upArrow,      // 1 UPARROW
    crosshair,    // 2 CROSS
    arrow,        // 3 WAIT
    iBeam,        // 4 IBEAM
    upDown,       // 5 SIZEVER
    leftRight,    // 6 SIZEHOR
    crosshair,    // 7 SIZEBDIAG
    crosshair,    // 8 SIZEFDIAG
    crosshair,    // 9 SIZEALL
    arrow,        // 10 BLANK
    upDown,       // 11 SPLITV
    leftRight,    // 12 SPLITH
    pointingHand, // 13 POINTINGHAND
    noChange,     // 14 FORBIDDEN
    pointingHand, // 15 WHATSTHIS
    arrow,        // 16 BUSY
    openHand,     // 17 OPENHAND
    closedHand,   // 18 CLOSEDHAND
    noChange,     // 19 DRAGCOPY
    arrow,        // 20 DRAGMOVE
    noChange,     // 21 DRAGLINK
}};

const X11CursorRow* cursorRowFor(const std::array<X11CursorRow, 22>& table, std::int32_t code) {
    if (code < 0 || code >= static_cast<std::int32_t>(table.size()))
        return nullptr;
    return &table[static_cast<std::size_t>(code)];
}

} // namespace tinelo
