// Text through the natives: a family only our registry knows draws its own glyphs, any other
// falls back to the registry's, and the font faces are the registry's FreeType faces.
#include <gtest/gtest.h>

#include "tests/graphics/BlocksText.h"
#include "tests/graphics/GraphicsScript.h"

namespace {

using namespace tinelo::test;

TEST(Text, MemoryFontDrawsItsOwnInkAndOtherFamiliesTheFallbacks) {
    std::string error;
    const std::vector<unsigned char> blocks = drawBlocksText(kBlocksFamily, &error);
    ASSERT_EQ(error, "");
    const BarInk bar = checkBar(blocks);
    EXPECT_EQ(bar.missingInside, 0);
    EXPECT_EQ(bar.strayOutside, 0);
    EXPECT_GT(bar.inked, 20 * 70 - 200);

    // The built-in font's 'A' is no bar.
    const std::vector<unsigned char> fallback = drawBlocksText("No Such Family", &error);
    ASSERT_EQ(error, "");
    const BarInk letter = checkBar(fallback);
    EXPECT_GT(letter.missingInside + letter.strayOutside, 100);
}

TEST(Text, ChosenFacesAreTheRegistrysFreeTypeFaces) {
    GraphicsScript script;
    EXPECT_EQ(script.run(R"(
        var s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4); autodelete(s, "cairo_surface_t")
        var cr = cairo_create(s); autodelete(cr, "cairo_t")
        // A new context starts with the registry's face for cairo's default family.
        print(cairo_font_face_get_type(cairo_get_font_face(cr)) == CAIRO_FONT_TYPE_FT)
        cairo_select_font_face(cr, "Bitstream Vera Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD)
        first <- cairo_get_font_face(cr)
        cairo_select_font_face(cr, "bitstream vera sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL)
        second <- cairo_get_font_face(cr)
        print(" " + (cairo_font_face_get_type(first) == CAIRO_FONT_TYPE_FT))
        print(" " + cairo_font_face_get_type(second))
    )"),
              "true true 1");
    // The registry has one face for the family: both requests share one cached face.
    EXPECT_EQ(script.pointer("first").address, script.pointer("second").address);
}

// The reset frees cairo's font caches: with an object that uses them alive, cairo aborts on an
// assertion or leaves the object reading freed memory. A script's slip is refused instead.
TEST(Text, ResettingCairosStaticDataIsRefusedWhileObjectsLive) {
    constexpr const char* kRefused =
        "ERROR: cairo's static data cannot be reset while cairo objects are in use";
    struct Case {
        const char* keep;    // leaves an object alive in a global
        const char* release; // releases it again; null: cairo's caches may still hold it
    };
    const Case cases[] = {
        {"cr <- cairo_create(s)", "cairo_destroy(cr)"},
        {"cr <- cairo_create(s); cairo_show_text(cr, \"a\")", "cairo_destroy(cr)"},
        {"pattern <- cairo_pattern_create_for_surface(s)", "cairo_pattern_destroy(pattern)"},
        {"var cr = cairo_create(s); cairo_show_text(cr, \"a\");"
         "font <- cairo_scaled_font_reference(cairo_get_scaled_font(cr)); cairo_destroy(cr)",
         nullptr},
        {"var cr = cairo_create(s); face <- cairo_font_face_reference(cairo_get_font_face(cr));"
         "cairo_destroy(cr)",
         nullptr},
    };
    for (const Case& c : cases) {
        GraphicsScript script;
        EXPECT_EQ(script.run(std::string("s <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, "
                                         "4);") +
                             c.keep + "\ncairo_debug_reset_static_data()"),
                  kRefused)
            << c.keep;
        if (c.release) {
            EXPECT_EQ(script.run(std::string(c.release) +
                                 "\ncairo_surface_destroy(s); cairo_debug_reset_static_data()"),
                      "")
                << c.keep;
        }
    }
}

TEST(Text, ResettingCairosStaticDataKeepsTextWorking) {
    std::string error;
    ASSERT_FALSE(drawBlocksText(kBlocksFamily, &error).empty());
    GraphicsScript script;
    EXPECT_EQ(script.run("cairo_debug_reset_static_data()"), "");
    const BarInk bar = checkBar(drawBlocksText(kBlocksFamily, &error));
    EXPECT_EQ(bar.missingInside, 0);
    EXPECT_EQ(bar.strayOutside, 0);
}

} // namespace
