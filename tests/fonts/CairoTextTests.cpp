// Text drawn through the static cairo: its FreeType backend must find the registry's
// faces through our fontconfig-style functions, with no fontconfig in the process.
#include <cstring>
#include <memory>
#include <string>

#include <cairo.h>
#include <link.h>

#include <gtest/gtest.h>

#include "graphics/fonts/FontPatterns.h"
#include "tests/fonts/TestFonts.h"

namespace {

using tinelo::test::GlyphBox;
using tinelo::test::makeTestFont;
using tinelo::test::TestFace;

constexpr int kWidth = 120;
constexpr int kHeight = 140;
constexpr double kFontSize = 100.0; // one font unit is a tenth of a pixel
constexpr double kOriginX = 20.0;
constexpr double kBaseline = 120.0;

// A family no system font carries: only our registry can answer it. The regular face
// draws its 'A' as a bar on the left, the bold face as a bar on the right.
constexpr const char* kBlocks = "Tinelo Blocks";

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

void registerBlocksOnce() {
    static const bool registered = [] {
        // Copied by the registry: the buffers go away at the end of this scope.
        const std::vector<unsigned char> regular =
            makeTestFont({{kBlocks, "Regular", 0, {{100, 0, 300, 700}}}});
        const std::vector<unsigned char> bold =
            makeTestFont({{kBlocks, "Bold", tinelo::test::kMacBold, {{500, 0, 700, 700}}}});
        return FcConfigAppFontAddMemory(nullptr, "blocks-regular.ttf", regular.data(),
                                        static_cast<int>(regular.size()), 1) == 1 &&
               FcConfigAppFontAddMemory(nullptr, "blocks-bold.ttf", bold.data(),
                                        static_cast<int>(bold.size()), 1) == 1;
    }();
    ASSERT_TRUE(registered);
}

SurfacePtr drawText(const char* family, cairo_font_weight_t weight, const char* utf8,
                    double size = kFontSize, int width = kWidth, int height = kHeight,
                    double baseline = kBaseline) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, kOriginX, baseline);
    cairo_show_text(cr, utf8);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// 0 for white, 255 for black.
int inkAt(cairo_surface_t* s, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + 4 * x, 4);
    return 255 - static_cast<int>(pixel & 0xFF);
}

// Pixels of a glyph box's interior (2 pixels in from every edge) that are not fully inked,
// and pixels more than 2 pixels outside it that carry any ink.
struct InkCheck {
    int missingInside = 0;
    int strayOutside = 0;
    int inkedPixels = 0;
};

InkCheck checkInk(cairo_surface_t* s, GlyphBox box) {
    const double left = kOriginX + box.xMin / 10.0, right = kOriginX + box.xMax / 10.0;
    const double top = kBaseline - box.yMax / 10.0, bottom = kBaseline - box.yMin / 10.0;
    InkCheck check;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const int ink = inkAt(s, x, y);
            if (ink > 0)
                ++check.inkedPixels;
            if (cx > left + 2 && cx < right - 2 && cy > top + 2 && cy < bottom - 2 && ink < 250)
                ++check.missingInside;
            if ((cx < left - 2 || cx > right + 2 || cy < top - 2 || cy > bottom + 2) && ink > 0)
                ++check.strayOutside;
        }
    }
    return check;
}

bool fontconfigLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libfontconfig"))
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &found);
    return found;
}

TEST(CairoText, RegistryFamilyDrawsItsOwnGlyph) {
    registerBlocksOnce();
    SurfacePtr regular = drawText(kBlocks, CAIRO_FONT_WEIGHT_NORMAL, "A");
    const InkCheck r = checkInk(regular.get(), {100, 0, 300, 700});
    EXPECT_EQ(r.missingInside, 0);
    EXPECT_EQ(r.strayOutside, 0);
    EXPECT_GT(r.inkedPixels, 20 * 70 - 200);

    SurfacePtr bold = drawText(kBlocks, CAIRO_FONT_WEIGHT_BOLD, "A");
    const InkCheck b = checkInk(bold.get(), {500, 0, 700, 700});
    EXPECT_EQ(b.missingInside, 0);
    EXPECT_EQ(b.strayOutside, 0);
    EXPECT_FALSE(fontconfigLoaded());
}

TEST(CairoText, UnknownFamilyFallsBackToTheBuiltinFont) {
    registerBlocksOnce();
    SurfacePtr fallback = drawText("Trebuchet MS", CAIRO_FONT_WEIGHT_NORMAL, "Ag", 60.0);
    SurfacePtr builtin = drawText("DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, "Ag", 60.0);
    const size_t bytes =
        static_cast<size_t>(cairo_image_surface_get_stride(builtin.get())) * kHeight;
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(fallback.get()),
                          cairo_image_surface_get_data(builtin.get()), bytes),
              0);
    EXPECT_GT(checkInk(builtin.get(), {0, 0, 0, 0}).inkedPixels, 300);

    // The built-in font has its own outlines, not the test font's bar.
    SurfacePtr blocks = drawText(kBlocks, CAIRO_FONT_WEIGHT_NORMAL, "Ag", 60.0);
    EXPECT_NE(std::memcmp(cairo_image_surface_get_data(blocks.get()),
                          cairo_image_surface_get_data(builtin.get()), bytes),
              0);
}

// Leaves fonts_text.png in the test's folder for a look at real text.
TEST(CairoText, BuiltinFontRendersReadableText) {
    SurfacePtr text(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 420, 90));
    cairo_t* cr = cairo_create(text.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 10, 35);
    cairo_show_text(cr, "Tinelo: fonts from memory");
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
    cairo_move_to(cr, 10, 75);
    cairo_show_text(cr, "Decay 0.25 s  Drive 40 %");
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "Drive", &extents);
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    EXPECT_GT(extents.width, 40.0);
    EXPECT_LT(extents.width, 90.0);
    EXPECT_EQ(cairo_surface_write_to_png(text.get(), "fonts_text.png"), CAIRO_STATUS_SUCCESS);
}

} // namespace
