// The X input and cursor tables and the VST key table.
// gtest first: X.h defines names (None) that gtest uses.
#include <gtest/gtest.h>
#include <X11/X.h>
#include <X11/keysym.h>

#include "platform/x11/TypedText.h"
#include "views/InputCodesX11.h"
#include "views/VstKeyTable.h"

namespace tinelo {
namespace {

// Each case pairs an X state with the expected modifier mask. The last case shows that Lock, Mod2
// and a held button add nothing. Shift with Control gives 9, the sum of the Control and Shift bits
// seen alone in the other cases.
TEST(InputCodesX11, ModifierMasksByRole) {
    struct Case {
        unsigned int state;
        std::int32_t mask;
    };
    // Control is the shortcut key (the script's control), Super the Mac Control key's part.
    for (const Case& c : {Case{ShiftMask | ControlMask, 9}, Case{Mod4Mask, 4}, Case{Mod1Mask, 2},
                          Case{ShiftMask | Mod1Mask | Mod4Mask | ControlMask, 15},
                          Case{LockMask | Mod2Mask | Button1Mask, 0}})
        EXPECT_EQ(modifierMaskFromX(c.state), c.mask) << c.state;
    // In the expected results a secondary click follows Super, not Control.
    EXPECT_TRUE(secondaryClickHeld(Mod4Mask));
    EXPECT_FALSE(secondaryClickHeld(ControlMask));
}

// The text a key types is UTF-8 the script can measure and draw: key symbols that name no
// character (a surrogate half, a code past Unicode) type nothing rather than bytes that are
// not UTF-8.
TEST(InputCodesX11, TypedTextIsUtf8) {
    struct Case {
        unsigned long symbol;
        const char* bytes;
        const char* text;
    };
    for (const Case& c :
         {Case{XK_a, "a", "a"}, Case{XK_eacute, "", "\xC3\xA9"}, Case{0x01000394, "", "\xCE\x94"},
          Case{0x0101F600, "", "\xF0\x9F\x98\x80"}, Case{0x0100D800, "", ""},
          Case{0x0100DFFF, "", ""}, Case{0x01110000, "", ""}, Case{XK_Return, "\r", "\r"},
          Case{XK_F1, "", ""}}) {
        // The count is the byte length of the looked-up text without its terminating zero. Cases
        // with no bytes expect text taken from the symbol alone, or nothing at all.
        const int count = static_cast<int>(std::char_traits<char>::length(c.bytes));
        EXPECT_EQ(x11::typedText(c.symbol, c.bytes, count), c.text) << std::hex << c.symbol;
    }
}

// The second field is the symbol the same key gives with Shift. A letter and its capital, or 2 and
// @, expect one shared code, so the code follows the key and not the character. Dead keys and é
// expect 0.
TEST(InputCodesX11, ToolkitKeys) {
    struct Case {
        unsigned long symbol;
        unsigned long shifted;
        std::int32_t virtualKey;
    };
    const Case cases[] = {
        {XK_q, XK_Q, 81},
        {XK_Q, XK_Q, 81},
        {XK_at, XK_at, 50},
        {XK_2, XK_at, 50},
        {XK_Help, 0, 45},
        {XK_KP_Enter, 0, 13},
        {XK_dead_acute, 0, 0},
        {XK_KP_Home, XK_KP_7, 103},
        {XK_KP_Delete, XK_KP_Decimal, 110},
        {XK_F13, 0, 124},
        {XK_BackSpace, 0, 8},
        {XK_Delete, 0, 46},
        {XK_Super_L, 0, 91},
        {XK_Control_R, 0, 17},
        {XK_semicolon, XK_colon, 186},
        {XK_grave, XK_asciitilde, 192},
        {XK_eacute, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolkitVirtualKeyFromX(c.symbol, c.shifted), c.virtualKey) << c.symbol;
    EXPECT_TRUE(isDeleteKeyFromX(XK_BackSpace));
    EXPECT_FALSE(isDeleteKeyFromX(XK_Return));
}

// Help expects 47 here but 45 in the toolkit table, so the two views' tables differ. Letters and
// F1 expect 0.
TEST(InputCodesX11, AudioUnitViewKeys) {
    EXPECT_EQ(auViewVirtualKeyFromX(XK_Help), 47);
    EXPECT_EQ(auViewVirtualKeyFromX(XK_KP_Enter), 13);
    EXPECT_EQ(auViewVirtualKeyFromX(XK_Next), 34);
    EXPECT_EQ(auViewVirtualKeyFromX(XK_a), 0);
    EXPECT_EQ(auViewVirtualKeyFromX(XK_F1), 0);
}

// cursorRowFor returns a row pointer, or null for a code outside the table. The AU table covers
// codes 0 to 21 and each of its rows changes the cursor. Toolkit codes 14, 19 and 21 have rows
// that leave the cursor as it is.
TEST(InputCodesX11, CursorTables) {
    for (std::int32_t code : {14, 19, 21})
        EXPECT_FALSE(cursorRowFor(toolkitViewCursorTable, code)->change) << code;
    for (std::int32_t code = 0; code < 22; ++code)
        EXPECT_TRUE(cursorRowFor(auViewCursorTable, code)->change) << code;
    EXPECT_EQ(cursorRowFor(auViewCursorTable, 22), nullptr);
    EXPECT_EQ(cursorRowFor(toolkitViewCursorTable, -1), nullptr);
}

// The table has 58 rows, and the last one has VST key 0. A code with no entry, such as 99, comes
// back unchanged. Different VST codes may share a virtual key, as 8 and 16 or 4 and 19 do.
TEST(VstKeys, TableAndNamedCharacters) {
    EXPECT_EQ(vstKeyTable.size(), 58u);
    EXPECT_EQ(vstKeyTable.back().vstKey, 0);
    struct Case {
        std::int32_t vst;
        std::int32_t virtualKey;
    };
    for (const Case& c : {Case{31, 103}, Case{57, 187}, Case{8, 34}, Case{16, 34}, Case{4, 13},
                          Case{19, 13}, Case{0, 0}, Case{99, 99}, Case{29, 101}, Case{6, 27}})
        EXPECT_EQ(vstToVirtualKey(c.vst), c.virtualKey) << c.vst;
    // namedKeyCharacter gives a printable character for some virtual keys and 0 for others.
    // hasLongKeyName is false for a letter and for 0.
    EXPECT_EQ(namedKeyCharacter(101), '5');
    EXPECT_EQ(namedKeyCharacter(190), '.');
    EXPECT_EQ(namedKeyCharacter(37), 0);
    EXPECT_TRUE(hasLongKeyName(37));
    EXPECT_FALSE(hasLongKeyName('A'));
    EXPECT_FALSE(hasLongKeyName(0));
}

} // namespace
} // namespace tinelo
