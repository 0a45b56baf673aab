// Scripts drawing into image surfaces through the cairo natives, checked pixel by pixel, and
// the argument and result conversions on the way.
#include <gtest/gtest.h>

#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::test::GraphicsScript;

// Each script starts with `s`, a 20 x 20 ARGB32 surface, and `cr` drawing on it, both hooked.
constexpr const char* kPrologue = R"(
s <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20)
autodelete(s, "cairo_surface_t")
cr <- cairo_create(s)
autodelete(cr, "cairo_t")
function px(x, y) { return format("%08x", cairo_image_get_pixel(s, x, y)) }
function doubles(n) { var d = cairo_doubleptr_create(n); autodelete(d, "doubleptr"); return d }
)";

// One case: a label shown on failure, the script run after the prologue, and the whole text it
// must print.
struct DrawCase {
    const char* what;
    const char* script;
    // Everything the script's print calls wrote, concatenated; a script that fails answers "ERROR:
    // " and its message instead, so a refusal shows up as a mismatch.
    const char* printed;
};

// Pixels print as aarrggbb. For example, the rectangle from 5 to 15 covers pixels 5..14, so px(15,
// 15) stays transparent. In the gradient each pixel is sampled at its centre: pixel 10 sits at
// 10.5 / 20 = 0.525, and 0.525 * 255 = 133.9, which gives 0x86. In the reference case p starts at
// 1, the source adds 1 and q adds 1, making 3, while cairo_get_source borrows without a reference.
// Setting q to null runs its hook and leaves 2.
TEST(Drawing, ScriptsDrawIntoImageSurfaces) {
    const DrawCase cases[] = {
        {"a filled rectangle; integer colour components are pure red",
         R"(cairo_set_source_rgb(cr, 1, 0, 0); cairo_rectangle(cr, 5, 5, 10, 10); cairo_fill(cr)
            print(px(4, 4) + " " + px(5, 5) + " " + px(14, 14) + " " + px(15, 15)))",
         "00000000 ffff0000 ffff0000 00000000"},
        {"a path filled through a clip",
         R"(cairo_rectangle(cr, 0, 0, 10, 20); cairo_clip(cr)
            cairo_set_source_rgba(cr, 0, 0, 1, 1); cairo_rectangle(cr, 0, 0, 20, 20)
            cairo_fill(cr); print(px(9, 5) + " " + px(10, 5)))",
         "ff0000ff 00000000"},
        {"an even-odd ring through a clip keeps its hole",
         R"(cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD)
            cairo_rectangle(cr, 2, 2, 16, 16); cairo_rectangle(cr, 6, 6, 8, 8); cairo_clip(cr)
            cairo_set_source_rgb(cr, 0, 1, 0); cairo_paint(cr)
            print(px(3, 3) + " " + px(10, 10) + " " + px(1, 1)))",
         "ff00ff00 00000000 00000000"},
        {"a linear gradient from black to white across the surface",
         R"(var g = cairo_pattern_create_linear(0, 0, 20, 0); autodelete(g, "cairo_pattern_t")
            cairo_pattern_add_color_stop_rgb(g, 0, 0, 0, 0)
            cairo_pattern_add_color_stop_rgb(g, 1, 1, 1, 1)
            cairo_set_source(cr, g); cairo_paint(cr)
            print(px(0, 0) + " " + px(10, 7) + " " + px(19, 19)))",
         "ff060606 ff868686 fff9f9f9"},
        {"hit tests answer integers",
         R"(cairo_rectangle(cr, 5, 5, 10, 10)
            print(cairo_in_fill(cr, 7, 7) + " " + cairo_in_fill(cr, 1, 1) + " " +
                  typeof cairo_in_fill(cr, 7, 7)))",
         "1 0 integer"},
        {"a double crosses as a single-precision float both ways",
         R"(cairo_set_line_width(cr, 0.1); print(cairo_get_line_width(cr) == 0.1)
            cairo_set_line_width(cr, 2); print(" " + cairo_get_line_width(cr)))",
         "true 2"},
        {"widths and heights are integers to cairo",
         R"(var t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10.7, 5)
            autodelete(t, "cairo_surface_t")
            print(cairo_image_surface_get_width(t) + "x" + cairo_image_surface_get_height(t)))",
         "10x5"},
        {"a new 2 x 2 image: stride 8, zero pixels",
         R"(var t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2)
            autodelete(t, "cairo_surface_t")
            print(cairo_image_surface_get_stride(t) + " " + cairo_image_get_pixel(t, 1, 1)))",
         "8 0"},
        {"text extents fill six doubles",
         R"(var e = doubles(6); for (var i = 0; i < 6; i++) cairo_doubleptr_set_value(e, i, -99)
            cairo_set_font_size(cr, 10); cairo_text_extents(cr, "Hi", e)
            var set = 0
            for (var i = 0; i < 6; i++) if (cairo_doubleptr_get_value(e, i) != -99) set++
            print(set + " " + (cairo_doubleptr_get_value(e, 4) > 0)))",
         "6 true"},
        {"inverting a matrix without scale fails",
         R"(var m = cairo_matrixptr_create(); autodelete(m, "cairo_matrix_t")
            cairo_matrix_init(m, 0, 0, 0, 0, 0, 0)
            print(cairo_matrix_invert(m) == CAIRO_STATUS_INVALID_MATRIX))",
         "true"},
        {"the identity leaves a point where it is",
         R"(var m = cairo_matrixptr_create(); autodelete(m, "cairo_matrix_t")
            cairo_matrix_init_identity(m); var x = doubles(1), y = doubles(1)
            cairo_doubleptr_set_value(x, 0, 2.5); cairo_doubleptr_set_value(y, 0, -7)
            cairo_matrix_transform_point(m, x, y)
            print(cairo_doubleptr_get_value(x, 0) + " " + cairo_doubleptr_get_value(y, 0)))",
         "2.5 -7"},
        {"a solid pattern has no colour stops",
         R"(var p = cairo_pattern_create_rgb(0, 0, 0); autodelete(p, "cairo_pattern_t")
            var count = cairo_byteptr_create(4); autodelete(count, "byteptr")
            print(cairo_pattern_get_color_stop_count(p, count) ==
                  CAIRO_STATUS_PATTERN_TYPE_MISMATCH))",
         "true"},
        {"status texts are cairo's", R"(print(cairo_status_to_string(CAIRO_STATUS_SUCCESS)))",
         "no error has occurred"},
        {"a pattern reference is freed by its hook; a borrowed source by nobody",
         R"(var p = cairo_pattern_create_rgb(0, 0, 0); autodelete(p, "cairo_pattern_t")
            cairo_set_source(cr, p); var q = cairo_pattern_reference(p)
            autodelete(q, "cairo_pattern_t"); var borrowed = cairo_get_source(cr)
            print(cairo_pattern_get_reference_count(borrowed)); q = null
            print(" " + cairo_pattern_get_reference_count(p)))",
         "3 2"},
    };
    // Each case gets a fresh VM, so the root slots `s` and `cr` and their hooks from one case
    // never reach the next.
    for (const DrawCase& c : cases) {
        GraphicsScript script;
        EXPECT_EQ(script.run(std::string(kPrologue) + c.script), c.printed) << c.what;
    }
}

// Two calls that return the same cairo object give two distinct userdata of 8 bytes each (==
// compares them as userdata, not addresses), yet both hold one address; the C++ side checks the
// addresses through the root slots.
TEST(Drawing, EveryResultIsANewUserdataWithoutAHook) {
    GraphicsScript script;
    // ASSERT, because the slot reads below mean nothing if the script failed before setting them.
    ASSERT_EQ(script.run(std::string(kPrologue) + R"(
        first <- cairo_get_target(cr); second <- cairo_get_target(cr)
        data1 <- cairo_image_surface_get_data(s); data2 <- cairo_image_surface_get_data(s)
        print((first == second) + " " + userdata_size(first))
    )"),
              "false 8");
    // pointer reads the slot back with readPointer, so this compares the addresses the userdata
    // carry.
    EXPECT_EQ(script.pointer("first").address, script.pointer("second").address);
    EXPECT_EQ(script.pointer("data1").address, script.pointer("data2").address);
    // Releasing the borrowed userdata frees nothing: the surface still draws.
    EXPECT_EQ(script.run("first = null; second = null; collectgarbage()"), "");
}

} // namespace
