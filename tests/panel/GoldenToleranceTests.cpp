// The golden-image tolerance (tests/support/GoldenImage.h) against damage a user would see,
// done to the panel's real render: each damaged picture must fail against the reviewed image,
// the render itself and a rounding step must pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/panel/PanelEditor.h"
#include "tests/support/GoldenImage.h"

namespace tinelo::test {
namespace {

std::uint32_t& pixelAt(RgbImage& image, std::int32_t x, std::int32_t y) {
    return image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)];
}

void fill(RgbImage& image, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
          std::uint32_t colour) {
    for (std::int32_t row = y; row < y + h; ++row)
        for (std::int32_t column = x; column < x + w; ++column)
            pixelAt(image, column, row) = colour;
}

// Every pixel's channel at `shift` (0 blue, 8 green, 16 red) moved by `by`, held to 0..255.
void shiftChannel(RgbImage& image, int shift, int by) {
    for (std::uint32_t& pixel : image.pixels) {
        const int value = std::clamp(int((pixel >> shift) & 255u) + by, 0, 255);
        pixel = (pixel & ~(255u << shift)) | (std::uint32_t(value) << shift);
    }
}

struct DamageCase {
    const char* what;
    void (*damage)(RgbImage&);
    bool passes;
};

const DamageCase kCases[] = {
    {"the render as it is", [](RgbImage&) {}, true},
    {"every channel one level up, as a blend rounding the other way would leave it",
     [](RgbImage& image) {
         for (int shift : {0, 8, 16})
             shiftChannel(image, shift, 1);
     },
     true},
    {"a 4x4 patch of orange on the panel's background",
     [](RgbImage& image) { fill(image, 200, 120, 4, 4, 0xFF8000u); }, false},
    {"a 4x4 patch of the background's own grey, 24 levels darker",
     [](RgbImage& image) {
         const std::uint32_t grey = pixelAt(image, 200, 120);
         fill(image, 200, 120, 4, 4, grey - 0x181818u);
     },
     false},
    {"green 16 levels lower over the whole image",
     [](RgbImage& image) { shiftChannel(image, 8, -16); }, false},
    // The printed "Q" over the filter's second slider (x 350..354, y 57..64), each row
    // painted over with the brushed panel 12 pixels to its right.
    {"the Q caption missing",
     [](RgbImage& image) {
         for (std::int32_t y = 55; y <= 66; ++y)
             for (std::int32_t x = 348; x <= 356; ++x)
                 pixelAt(image, x, y) = pixelAt(image, x + 12, y);
     },
     false},
    {"an 18x18 pure red square", [](RgbImage& image) { fill(image, 150, 20, 18, 18, 0xFF0000u); },
     false},
    {"every red 48 levels higher", [](RgbImage& image) { shiftChannel(image, 16, 48); }, false},
};

TEST(GoldenImageTolerance, FailsDamageAUserWouldSeeAndPassesTheRender) {
    TemporaryHome home;
    PanelEditor panel;
    panel.driver.tick(8);
    const RgbImage render{PanelEditor::kWidth, PanelEditor::kHeight, panel.image()};
    RgbImage golden;
    ASSERT_TRUE(readPng(PanelEditor::goldenPath("opened"), golden));
    ASSERT_EQ(render.pixels.size(), golden.pixels.size());

    for (const DamageCase& c : kCases) {
        RgbImage shown = render;
        c.damage(shown);
        const ImageDifference difference = compareImages(shown, golden);
        EXPECT_EQ(withinTolerance(difference), c.passes)
            << c.what << ": " << difference.differing << " pixels differ, "
            << difference.beyondTolerance << " beyond the tolerance, largest channel difference "
            << difference.largest;
    }
}

} // namespace
} // namespace tinelo::test
