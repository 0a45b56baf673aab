// The system's own drawing operations: the gamma1 tone map on colours and on pixels, the blur,
// the pixel reader, PNG images from memory and the substring test, against values worked out
// by hand from their formulas.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <cairo.h>

#include <gtest/gtest.h>

#include "graphics/natives/ImageAdditions.h"
#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::PointerKind;
using tinelo::test::GraphicsScript;

// Cases at or below lo answer 0 and cases at or above hi answer 1. With k = 0 the value is linear
// between the levels, (0.5 - 0.2) / 0.6 = 0.5. With lo == hi, a value at the level answers 0 and
// one above it answers 1.
TEST(Gamma1, ChannelFollowsLevelsAndCurve) {
    struct Case {
        double cv, lo, hi, k, expected;
    };
    const Case cases[] = {
        {0.5, 0, 1, 0, 0.5},         {0.5, 0, 1, 0.5, 0.375}, {0.5, 0, 1, -0.5, 0.625},
        {0.2, 0.2, 0.8, 3, 0},       {0.1, 0.2, 0.8, -3, 0},  {0.8, 0.2, 0.8, 2, 1},
        {0.9, 0.2, 0.8, -2, 1},      {0.5, 0.2, 0.8, 0, 0.5}, {0.3, 0.2, 0.2005, 0, 0.1},
        {0.7, 0.2, 0.2005, 1, 0.25}, {1.5, 0.2, 0.2, 0, 1},   {0.2, 0.2, 0.2, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(tinelo::gamma1_channel(c.cv, c.lo, c.hi, c.k), c.expected, 1e-12)
            << c.cv << " " << c.lo << " " << c.hi << " " << c.k;
    }
}

// The same curve through the colour natives: k in 0, 0.5 and -0.5 gives 0.5, 0.375 and 0.625, as
// in the channel cases. With levels 0.2..0.8, 0.1 maps to 0 and 0.9 to 1. Alpha (0.25, 0.125) and
// the stop offset 0.75 come back untouched.
TEST(Gamma1, ColourNativesMapComponentsAndPassAlphaAndOffsets) {
    GraphicsScript script;
    EXPECT_EQ(script.run(R"(
        var s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)
        autodelete(s, "cairo_surface_t")
        var cr = cairo_create(s); autodelete(cr, "cairo_t")
        c <- []
        for (var i = 0; i < 6; i++) { c.append(cairo_doubleptr_create(1)); autodelete(c[i], "double*") }
        function value(i) { return cairo_doubleptr_get_value(c[i], 0) }
        foreach (k in [0, 0.5, -0.5]) {
            cairo_set_source_rgb_gamma1(cr, 0.5, 0.5, 0.5, 0, 1, k)
            cairo_pattern_get_rgba(cairo_get_source(cr), c[0], c[1], c[2], c[3])
            print(value(0) + " ")
        }
        cairo_set_source_rgba_gamma1(cr, 0.1, 0.5, 0.9, 0.25, 0.2, 0.8, 0)
        cairo_pattern_get_rgba(cairo_get_source(cr), c[0], c[1], c[2], c[3])
        print(value(0) + "," + value(1) + "," + value(2) + "," + value(3) + " ")
        var g = cairo_pattern_create_linear(0, 0, 1, 0); autodelete(g, "cairo_pattern_t")
        cairo_pattern_add_color_stop_rgba_gamma1(g, 0.75, 1, 0, 0.5, 0.25, 0, 1, 0.5)
        cairo_pattern_get_color_stop_rgba(g, 0, c[0], c[1], c[2], c[3], c[4])
        print(value(0) + "," + value(1) + "," + value(2) + "," + value(3) + "," + value(4) + " ")
        var p = cairo_pattern_create_rgba_gamma1(0.5, 0.5, 0.5, 0.125, 0, 1, 0.5)
        autodelete(p, "cairo_pattern_t")
        cairo_pattern_get_rgba(p, c[0], c[1], c[2], c[3])
        print(value(0) + "," + value(3))
    )"),
              "0.5 0.375 0.625 0,0.5,1,0.25 0.75,1,0,0.375,0.25 0.375,0.125");
}

// A 5 x 1 ARGB32 image whose colour bytes all hold the given values and whose alpha bytes
// hold 0x7F, handed to a script as `image`; answers the bytes after `call`.
struct PixelRun {
    // The four bytes of each of the five pixels, in memory order, copied out after the script ran.
    std::array<std::array<unsigned char, 4>, 5> bytes;
};

// With width 5 the pixels lie side by side in one row; with any other width each pixel starts one
// stride further down, the 1 x 5 column of the blur test, so the surface must hold five pixels
// that way.
PixelRun processRow(const std::array<unsigned char, 5>& values, const char* call, int width = 5,
                    int height = 1) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Flushed before the bytes are written directly, as cairo requires before touching an image's
    // data.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int i = 0; i < 5; ++i) {
        unsigned char* p = width == 5 ? data + 4 * i : data + stride * i;
        // Bytes 0 to 2 all hold the value, so the tests can check any of them.
        p[0] = p[1] = p[2] = values[i];
        p[3] = 0x7F;
    }
    GraphicsScript script;
    script.setSurface("image", image);
    // An empty answer means the call neither failed nor printed.
    EXPECT_EQ(script.run(call), "") << call;
    PixelRun run{};
    for (int i = 0; i < 5; ++i)
        std::memcpy(run.bytes[i].data(), width == 5 ? data + 4 * i : data + stride * i, 4);
    // The script holds the surface without a hook, so it is destroyed here.
    cairo_surface_destroy(image);
    return run;
}

// The annotations give L and T as the levels times 255, and S = 255 * 65536 / (T - L) truncated.
// For example, 0.2..0.8 gives L = 51, T = 204 and S = 16711680 / 153 = 109226. For 64: 13 * 109226
// / 65536 = 21.67, which truncates to 21. For 204: 153 * 109226 / 65536 = 254.99, which gives 254.
// With T - L = 1, S = 16711680, so any byte above L reaches 255.
TEST(Gamma1, ImageFormUsesEightBitLevelsAndCurve) {
    struct Case {
        const char* call;
        std::array<unsigned char, 5> in, out;
    };
    const Case cases[] = {
        {"cairo_process_image_gamma1(image, 0, 1, 0)",
         {0, 64, 128, 200, 255},
         {0, 64, 128, 200, 255}},
        {"cairo_process_image_gamma1(image, 0.00005, 1, 0)",
         {0, 64, 128, 200, 255},
         {0, 64, 128, 200, 255}},
        // K = 128.
        {"cairo_process_image_gamma1(image, 0, 1, 0.5)",
         {0, 64, 128, 200, 255},
         {0, 40, 96, 178, 254}},
        // K = -127: truncation toward zero.
        {"cairo_process_image_gamma1(image, 0, 1, -0.5)",
         {0, 64, 128, 200, 255},
         {0, 87, 159, 221, 255}},
        // L = 51, T = 204, S = 109226.
        {"cairo_process_image_gamma1(image, 0.2, 0.8, 0)",
         {51, 64, 128, 204, 255},
         {0, 21, 128, 254, 255}},
        // T <= L: S = 1.
        {"cairo_process_image_gamma1(image, 0.6, 0.4, 0)", {0, 64, 128, 200, 255}, {0, 0, 0, 0, 0}},
        // T - L = 1: S = 16711680.
        {"cairo_process_image_gamma1(image, 0, 0.004, 0)",
         {0, 1, 2, 128, 255},
         {0, 255, 255, 255, 255}},
        // Out-of-range parameters saturate instead of overflowing.
        {"var big = 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0; "
         "cairo_process_image_gamma1(image, -big, big, big)",
         {0, 1, 2, 128, 255},
         {0, 0, 0, 0, 0}},
    };
    // Each case runs on a fresh 5 x 1 image; colour bytes 0 and 2 must follow the curve and alpha
    // must stay 0x7F.
    for (const Case& c : cases) {
        const PixelRun run = processRow(c.in, c.call);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(run.bytes[i][0], c.out[i]) << c.call << " pixel " << i;
            EXPECT_EQ(run.bytes[i][2], c.out[i]) << c.call << " pixel " << i;
            EXPECT_EQ(run.bytes[i][3], 0x7F) << c.call << " alpha " << i;
        }
    }
}

// The expected values match averaging each byte with its already updated neighbour, truncating,
// left to right and then right to left. Forward, 0 0 255 0 0 becomes 0 0 127 63 31. Backward it
// becomes 31, (63 + 31) / 2 = 47, (127 + 47) / 2 = 87, 43, 21. A 1 x 5 column must come out the
// same as a 5 x 1 row.
TEST(Blur1, HalvesForwardAndBackAlongRowsThenColumns) {
    const std::array<unsigned char, 5> spike{0, 0, 255, 0, 0};
    const std::array<unsigned char, 5> blurred{21, 43, 87, 47, 31};
    for (const auto& [width, height] : {std::pair{5, 1}, std::pair{1, 5}}) {
        const PixelRun run = processRow(spike, "cairo_process_image_blur1(image)", width, height);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(run.bytes[i][1], blurred[i]) << width << "x" << height << " pixel " << i;
            EXPECT_EQ(run.bytes[i][3], 0x7F); // alpha averaged with equal neighbours
        }
    }
    GraphicsScript script;
    // A white 1 x 1 pixel reads back as -1, its 0xffffffff seen as a signed integer. Coordinates
    // outside the image read 0. An A8 image accepts both operations. A finished surface is left
    // alone and reads 0, and its data comes back as an 8-byte userdata.
    EXPECT_EQ(script.run(R"(
        var s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1); autodelete(s, "cairo_surface_t")
        var cr = cairo_create(s); autodelete(cr, "cairo_t"); cairo_set_source_rgba(cr, 1, 1, 1, 1)
        cairo_paint(cr); cairo_surface_flush(s); cairo_process_image_blur1(s)
        print(cairo_image_get_pixel(s, 0, 0) + " " + cairo_image_get_pixel(s, 1, 0) + " " +
              cairo_image_get_pixel(s, 0, -1))
        var a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 4, 4); autodelete(a8, "cairo_surface_t")
        cairo_process_image_blur1(a8); cairo_process_image_gamma1(a8, 0, 1, 1)
        print(" " + cairo_image_get_pixel(a8, 0, 0))
        // cairo frees a finished image's pixels but would still hand out their address.
        cairo_surface_finish(s); cairo_process_image_blur1(s)
        print(" " + cairo_image_get_pixel(s, 0, 0) + " " + userdata_size(cairo_image_surface_get_data(s)))
        keptData <- cairo_image_surface_get_data(s)
    )"),
              "-1 0 0 0 0 8");
    // That data holds the null address instead of the freed pixels.
    EXPECT_EQ(script.pointer("keptData").address, nullptr);
}

// Red, green and blue pixels side by side, written as PNG through a callback that appends each
// chunk cairo hands it to the vector.
std::vector<unsigned char> pngOfThreePixels() {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 1);
    cairo_t* cr = cairo_create(image);
    const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int x = 0; x < 3; ++x) {
        cairo_set_source_rgb(cr, colours[x][0], colours[x][1], colours[x][2]);
        cairo_rectangle(cr, x, 0, 1, 1);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(
        image,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(image);
    return png;
}

TEST(PngData, DecodesFromMemoryAndNeverReadsPastTheBuffer) {
    const std::vector<unsigned char> png = pngOfThreePixels();
    // The signature, then nothing a PNG decoder can read.
    std::vector<unsigned char> corrupt(png.size(), 0x5A);
    std::copy_n(png.begin(), 8, corrupt.begin());
    GraphicsScript script;
    script.setBytes("png", png);
    script.setBytes("corrupt", corrupt);
    // A bare userdata holding the same PNG; userdata_ptr gives the script its payload address.
    script.setLiteral("literal", png);
    // Only the exact lengths decode. A length of 0, a half length, one byte over, 100 bytes over
    // the literal, and the corrupt data each end in cairo's read error rather than a read beyond
    // the buffer.
    EXPECT_EQ(script.run(R"(
        function decode(data, length) {
            var s = cairo_image_surface_create_from_png_data(data, length)
            autodelete(s, "cairo_surface_t")
            var status = cairo_surface_status(s)
            if (status != CAIRO_STATUS_SUCCESS) return cairo_status_to_string(status)
            return format("%08x %08x %08x", cairo_image_get_pixel(s, 0, 0),
                          cairo_image_get_pixel(s, 1, 0), cairo_image_get_pixel(s, 2, 0))
        }
        var n = cairo_byteptr_size(png)
        print(decode(png, n) + "\n")
        print(decode(userdata_ptr(literal), userdata_size(literal)) + "\n")
        print(decode(png, 0) + "\n")
        print(decode(png, n / 2) + "\n")
        print(decode(png, n + 1) + "\n")
        print(decode(userdata_ptr(literal), userdata_size(literal) + 100) + "\n")
        print(decode(corrupt, n) + "\n")
    )"),
              "ffff0000 ff00ff00 ff0000ff\n"
              "ffff0000 ff00ff00 ff0000ff\n"
              "error while reading from input stream\n"
              "error while reading from input stream\n"
              "error while reading from input stream\n"
              "error while reading from input stream\n"
              "error while reading from input stream\n");
}

// An empty needle is found in any string; a needle longer than the text and any search in an empty
// text are not.
TEST(Strstr, FindsBytesAnywhere) {
    GraphicsScript script;
    EXPECT_EQ(script.run(R"(
        print(cairo_strstr("knob", "") + " " + cairo_strstr("knob", "no") + " " +
              cairo_strstr("knob", "nob!") + " " + cairo_strstr("", "a"))
    )"),
              "true true false false");
}

} // namespace
