// The generated fonts: registered from memory as the script registers them, each answers
// under its family and style with its weight class, and each draws a word differently
// from the others and from the built-in fallback.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include "graphics/fonts/FontPatterns.h"
#include "graphics/fonts/FontRegistry.h"
#include "tests/assets/AssetFiles.h"

namespace tinelo {
namespace {

// One row per generated font: the asset file to load, the family and style names the face must
// report, and the OS/2 weight class the file must carry.
struct GeneratedFont {
    const char* file;
    const char* family;
    const char* style;
    int weightClass;
};

// The three families differ, so the registry lookup and the pixel comparison below can tell the
// fonts apart.
constexpr GeneratedFont kFonts[] = {
    {"ifont.ttf", "ifont", "Medium", 500},
    {"zerka.ttf", "ZerkaFont", "Regular", 400},
    {"zerkacond.ttf", "ZerkaFont-Cond", "Condensed", 400},
};
// Drawn alongside the generated fonts as the reference a missing family would resolve to; matching
// its pixels would mean the generated face was not used.
constexpr const char* kFallbackFamily = "DejaVu Sans";

// The static lambda runs once per process, so both tests share one registration and later calls
// only re-check its result. Because `ok` short-circuits, files after the first failure are not
// read or registered. The ASSERT returns only from this helper, not from the calling test.
void registerOnce() {
    static const bool registered = [] {
        bool ok = true;
        for (const GeneratedFont& font : kFonts) {
            const std::vector<unsigned char> bytes = test::readAsset(font.file);
            // An empty read, such as a missing file, fails before the registration call; a result
            // of 1 counts as registered.
            ok = ok && !bytes.empty() &&
                 FcConfigAppFontAddMemory(nullptr, font.file, bytes.data(),
                                          static_cast<int>(bytes.size()), 1) == 1;
        }
        return ok;
    }();
    ASSERT_TRUE(registered);
}

TEST(GeneratedFonts, RegisterUnderTheirFamilyAndStyle) {
    registerOnce();
    FontRegistry& registry = globalFontRegistry();
    for (const GeneratedFont& font : kFonts) {
        SCOPED_TRACE(font.file);
        // Registry keys are lower-case ASCII family names, so the lookup lower-cases the table's
        // family first.
        const auto found = registry.faces().find(lowerAscii(font.family));
        ASSERT_NE(found, registry.faces().end());
        ASSERT_EQ(found->second.size(), 1u);
        EXPECT_EQ(found->second[0].file, font.file);
        EXPECT_EQ(found->second[0].style, font.style);
        EXPECT_EQ(found->second[0].styleFlags, 0); // upright, not bold

        // Faces handed out are closed by the registry itself.
        FT_Face face =
            registry.findFace(lowerAscii(font.family), kFontWeightRegular, kFontSlantRoman);
        ASSERT_NE(face, nullptr);
        EXPECT_STREQ(face->family_name, font.family);
        EXPECT_STREQ(face->style_name, font.style);
        // The weight class is read from the OS/2 table; a null pointer means the font carries no
        // such table.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        ASSERT_NE(os2, nullptr);
        EXPECT_EQ(os2->usWeightClass, font.weightClass);
    }
}

// Lets `unique_ptr` destroy the cairo surface on every return path, including after a failed
// EXPECT inside `inkOf`.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The word starts at x = 4 with its baseline at y = 30, leaving 10 rows below for descenders;
// anything past the right edge is clipped.
constexpr int kWidth = 200;
constexpr int kHeight = 40;

// The word in black on white; one byte of ink (0 white .. 255 black) per pixel.
std::vector<int> inkOf(const char* family) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The canvas is painted white first, since a new image surface starts with every byte zero,
    // which reads as black here.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 24);
    cairo_move_to(cr, 4, 30);
    cairo_show_text(cr, "Tinelo 0.60dB");
    // Checked before the context is destroyed, because the status belongs to the context.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    // Flushes pending drawing into the pixel memory before it is read directly.
    cairo_surface_flush(surface.get());

    std::vector<int> ink;
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t pixel;
            // In RGB24 each pixel is a native 32-bit word with blue in the low byte. Ink is 255
            // minus blue, so white gives 0 and black gives 255.
            std::memcpy(&pixel, data + y * stride + 4 * x, 4);
            ink.push_back(255 - static_cast<int>(pixel & 0xFF));
        }
    }
    return ink;
}

// Counts pixels whose ink differs by more than 64 of 255, so small anti-aliasing shifts are
// ignored. `b` must be at least as long as `a`; both come from `inkOf` and hold kWidth × kHeight
// entries.
int pixelsThatDiffer(const std::vector<int>& a, const std::vector<int>& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += std::abs(a[i] - b[i]) > 64;
    return count;
}

// Each family must ink more than 200 pixels darker than mid-grey, and every pair of families must
// differ in more than 150 pixels.
TEST(GeneratedFonts, EachDrawsItsOwnLetters) {
    registerOnce();
    // The fallback family goes first so that it is compared with every generated family.
    std::vector<std::string> families = {kFallbackFamily};
    for (const GeneratedFont& font : kFonts)
        families.emplace_back(font.family);
    std::vector<std::vector<int>> inks;
    for (const std::string& family : families) {
        inks.push_back(inkOf(family.c_str()));
        int inked = 0;
        for (int v : inks.back())
            inked += v > 128;
        EXPECT_GT(inked, 200) << family;
    }
    // A face that fell back to another would draw the same pixels.
    for (std::size_t i = 0; i < inks.size(); ++i)
        for (std::size_t j = i + 1; j < inks.size(); ++j)
            EXPECT_GT(pixelsThatDiffer(inks[i], inks[j]), 150)
                << families[i] << " and " << families[j];
}

} // namespace
} // namespace tinelo
