// The key tables and their searches.
#include "editor/KeyCodes.h"

namespace tinelo {

// Codes with no row, such as the digits 48 to 57 and letters 65 to 90, fall through to
// keyNameForVirtualKey's one-character name, so 65 gives "A" in upper case, not a lower-case name.
const std::array<KeyNameRow, 132> keyNameTable = {{
    {3, "cancel"},
    {8, "backspace"},
    {9, "tab"},
    {12, "clear"},
    {13, "return"},
    {16, "shift"},
    {17, "control"},
    {18, "alt"},
    {19, "pause"},
    {20, "capslock"},
    {21, "kana"},
    {21, "hangeul"},
    {21, "hangul"},
    {23, "junja"},
    {24, "final"},
    {25, "hanja"},
    {25, "kanji"},
    {27, "escape"},
    {28, "convert"},
    {29, "nonconvert"},
    {30, "accept"},
    {31, "modechange"},
    {32, "space"},
    {33, "pageup"},
    {34, "pagedown"},
    {35, "end"},
    {36, "home"},
    {37, "left"},
    {38, "up"},
    {39, "right"},
    {40, "down"},
    {41, "select"},
    {42, "print"},
    {43, "exec"},
    {44, "snapshot"},
    {45, "insert"},
    {46, "delete"},
    {47, "help"},
    {91, "lwin"},
    {92, "rwin"},
    {93, "apps"},
    {95, "sleep"},
    {96, "numpad0"},
    {97, "numpad1"},
    {98, "numpad2"},
    {99, "numpad3"},
    {100, "numpad4"},
    {101, "numpad5"},
    {102, "numpad6"},
    {103, "numpad7"},
    {104, "numpad8"},
    {105, "numpad9"},
    {106, "multiply"},
    {107, "add"},
    {108, "enter"},
    {109, "subtract"},
    {110, "decimal"},
    {111, "divide"},
    {112, "f1"},
    {113, "f2"},
    {114, "f3"},
    {115, "f4"},
    {116, "f5"},
    {117, "f6"},
    {118, "f7"},
    {119, "f8"},
    {120, "f9"},
    {121, "f10"},
    {122, "f11"},
    {123, "f12"},
    {124, "f13"},
    {125, "f14"},
    {126, "f15"},
    {127, "f16"},
    {128, "f17"},
    {129, "f18"},
    {130, "f19"},
    {131, "f20"},
    {132, "f21"},
    {133, "f22"},
    {134, "f23"},
    {135, "f24"},
    {144, "numlock"},
    {145, "scroll"},
    {160, "lshift"},
    {161, "rshift"},
    {162, "lcontrol"},
    {163, "rcontrol"},
    {164, "lalt"},
    {165, "ralt"},
    {166, "browser_back"},
    {167, "browser_forward"},
    {168, "browser_refresh"},
    {169, "browser_stop"},
    {170, "browser_search"},
    {171, "browser_favorites"},
    {172, "browser_home"},
    {173, "volume_mute"},
    {174, "volume_down"},
    {175, "volume_up"},
    {176, "media_next_track"},
    {177, "media_prev_track"},
    {178, "media_stop"},
    {179, "media_play_pause"},
    {180, "launch_mail"},
    {181, "launch_media_select"},
    {182, "launch_app1"},
    {183, "launch_app2"},
    {186, "oem_1"},
    {187, "oem_plus"},
    {188, "oem_comma"},
    {189, "oem_minus"},
    {190, "oem_period"},
    {191, "oem_2"},
    {192, "oem_3"},
    {219, "oem_4"},
    {220, "oem_5"},
    {221, "oem_6"},
    {222, "oem_7"},
    {223, "oem_8"},
    {226, "oem_102"},
    {229, "processkey"},
    {231, "packet"},
    {246, "attn"},
    {247, "crsel"},
    {248, "exsel"},
    {249, "ereof"},
    {250, "play"},
    {251, "zoom"},
    {252, "noname"},
    {253, "pa1"},
    {254, "oem_clear"},
}};

// Return and keypad Enter both give 13; the Mac Delete key (0x33) gives backspace 8 and Forward
// Delete gives 46. A code not listed makes auViewVirtualKey answer 0.
const std::array<KeyCodeRow, 15> auViewKeyTable = {{
    {0x24, 13}, // Return
    {0x4C, 13}, // keypad Enter
    {0x30, 9},  // Tab
    {0x33, 8},  // Delete (backspace)
    {0x35, 27}, // Escape
    {0x72, 47}, // Help
    {0x73, 36}, // Home
    {0x74, 33}, // Page Up
    {0x75, 46}, // Forward Delete
    {0x77, 35}, // End
    {0x79, 34}, // Page Down
    {0x7B, 37}, // Left arrow
    {0x7C, 39}, // Right arrow
    {0x7D, 40}, // Down arrow
    {0x7E, 38}, // Up arrow
}};

// Both Command keys give 17 (control) and both Control keys give 91 (lwin), matching the modifier
// swap in OSInterface. Keypad keys are listed by code so they are not mistaken for main-row
// characters; 0x52 to 0x59 give 96 to 103, and 0x5B, 0x5C give 104, 105.
const std::array<KeyCodeRow, 26> toolkitKeyCodeTable = {{
    {0x30, 9},   // Tab
    {0x36, 17},  // right Command
    {0x37, 17},  // left Command
    {0x38, 16},  // left Shift
    {0x3C, 16},  // right Shift
    {0x39, 20},  // Caps Lock
    {0x3A, 18},  // left Option
    {0x3D, 18},  // right Option
    {0x3B, 91},  // left Control
    {0x3E, 91},  // right Control
    {0x41, 110}, // keypad .
    {0x43, 106}, // keypad *
    {0x45, 107}, // keypad +
    {0x47, 12},  // keypad Clear
    {0x4B, 111}, // keypad /
    {0x4E, 109}, // keypad -
    {0x52, 96},  // keypad 0
    {0x53, 97},  {0x54, 98},  {0x55, 99},  {0x56, 100},
    {0x57, 101}, {0x58, 102}, {0x59, 103}, // keypad 7
    {0x5B, 104},                           // keypad 8
    {0x5C, 105},                           // keypad 9
}};

// Rows are searched in order, and the first range holding the character wins. 'a'..'z' also start
// at 65, so 'c' gives 65 + 2 = 67, the same as 'C'. The F-key row spans F1..F24: 0xF71B - 0xF704 =
// 23, so F24 gives 135. The Help character gives 45, as Insert does.
const std::array<KeyCharacterRow, 59> toolkitCharacterTable = {{
    {0x03, 0x03, 13}, // keypad Enter
    {0x0D, 0x0D, 13}, // Return
    {0x08, 0x08, 8},
    {0x7F, 0x7F, 8}, // Delete
    {0x09, 0x09, 9},
    {0x1B, 0x1B, 27},
    {0x20, 0x20, 32},
    {u'0', u'9', 48},
    {u'A', u'Z', 65},
    {u'a', u'z', 65},
    // Shifted digits give the digit on the same key.
    {u')', u')', 48},
    {u'!', u'!', 49},
    {u'@', u'@', 50},
    {u'#', u'#', 51},
    {u'$', u'$', 52},
    {u'%', u'%', 53},
    {u'^', u'^', 54},
    {u'&', u'&', 55},
    {u'*', u'*', 56},
    {u'(', u'(', 57},
    {u';', u';', 186},
    {u':', u':', 186},
    {u'=', u'=', 187},
    {u'+', u'+', 187},
    {u',', u',', 188},
    {u'<', u'<', 188},
    {u'-', u'-', 189},
    {u'_', u'_', 189},
    {u'.', u'.', 190},
    {u'>', u'>', 190},
    {u'/', u'/', 191},
    {u'?', u'?', 191},
    {u'`', u'`', 192},
    {u'~', u'~', 192},
    {u'[', u'[', 219},
    {u'{', u'{', 219},
    {u'\\', u'\\', 220},
    {u'|', u'|', 220},
    {u']', u']', 221},
    {u'}', u'}', 221},
    {u'\'', u'\'', 222},
    {u'"', u'"', 222},
    {MAC_UP_ARROW_KEY, MAC_UP_ARROW_KEY, 38},
    {MAC_DOWN_ARROW_KEY, MAC_DOWN_ARROW_KEY, 40},
    {MAC_LEFT_ARROW_KEY, MAC_LEFT_ARROW_KEY, 37},
    {MAC_RIGHT_ARROW_KEY, MAC_RIGHT_ARROW_KEY, 39},
    {MAC_F1_KEY, MAC_F24_KEY, 112},
    {MAC_INSERT_KEY, MAC_INSERT_KEY, 45},
    {MAC_HELP_KEY, MAC_HELP_KEY, 45},
    {MAC_DELETE_KEY, MAC_DELETE_KEY, 46},
    {MAC_HOME_KEY, MAC_HOME_KEY, 36},
    {MAC_END_KEY, MAC_END_KEY, 35},
    {MAC_PAGE_UP_KEY, MAC_PAGE_UP_KEY, 33},
    {MAC_PAGE_DOWN_KEY, MAC_PAGE_DOWN_KEY, 34},
    {MAC_PRINT_SCREEN_KEY, MAC_PRINT_SCREEN_KEY, 44},
    {MAC_SCROLL_LOCK_KEY, MAC_SCROLL_LOCK_KEY, 145},
    {MAC_PAUSE_KEY, MAC_PAUSE_KEY, 19},
    {MAC_PRINT_KEY, MAC_PRINT_KEY, 42},
    {MAC_SELECT_KEY, MAC_SELECT_KEY, 41},
}};

std::string keyNameForVirtualKey(std::int32_t virtualKey) {
    // Only the low byte is used: 0x141 becomes 0x41, which has no row, so the result is "A".
    const auto code = static_cast<std::uint8_t>(virtualKey & 0xFF);
    for (const KeyNameRow& row : keyNameTable) {
        if (row.virtualKey == code)
            return row.name;
    }
    // Zero gives an empty string, not a string holding one NUL byte.
    if (code == 0)
        return std::string();
    // Any other code, including one above 127 with no row, becomes a one-byte string of that byte.
    return std::string(1, static_cast<char>(code));
}

namespace {

// Linear search from first; the first matching row wins. 0 means no row, and no row in either
// table maps to 0. A negative keyCode never equals an unsigned 16-bit key code, so it finds
// nothing.
std::int32_t findKeyCode(const KeyCodeRow* first, const KeyCodeRow* last, std::int32_t keyCode) {
    for (const KeyCodeRow* row = first; row != last; ++row) {
        if (row->keyCode == keyCode)
            return row->virtualKey;
    }
    return 0;
}

} // namespace

std::int32_t auViewVirtualKey(std::int32_t keyCode) {
    return findKeyCode(auViewKeyTable.data(), auViewKeyTable.data() + auViewKeyTable.size(),
                       keyCode);
}

std::int32_t toolkitVirtualKey(std::int32_t keyCode, std::u16string_view characters) {
    // The key code is tried first, so keypad and modifier keys never go by their character: keypad
    // '*' (0x43) gives 106, although the '*' character alone maps to 56.
    const std::int32_t byCode =
        findKeyCode(toolkitKeyCodeTable.data(),
                    toolkitKeyCodeTable.data() + toolkitKeyCodeTable.size(), keyCode);
    if (byCode != 0)
        return byCode;
    // Empty text, or text of two or more UTF-16 units, gives no key.
    if (characters.size() != 1)
        return 0;
    const char16_t c = characters[0];
    for (const KeyCharacterRow& row : toolkitCharacterTable) {
        // The offset within the row's range is added to its first key: '%' gives 53, and F3
        // (0xF706) gives 112 + 2 = 114.
        if (c >= row.first && c <= row.last)
            return row.firstVirtualKey + (c - row.first);
    }
    return 0;
}

} // namespace tinelo
