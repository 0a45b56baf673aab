// The generated images: exact sizes, 8-bit RGBA without interlacing, readable by cairo the
// way the script loads them; the background opaque (the editor's screen has no alpha), the
// knobs and the pop-up see-through around their shapes; a slot under every pixel of every
// track the script paints.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include "tests/assets/AssetFiles.h"
#include "tools/imagegen/PanelLayout.h"

namespace tinelo {
namespace {

// One row per generated image: the exact pixel size, and whether every pixel must be fully opaque.
struct ImageFile {
    const char* file;
    int width, height;
    bool opaque;
};

// Only the background is opaque; the handles and the pop-up need clear pixels around their shapes.
constexpr ImageFile kImages[] = {
    {"background.png", 478, 235, true},
    {"handle_h.png", 15, 33, false},
    {"handle_v.png", 21, 20, false},
    {"reverb.png", 185, 132, false},
};

// Fields start at values no valid header has, so a header that was never filled in cannot pass.
struct Header {
    png_uint_32 width = 0, height = 0;
    int bitDepth = -1, colorType = -1, interlace = -1;
};

// Reads only the signature and the IHDR chunk, without decoding any pixels. libpng reports errors
// by jumping back to the setjmp, which leaves `ok` false. On both paths the read structures and
// the file are released.
bool readHeader(const char* path, Header& header) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // setjmp returns 0 on the first pass; a libpng error returns here with a nonzero value and
    // skips the reads.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // The two null pointers skip the compression and filter methods, which are not checked.
        png_get_IHDR(png, info, &header.width, &header.height, &header.bitDepth, &header.colorType,
                     &header.interlace, nullptr, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

TEST(GeneratedImages, AreEightBitRgbaOfTheExactSize) {
    for (const ImageFile& image : kImages) {
        SCOPED_TRACE(image.file);
        Header header;
        ASSERT_TRUE(readHeader(test::assetPath(image.file).c_str(), header));
        EXPECT_EQ(header.width, static_cast<png_uint_32>(image.width));
        EXPECT_EQ(header.height, static_cast<png_uint_32>(image.height));
        EXPECT_EQ(header.bitDepth, 8);
        EXPECT_EQ(header.colorType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(header.interlace, PNG_INTERLACE_NONE);
    }
}

// Cairo returns an error surface rather than null when loading fails, so the status is what gets
// checked. Alpha sits in the top byte of each 32-bit pixel. An opaque image needs every pixel at
// 255. The others need at least one pixel at 0 and one at 255; for the 15×33 handle, that means at
// least one of its 495 pixels each way.
TEST(GeneratedImages, DecodeWithTheirTransparencyWhereItBelongs) {
    for (const ImageFile& image : kImages) {
        SCOPED_TRACE(image.file);
        cairo_surface_t* surface =
            cairo_image_surface_create_from_png(test::assetPath(image.file).c_str());
        ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(surface), image.width);
        EXPECT_EQ(cairo_image_surface_get_height(surface), image.height);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        int clear = 0, solid = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, data + y * stride + 4 * x, 4);
                clear += (pixel >> 24) == 0;
                solid += (pixel >> 24) == 255;
            }
        }
        if (image.opaque) {
            EXPECT_EQ(solid, image.width * image.height);
        } else {
            EXPECT_GT(clear, 0);
            EXPECT_GT(solid, 0);
        }
        cairo_surface_destroy(surface);
    }
}

// Lets `unique_ptr` destroy the loaded images when the test returns, including through a failed
// ASSERT.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Pixels of the rectangle that are not dark slot (on the light faces everything else is).
int lightPixels(cairo_surface_t* image, int x0, int y0, int w, int h) {
    // The rectangle must lie inside the image, because nothing here checks its bounds.
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    int light = 0;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, data + y * stride + 4 * x, 4);
            const int brightest =
                std::max({(pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF});
            // A pixel counts as light when its brightest channel exceeds 0x90 or it is not fully
            // opaque, so a see-through hole in a slot also counts. For example, 0xFF202020 (max
            // 0x20) adds 0, while 0xFFA0A0A0 (max 0xA0) adds 1.
            light += brightest > 0x90 || (pixel >> 24) != 255;
        }
    }
    return light;
}

// For each slider whose track the script paints, every pixel of the rectangle the handle travels
// over must be dark, opaque slot. The reverb sliders are checked on the pop-up image with the
// horizontal geometry, and without any trackDrawn filter.
TEST(GeneratedImages, SlotsLieUnderEveryTrackPixel) {
    using namespace imagegen;
    const SurfacePtr panel(
        cairo_image_surface_create_from_png(test::assetPath("background.png").c_str()));
    ASSERT_EQ(cairo_surface_status(panel.get()), CAIRO_STATUS_SUCCESS);
    for (const VerticalControl& control : kVerticalControls) {
        if (!control.slider.trackDrawn)
            continue;
        const Box& b = control.slider.box;
        // The vertical rectangle starts kVTravel above the track's bottom, so it spans exactly the
        // travel, kVTrackWidth wide, offset by kVTrackLeft inside the box.
        EXPECT_EQ(lightPixels(panel.get(), b.x + kVTrackLeft, b.y + kVTrackBottom - kVTravel,
                              kVTrackWidth, kVTravel),
                  0)
            << control.label;
    }
    for (const HorizontalControl& control : kHorizontalControls) {
        if (!control.slider.trackDrawn)
            continue;
        const Box& b = control.slider.box;
        // A horizontal track runs kHTravel from the box's left edge, kHTrackHeight tall, starting
        // kHTrackTop below the box's top.
        EXPECT_EQ(lightPixels(panel.get(), b.x, b.y + kHTrackTop, kHTravel, kHTrackHeight), 0)
            << control.label;
    }
    const SurfacePtr popup(
        cairo_image_surface_create_from_png(test::assetPath("reverb.png").c_str()));
    ASSERT_EQ(cairo_surface_status(popup.get()), CAIRO_STATUS_SUCCESS);
    for (const ReverbControl& control : kReverbControls) {
        const Box& b = control.slider;
        EXPECT_EQ(lightPixels(popup.get(), b.x, b.y + kHTrackTop, kHTravel, kHTrackHeight), 0)
            << control.label;
    }
}

} // namespace
} // namespace tinelo
