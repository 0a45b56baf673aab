// Key codes: the editor's virtual-key numbers (the Windows virtual-key codes), the names the
// script receives for them, and the views' translation tables from Mac key codes and
// characters. The tables are data, one table each; the functions below only search them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tinelo {

// ---- Virtual key -> the lower-case name the script's keyDown and keyUp receive.
struct KeyNameRow {
    std::uint8_t virtualKey;
    const char* name;
};
// Searched from the first row; codes 21 and 25 have several names and the first one wins.
extern const std::array<KeyNameRow, 132> keyNameTable;

// The script's name of a virtual key: the code cut to 8 bits, the first row of keyNameTable
// with that code, else a one-character string whose byte is the code ("A", "5"; "" for 0).
std::string keyNameForVirtualKey(std::int32_t virtualKey);

// ---- Mac key code -> virtual key.
struct KeyCodeRow {
    std::uint16_t keyCode;
    std::int32_t virtualKey;
};
// Audio Unit view: these keys go to the editor as keys, every other key as text.
extern const std::array<KeyCodeRow, 15> auViewKeyTable;
// Toolkit view: looked up first; keys not listed go by their character.
extern const std::array<KeyCodeRow, 26> toolkitKeyCodeTable;

// ---- Character (charactersIgnoringModifiers, one UTF-16 unit) -> virtual key, toolkit view.
// A row covers first..last; the character first + k gives firstVirtualKey + k.
struct KeyCharacterRow {
    char16_t first;
    char16_t last;
    std::int32_t firstVirtualKey;
};
extern const std::array<KeyCharacterRow, 59> toolkitCharacterTable;

// The Mac function-key characters the toolkit table names (AppKit's published values).
enum : char16_t {
    MAC_UP_ARROW_KEY = 0xF700,
    MAC_DOWN_ARROW_KEY = 0xF701,
    MAC_LEFT_ARROW_KEY = 0xF702,
    MAC_RIGHT_ARROW_KEY = 0xF703,
    MAC_F1_KEY = 0xF704,
    MAC_F24_KEY = 0xF71B,
    MAC_INSERT_KEY = 0xF727,
    MAC_DELETE_KEY = 0xF728,
    MAC_HOME_KEY = 0xF729,
    MAC_END_KEY = 0xF72B,
    MAC_PAGE_UP_KEY = 0xF72C,
    MAC_PAGE_DOWN_KEY = 0xF72D,
    MAC_PRINT_SCREEN_KEY = 0xF72E,
    MAC_SCROLL_LOCK_KEY = 0xF72F,
    MAC_PAUSE_KEY = 0xF730,
    MAC_PRINT_KEY = 0xF738,
    MAC_SELECT_KEY = 0xF741,
    MAC_EXECUTE_KEY = 0xF742,
    MAC_HELP_KEY = 0xF746,
};

// Audio Unit view: the virtual key of a key code, 0 when the key goes to the editor as text.
std::int32_t auViewVirtualKey(std::int32_t keyCode);

// Toolkit view: by key code when toolkitKeyCodeTable lists it, else by the characters when
// they are exactly one UTF-16 unit; 0 when neither gives a key.
std::int32_t toolkitVirtualKey(std::int32_t keyCode, std::u16string_view characters);

} // namespace tinelo
