// Key symbols to UTF-8.
#include "platform/x11/TypedText.h"

namespace tinelo::x11 {

namespace {

// X's Unicode key symbols: 0x01000000 plus the code point.
constexpr unsigned long kUnicodeKeySymbol = 0x01000000;

// True for any value below 0x110000 except the surrogate range 0xD800–0xDFFF, so 0xD800 is
// rejected and 0xFFFF is accepted.
bool isCharacter(unsigned long code) {
    return code < 0x110000 && !(code >= 0xD800 && code <= 0xDFFF);
}

// Picks the 1- to 4-byte form by range; for example 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

std::string typedText(unsigned long keySymbol, const char* bytes, int count) {
    std::string text;
    // Latin-1 key symbols equal their code points; 0x7F–0x9F are left to the later branches.
    if ((keySymbol >= 0x20 && keySymbol <= 0x7E) || (keySymbol >= 0xA0 && keySymbol <= 0xFF)) {
        appendUtf8(text, keySymbol);
    } else if ((keySymbol & 0xFF000000) == kUnicodeKeySymbol) {
        if (isCharacter(keySymbol & 0x00FFFFFF))
            appendUtf8(text, keySymbol & 0x00FFFFFF);
    } else if (count == 1) {
        // Only a single Xlib byte is used; the unsigned char cast keeps bytes of 0x80 and above
        // positive.
        appendUtf8(text, static_cast<unsigned char>(bytes[0]));
    }
    return text;
}

} // namespace tinelo::x11
