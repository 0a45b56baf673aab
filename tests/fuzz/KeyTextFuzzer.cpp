// libFuzzer target for keys from X as the toolkit view hands them on: the modifier mask, the
// virtual key and the typed text that come from an X key event (its state, key symbols and the
// bytes Xlib typed), sent to the panel with a value field focused or not. No script error, and
// the panel keeps drawing.
#include <cstdint>
#include <string>

#include "platform/x11/TypedText.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/fuzz/PanelFuzzSupport.h"
#include "views/InputCodesX11.h"

namespace {

using tinelo::fuzz::FuzzInput;

// Key symbols: often Latin-1 and Unicode ones, the keypad and function keys, else anything.
unsigned long keySymbol(FuzzInput& in) {
    const uint8_t choice = in.byte();
    switch (choice % 4) {
    case 0: return in.byte();                             // Latin-1
    case 1: return 0x01000000ul | (in.word() & 0x1FFFFF); // Unicode, a little beyond
    case 2: return 0xFF00ul | in.byte();                  // function, keypad, editing keys
    default: return in.word();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048)
        return 0;
    FuzzInput in(data, size);
    tinelo::fuzz::FuzzPanel& panel = tinelo::fuzz::FuzzPanel::forNextInput();
    tinelo::EditorDriver& driver = panel.panel().driver;
    if (in.byte() % 2)
        panel.focusField(tinelo::fuzz::kFieldSliders[in.byte() % 10]);
    for (int keys = 0; keys < 64 && !in.empty(); ++keys) {
        const unsigned int state = in.word();
        const unsigned long symbol = keySymbol(in);
        const unsigned long shifted = keySymbol(in);
        char bytes[8] = {};
        const int count = in.byte() % 3;
        for (int i = 0; i < count; ++i)
            bytes[i] = static_cast<char>(in.byte());
        // As the toolkit view sends a key press and its release.
        driver.setModifiers(tinelo::modifierMaskFromX(state));
        const std::int32_t virtualKey = tinelo::toolkitVirtualKeyFromX(symbol, shifted);
        driver.keyDown(virtualKey);
        const std::string text = tinelo::x11::typedText(symbol, bytes, count);
        if (!tinelo::isDeleteKeyFromX(symbol) && !text.empty())
            driver.textInput(text.c_str());
        driver.keyUp(virtualKey);
        if (in.byte() % 4 == 0)
            driver.tick();
    }
    panel.requireClean("keys");
    return 0;
}
