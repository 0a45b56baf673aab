// The input vocabulary: key names, the views' key translation, mouse button codes.
#include <gtest/gtest.h>

#include "editor/KeyCodes.h"
#include "editor/OSInterface.h"

namespace tinelo {
namespace {

TEST(KeyNames, FirstRowWinsAndUnlistedCodesAreTheirOwnByte) {
    struct Case {
        std::int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {21, "kana"},
        {25, "hanja"},
        {0x141, "A"},
        {0, ""},
        {'5', "5"},
        {13, "return"},
        {254, "oem_clear"},
        {108, "enter"},
        {0x100 + 8, "backspace"},
        {255, "\xff"},
        {160, "lshift"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyNameForVirtualKey(c.code), c.name) << c.code;
    EXPECT_STREQ(keyNameTable.back().name, "oem_clear");
}

TEST(KeyTranslation, ToolkitViewByKeyCodeThenByCharacter) {
    struct Case {
        std::int32_t keyCode;
        std::u16string chars;
        std::int32_t virtualKey;
    };
    const Case cases[] = {
        {0x13, u"@", 50},           // Shift+2
        {0x0C, u"q", 81},           // lower-case letter gives the capital's code
        {0x72, {MAC_HELP_KEY}, 45}, // Help is the insert key
        {0x4C, {u'\x03'}, 13},      // keypad Enter, by character
        {0x00, u"", 0},             // a dead key
        {0x00, u"ab", 0},           // several characters
        {0x5B, u"8", 104},          // keypad 8 by key code
        {0x4C + 1, u"x", 88},       // 0x4D is not listed: by character
        {0x7A, {MAC_F1_KEY}, 112},  // F1
        {0x6F, {u'\xF70F'}, 123},   // F12
        {0x3B, u"", 91},            // left Control
        {0x32, u"~", 192},
        {0x31, {MAC_UP_ARROW_KEY + 1}, 40},
        {0x00, {u'\xF72A'}, 0}, // a function key the table does not name
    };
    for (const Case& c : cases)
        EXPECT_EQ(toolkitVirtualKey(c.keyCode, c.chars), c.virtualKey) << c.keyCode;
}

TEST(KeyTranslation, AudioUnitViewKnowsFifteenKeys) {
    EXPECT_EQ(auViewVirtualKey(0x24), 13);
    EXPECT_EQ(auViewVirtualKey(0x4C), 13);
    EXPECT_EQ(auViewVirtualKey(0x75), 46);
    EXPECT_EQ(auViewVirtualKey(0x7E), 38);
    EXPECT_EQ(auViewVirtualKey(0x00), 0); // 'a' goes as text
}

TEST(MouseConventions, ControlClickIsSecondaryUntilItsRelease) {
    MouseButtonCodes codes;
    EXPECT_EQ(codes.press(MouseButtonKind::Primary, true), MOUSE_BUTTON_SECONDARY);
    EXPECT_EQ(codes.release(MouseButtonKind::Primary), MOUSE_BUTTON_SECONDARY);
    EXPECT_EQ(codes.press(MouseButtonKind::Primary, false), MOUSE_BUTTON_PRIMARY);
    EXPECT_EQ(codes.release(MouseButtonKind::Primary), MOUSE_BUTTON_PRIMARY);
    EXPECT_EQ(codes.press(MouseButtonKind::Other, true), MOUSE_BUTTON_OTHER);
    EXPECT_EQ(mouseEditorX(10.9), 9);
    EXPECT_EQ(mouseEditorY(10.9), 8);
    EXPECT_EQ(MODIFIER_SHIFT | MODIFIER_CONTROL, 9); // Shift and Command held together
}

} // namespace
} // namespace tinelo
