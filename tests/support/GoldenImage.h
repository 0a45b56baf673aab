// Pictures compared with reviewed ("golden") images stored beside the tests, with the one
// tolerance every picture test uses. Each folder of golden images has a README.md with a line
// per image saying what it shows and what was checked when it was accepted.
//
// To accept a deliberate change, run the test with TINELO_UPDATE_GOLDEN=1: an image that no
// longer matches the stored one pixel for pixel is written over it, and the test fails with a
// report of what changed and where the new image is. Look at the new image, update its line in
// the README, and run the test again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tinelo::test {

// Pixels as 0xRRGGBB, row by row.
struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// The RGB of a cairo RGB24 or ARGB32 buffer (alpha dropped).
RgbImage rgbImage(const unsigned char* data, std::int32_t width, std::int32_t height,
                  std::int32_t stride);

// How two images of the same size differ.
struct ImageDifference {
    std::size_t differing = 0; // pixels that differ at all
    int largest = 0;           // the largest difference of one channel
    std::int32_t left = 0, top = 0, right = -1, bottom = -1; // the box around them (inclusive)
    std::size_t beyondTolerance = 0;                         // pixels the tolerance does not excuse
};

ImageDifference compareImages(const RgbImage& a, const RgbImage& b);

// Whether the tolerance excuses every pixel that differs.
bool withinTolerance(const ImageDifference& difference);

// The RGB of a PNG file; false when it cannot be read.
bool readPng(const std::string& path, RgbImage& image);

// Compares `shown` with the golden image at `path`. Answers "" when it is within the
// tolerance, otherwise what differs. With TINELO_UPDATE_GOLDEN set, an image that differs at
// all (or a missing one) is written to `path` and the answer reports the change.
std::string compareWithGolden(const RgbImage& shown, const std::string& path);

} // namespace tinelo::test
