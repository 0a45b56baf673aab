// The built-in font, embedded into the library when it is built.
#pragma once

#include <cstdint>

namespace tinelo {

// The font's bytes, constant data of the library; never freed, never copied.
const unsigned char* builtinFontData();
int32_t builtinFontSize();

} // namespace tinelo
