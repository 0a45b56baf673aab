// The text a key types, from what Xlib's lookup answered for it.
#pragma once

#include <string>

namespace tinelo::x11 {

// UTF-8 for the typed key symbol and the `count` bytes Xlib wrote for it: Latin-1 and Unicode
// key symbols as themselves, the control characters (Return, Tab, Escape, BackSpace, Delete) as
// Xlib gives them. Key symbols that name no character (and the UTF-16 surrogates, which are no
// characters either) type nothing.
std::string typedText(unsigned long keySymbol, const char* bytes, int count);

} // namespace tinelo::x11
