// Text drawn by a script with a font only our registry knows: "Tinelo Natives Blocks", whose
// 'A' is a bar (x 100..300, y 0..700 font units), registered from memory with cairo_add_font.
#pragma once

#include <string>
#include <vector>

namespace tinelo::test {

inline constexpr const char* kBlocksFamily = "Tinelo Natives Blocks";
inline constexpr int kTextWidth = 120;
inline constexpr int kTextHeight = 140;

// Draws "A" in black on white at size 100 from (20, 120) with `family`, after registering the
// blocks font; answers the gray levels (255 white), or an empty vector and the script's error.
std::vector<unsigned char> drawBlocksText(const char* family, std::string* error);

struct BarInk {
    int missingInside = 0; // pixels 2 or more inside the bar that are not fully inked
    int strayOutside = 0;  // pixels 2 or more outside it that carry ink
    int inked = 0;
};

// The bar of the blocks 'A' spans x 30..50 and y 50..120 in the drawing.
inline BarInk checkBar(const std::vector<unsigned char>& gray) {
    BarInk check;
    for (int y = 0; y < kTextHeight; ++y) {
        for (int x = 0; x < kTextWidth; ++x) {
            const int ink = 255 - gray[y * kTextWidth + x];
            if (ink > 0)
                ++check.inked;
            if (x >= 32 && x < 48 && y >= 52 && y < 118 && ink < 250)
                ++check.missingInside;
            if ((x < 28 || x >= 52 || y < 48 || y >= 122) && ink > 0)
                ++check.strayOutside;
        }
    }
    return check;
}

} // namespace tinelo::test
