// Tiny TrueType fonts made in memory, so that tests control family and style names,
// style flags, collections and the exact ink of a glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tinelo::test {

// A filled rectangle in font units (1000 per em, y up from the baseline).
struct GlyphBox {
    int16_t xMin, yMin, xMax, yMax;
};

struct TestFace {
    std::string family;
    std::string style;
    uint16_t macStyle = 0; // bit 0 bold, bit 1 italic: FreeType's style flags for the face
    // The glyph of 'A'; the font maps no other character.
    std::vector<GlyphBox> glyphA{{100, 0, 700, 700}};
};

inline constexpr uint16_t kMacBold = 1;
inline constexpr uint16_t kMacItalic = 2;
inline constexpr int kUnitsPerEm = 1000;
inline constexpr int kAdvance = 800;

// One face gives a plain font file, several a font collection.
std::vector<unsigned char> makeTestFont(const std::vector<TestFace>& faces);

} // namespace tinelo::test
