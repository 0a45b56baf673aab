// The VST key table: VST virtual-key codes (VKEY_BACK 1 .. VKEY_EQUALS 57) to the editor's
// Windows virtual-key codes, and the characters that named keys type. VST 2 and VST 3 hosts
// pass the same codes, so both editors use this one table.
#pragma once

#include <array>
#include <cstdint>

namespace tinelo {

struct VstKeyRow {
    std::uint8_t vstKey;
    std::uint8_t virtualKey;
};
// 57 rows and the zero row that ends it.
extern const std::array<VstKeyRow, 58> vstKeyTable;

// The Windows code of a VST code; a code without a row (0 included) passes unchanged.
std::int32_t vstToVirtualKey(std::int32_t vstKey);

// Whether the editor names this virtual key with more than one character ("left", "numpad7").
bool hasLongKeyName(std::int32_t virtualKey);
// The character a named key types: "." for the decimal point and full stop, "*", " ", the
// keypad digits, ",", "/", "+" for add and equals, "-" for subtract and minus; 0 for others.
char namedKeyCharacter(std::int32_t virtualKey);

} // namespace tinelo
