#include "views/VstKeyTable.h"

#include "editor/KeyCodes.h"

namespace tinelo {

const std::array<VstKeyRow, 58> vstKeyTable{{
    // VKEY_BACK, TAB, CLEAR, RETURN, PAUSE, ESCAPE, SPACE
    {1, 8},
    {2, 9},
    {3, 12},
    {4, 13},
    {5, 19},
    {6, 27},
    {7, 32},
    // VKEY_NEXT, END, HOME, LEFT, UP, RIGHT, DOWN
    {8, 34},
    {9, 35},
    {10, 36},
    {11, 37},
    {12, 38},
    {13, 39},
    {14, 40},
    // VKEY_PAGEUP, PAGEDOWN, SELECT, PRINT, ENTER, SNAPSHOT, INSERT, DELETE, HELP
    {15, 33},
    {16, 34},
    {17, 41},
    {18, 42},
    {19, 13},
    {20, 44},
    {21, 45},
    {22, 46},
    {23, 47},
    // VKEY_NUMPAD0 .. NUMPAD9
    {24, 96},
    {25, 97},
    {26, 98},
    {27, 99},
    {28, 100},
    {29, 101},
    {30, 102},
    {31, 103},
    {32, 104},
    {33, 105},
    // VKEY_MULTIPLY, ADD, SEPARATOR, SUBTRACT, DECIMAL, DIVIDE
    {34, 106},
    {35, 107},
    {36, 108},
    {37, 109},
    {38, 110},
    {39, 111},
    // VKEY_F1 .. F12
    {40, 112},
    {41, 113},
    {42, 114},
    {43, 115},
    {44, 116},
    {45, 117},
    {46, 118},
    {47, 119},
    {48, 120},
    {49, 121},
    {50, 122},
    {51, 123},
    // VKEY_NUMLOCK, SCROLL, SHIFT, CONTROL, ALT, EQUALS
    {52, 144},
    {53, 145},
    {54, 16},
    {55, 17},
    {56, 18},
    {57, 187},
    {0, 0},
}};

std::int32_t vstToVirtualKey(std::int32_t vstKey) {
    for (const VstKeyRow& row : vstKeyTable) {
        if (row.vstKey == 0)
            break;
        if (row.vstKey == vstKey)
            return row.virtualKey;
    }
    return vstKey;
}

bool hasLongKeyName(std::int32_t virtualKey) {
    return keyNameForVirtualKey(virtualKey).size() > 1;
}

char namedKeyCharacter(std::int32_t virtualKey) {
    switch (virtualKey) {
    case 110:
    case 190: return '.';
    case 106: return '*';
    case 32: return ' ';
    case 188: return ',';
    case 111: return '/';
    case 107:
    case 187: return '+';
    case 109:
    case 189: return '-';
    default:
        if (virtualKey >= 96 && virtualKey <= 105)
            return static_cast<char>('0' + (virtualKey - 96));
        return 0;
    }
}

} // namespace tinelo
