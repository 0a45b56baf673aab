#include "tests/support/GoldenImage.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tinelo::test {
namespace {

// The tolerance. Text is the part of a picture that another FreeType or cairo draws
// differently: glyphs land up to a pixel away, and with other hinting a long line drifts a
// little more. So a pixel is excused when one of the other image's pixels around the same
// place (a step either way) lies within kChannelStep of it in every channel, checked both
// ways; up to kMissesPerThousand pixels in 1000 may be left unexcused. The instrument's panel
// without any of its texts misses 5 to 10 in 1000, so losing text, a control drawn elsewhere
// or in another colour still fails.
constexpr int kChannelStep = 48;
constexpr std::size_t kMissesPerThousand = 3;

int channelDifference(std::uint32_t p, std::uint32_t q) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(int((p >> shift) & 255u) - int((q >> shift) & 255u)));
    return largest;
}

// The pixels of a that no pixel of b within one step (in x and y) excuses.
std::size_t unexcusedPixels(const RgbImage& a, const RgbImage& b) {
    std::size_t unexcused = 0;
    for (std::int32_t y = 0; y < a.height; ++y) {
        for (std::int32_t x = 0; x < a.width; ++x) {
            const std::uint32_t pixel = a.at(x, y);
            bool excused = false;
            for (std::int32_t ny = std::max(0, y - 1);
                 !excused && ny <= std::min(a.height - 1, y + 1); ++ny) {
                for (std::int32_t nx = std::max(0, x - 1);
                     !excused && nx <= std::min(a.width - 1, x + 1); ++nx)
                    excused = channelDifference(pixel, b.at(nx, ny)) <= kChannelStep;
            }
            if (!excused)
                ++unexcused;
        }
    }
    return unexcused;
}

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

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
           std::to_string(d.misses) + " beyond the tolerance (" +
           std::to_string(pixelCount * kMissesPerThousand / 1000) + " allowed)";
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
            d.largest = std::max(d.largest, difference);
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    if (d.differing == 0) {
        d.left = d.top = 0;
        return d;
    }
    d.misses = std::max(unexcusedPixels(a, b), unexcusedPixels(b, a));
    return d;
}

bool withinTolerance(const ImageDifference& difference, std::size_t pixelCount) {
    return difference.misses * 1000 <= pixelCount * kMissesPerThousand;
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
        if (difference.differing == 0 || (!update && withinTolerance(difference, count)))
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
