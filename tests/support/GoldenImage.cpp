#include "tests/support/GoldenImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tinelo::test {
namespace {

// The tolerance: a pixel may differ from the golden one by kChannelStep in each channel, and
// no pixel by more. The editor's pictures come from one build of cairo, pixman and FreeType and
// are the same pixels wherever they are made: the golden images were matched exactly with
// pixman's SSE2, SSSE3 and fast paths off, with glibc's AVX2 and FMA maths off, with each of
// the engine's vector paths, in the clang sanitizer tree (-O1) and read back from the plug-in
// module's X11 view under Xvfb. What does change them is a change to look at and accept: the
// fonts hinted otherwise (not at all, by FreeType's autohinter or by its older interpreter)
// change up to 2,900 pixels of an image by up to 255, and the weight of its text. Two levels
// leave room for a blend or a colour conversion rounding the other way and lie far below what
// shows: a 4x4 patch of another colour, one channel 16 levels off over the image and a missing
// label all fail (tests/panel/GoldenToleranceTests.cpp).
constexpr int kChannelStep = 2;

int channelDifference(std::uint32_t p, std::uint32_t q) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(int((p >> shift) & 255u) - int((q >> shift) & 255u)));
    return largest;
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

} // namespace

bool readPng(const std::string& path, RgbImage& image) {
    if (!std::filesystem::exists(path))
        return false;
    Surface surface(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    image = rgbImage(cairo_image_surface_get_data(surface.get()),
                     cairo_image_surface_get_width(surface.get()),
                     cairo_image_surface_get_height(surface.get()),
                     cairo_image_surface_get_stride(surface.get()));
    return true;
}

namespace {

bool writePng(const RgbImage& image, const std::string& path) {
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const std::int32_t stride = cairo_image_surface_get_stride(surface.get());
    for (std::int32_t y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (std::int32_t x = 0; x < image.width; ++x)
            row[x] = 0xFF000000u | image.at(x, y);
    }
    cairo_surface_mark_dirty(surface.get());
    return cairo_surface_write_to_png(surface.get(), path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::string describe(const ImageDifference& d, std::size_t pixelCount) {
    return std::to_string(d.differing) + " of " + std::to_string(pixelCount) +
           " pixels differ (largest channel difference " + std::to_string(d.largest) +
           ", within x " + std::to_string(d.left) + ".." + std::to_string(d.right) + ", y " +
           std::to_string(d.top) + ".." + std::to_string(d.bottom) + "); " +
           std::to_string(d.beyondTolerance) + " by more than " + std::to_string(kChannelStep) +
           " levels in a channel (none may)";
}

} // namespace

RgbImage rgbImage(const unsigned char* data, std::int32_t width, std::int32_t height,
                  std::int32_t stride) {
    RgbImage image{width, height, {}};
    image.pixels.reserve(std::size_t(width) * std::size_t(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (std::int32_t x = 0; x < width; ++x)
            image.pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return image;
}

ImageDifference compareImages(const RgbImage& a, const RgbImage& b) {
    ImageDifference d;
    d.left = a.width;
    d.top = a.height;
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            const int difference = channelDifference(a.at(x, y), b.at(x, y));
            if (difference == 0)
                continue;
            ++d.differing;
            if (difference > kChannelStep)
                ++d.beyondTolerance;
            d.largest = std::max(d.largest, difference);
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    if (d.differing == 0)
        d.left = d.top = 0;
    return d;
}

bool withinTolerance(const ImageDifference& difference) {
    return difference.beyondTolerance == 0;
}

std::string compareWithGolden(const RgbImage& shown, const std::string& path) {
    const bool update = std::getenv("TINELO_UPDATE_GOLDEN") != nullptr;
    const std::size_t count = shown.pixels.size();
    RgbImage golden;
    std::string change;
    if (!readPng(path, golden)) {
        change = "cannot read " + path;
    } else if (golden.width != shown.width || golden.height != shown.height) {
        change = path + " is " + std::to_string(golden.width) + " x " +
                 std::to_string(golden.height) + ", the picture " + std::to_string(shown.width) +
                 " x " + std::to_string(shown.height);
    } else {
        const ImageDifference difference = compareImages(shown, golden);
        if (difference.differing == 0 || (!update && withinTolerance(difference)))
            return "";
        change = path + ": " + describe(difference, count);
    }
    if (!update)
        return change;
    if (!writePng(shown, path))
        return change + "; cannot write the new image";
    return change + "; the new image was written there: look at it, describe it in the README "
                    "beside it and run again";
}

} // namespace tinelo::test
