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

// FreeType sizes no font past 65535 pixels per em; cairo then drops the scaled font it was
// making without freeing its glyph table or giving back its reference on the font face. The
// natives refuse such a scale, and glyphs shown into a recording surface, whose replay may
// enlarge them.
TEST(Text, FontScalesFreeTypeCannotSetAreRefused) {
    constexpr const char* kPrologue = R"(
s <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8); autodelete(s, "cairo_surface_t")
rec <- cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nothing)
autodelete(rec, "cairo_surface_t")
cr <- cairo_create(s); autodelete(cr, "cairo_t")
m <- cairo_matrixptr_create(); autodelete(m, "cairo_matrixptr")
identity <- cairo_matrixptr_create(); autodelete(identity, "cairo_matrixptr")
cairo_matrix_init_identity(identity)
d <- cairo_doubleptr_create(6); autodelete(d, "doubleptr") // extents, or one glyph
)";
    constexpr const char* kScale = "the font scale is larger than FreeType can set";
    const std::string kRefused = std::string("ERROR: ") + kScale;
    const std::string kRecorded = "ERROR: text cannot be shown into a recording surface";
    struct Case {
        const char* calls;
        std::string result;
    };
    const Case cases[] = {
        // The largest size FreeType sets, also turned.
        {"cairo_set_font_size(cr, 65535); cairo_show_text(cr, \"A\"); print(cairo_status(cr))",
         "0"},
        {"cairo_set_font_size(cr, 65535); cairo_rotate(cr, 1); cairo_text_path(cr, \"A\");"
         "print(cairo_status(cr))",
         "0"},
        // Larger: by the size, the transformation, a mirrored size, in one direction only.
        {"cairo_set_font_size(cr, 65536); cairo_show_text(cr, \"A\")", kRefused},
        {"cairo_set_font_size(cr, 40000); cairo_scale(cr, 1, 2); cairo_text_extents(cr, \"A\", d)",
         kRefused},
        {"cairo_set_font_size(cr, -70000); cairo_font_extents(cr, d)", kRefused},
        {"cairo_matrix_init(m, 10, 0, 0, 70000, 0, 0); cairo_set_font_matrix(cr, m);"
         "cairo_text_path(cr, \"A\")",
         kRefused},
        {"cairo_set_font_size(cr, 70000); cairo_get_scaled_font(cr)", kRefused},
        {"cairo_set_font_size(cr, 70000); cairo_show_glyphs(cr, d, 1)", kRefused},
        {"cairo_set_font_size(cr, 70000); cairo_glyph_path(cr, d, 1)", kRefused},
        {"cairo_set_font_size(cr, 70000); cairo_glyph_extents(cr, d, 1, d)", kRefused},
        {"cairo_matrix_init_scale(m, 300, 300); var options = cairo_font_options_create();"
         "try { cairo_scaled_font_create(cairo_get_font_face(cr), m, m, options) }"
         "catch (e) { print(e) } cairo_font_options_destroy(options)",
         kScale},
        // Glyphs into a recording surface, also through a tee; a path is recorded.
        {"var r = cairo_create(rec); autodelete(r, \"cairo_t\"); cairo_show_text(r, \"A\")",
         kRecorded},
        {"var t = cairo_tee_surface_create(s); autodelete(t, \"cairo_surface_t\");"
         "cairo_tee_surface_add(t, rec); var r = cairo_create(t); autodelete(r, \"cairo_t\");"
         "cairo_show_glyphs(r, d, 1)",
         kRecorded},
        {"var r = cairo_create(rec); autodelete(r, \"cairo_t\"); cairo_text_path(r, \"A\");"
         "cairo_fill(r); print(cairo_status(r))",
         "0"},
    };
    for (const Case& c : cases) {
        GraphicsScript script;
        script.setNullPointer("nothing");
        EXPECT_EQ(script.run(std::string(kPrologue) + c.calls), c.result) << c.calls;
    }
}

// Had cairo been asked for that scale, it would have put the registry's face in error for good
// and kept it alive, so that the reset aborts on it even with every object released.
TEST(Text, TextAndTheResetWorkAfterARefusedFontScale) {
    GraphicsScript script;
    EXPECT_EQ(script.run(R"(
        var s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8); autodelete(s, "cairo_surface_t")
        var cr = cairo_create(s); autodelete(cr, "cairo_t")
        cairo_set_font_size(cr, 100000)
        try { cairo_show_text(cr, "A") } catch (e) { print(e) }
        var again = cairo_create(s); autodelete(again, "cairo_t")
        cairo_show_text(again, "A")
        print(" " + cairo_status(again))
    )"),
              "the font scale is larger than FreeType can set 0");
    EXPECT_EQ(script.run("cairo_debug_reset_static_data()"), "");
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
