// What the natives refuse before the library sees it: wrong counts and types (the VM's masks),
// userdata that are not ours, null addresses, objects of the wrong kind, buffers too short for
// what the operation reads or writes.
#include <gtest/gtest.h>

#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::test::GraphicsScript;

constexpr const char* kPrologue = R"(
s <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8); autodelete(s, "cairo_surface_t")
cr <- cairo_create(s); autodelete(cr, "cairo_t")
function bytes(n) { var b = cairo_byteptr_create(n); autodelete(b, "byteptr"); return b }
function doubles(n) { var d = cairo_doubleptr_create(n); autodelete(d, "doubleptr"); return d }
function matrix() { var m = cairo_matrixptr_create(); autodelete(m, "cairo_matrixptr"); return m }
function region() { var r = pixman_region32_t_create(); autodelete(r, "pixman_region32_t"); return r }
)";

struct RefusalCase {
    const char* call;
    const char* error;
};

TEST(ArgumentChecks, RefusedBeforeTheLibrarySeesThem) {
    const RefusalCase cases[] = {
        // The masks.
        {"cairo_create()", "wrong number of parameters"},
        {"cairo_create(s, 1)", "wrong number of parameters"},
        {"cairo_set_operator(cr, 2.0)",
         "parameter 2 has an invalid type 'float' ; expected: 'integer'"},
        {"cairo_rectangle(cr, 1, 2, \"3\", 4)",
         "parameter 4 has an invalid type 'string' ; expected: 'integer|float'"},
        // Infinities and NaN (cairo asserts on some, an arc through one for instance).
        {"var inf = 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * "
         "1000000.0;"
         "cairo_arc(cr, 1, 1, 1, 0, inf)",
         "parameter 6 is not a finite number"},
        {"var inf = 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * "
         "1000000.0;"
         "cairo_set_line_width(cr, inf - inf)",
         "parameter 2 is not a finite number"},
        // Values outside a cairo enumeration (cairo would assert on most of them later).
        {"cairo_set_operator(cr, 29)",
         "parameter 2 holds 29, which is no value of its cairo enumeration"},
        {"cairo_push_group_with_content(cr, 0)",
         "parameter 2 holds 0, which is no value of its cairo enumeration"},
        {"cairo_select_font_face(cr, \"x\", 3, CAIRO_FONT_WEIGHT_BOLD)",
         "parameter 3 holds 3, which is no value of its cairo enumeration"},
        {"cairo_status_to_string(-1)",
         "parameter 1 holds -1, which is no value of its cairo enumeration"},
        // A userdata that is not a pointer userdata of ours (an embed literal, another kind).
        {"cairo_save(literal)", "parameter 1 is not a pointer made by the graphics natives"},
        {"cairo_image_surface_create_from_png_data(literal, 4)",
         "parameter 1 is not a pointer made by the graphics natives"},
        // A null address where cairo would use it.
        {"cairo_save(nothing)", "parameter 1 holds a null address"},
        {"cairo_get_matrix(cr, nothing)", "parameter 2 holds a null address"},
        // An object of another kind.
        {"cairo_save(s)", "parameter 1 is a cairo_surface_t, not a cairo_t"},
        {"cairo_surface_flush(cr)", "parameter 1 is a cairo_t, not a cairo_surface_t"},
        {"cairo_save(bytes(8))", "parameter 1 is a byte or double buffer, not a cairo_t"},
        {"cairo_get_matrix(cr, s)", "parameter 2 is a cairo_surface_t, not a buffer"},
        {"cairo_get_current_point(cr, region(), doubles(1))",
         "parameter 2 is a region, not a buffer"},
        {"pixman_region32_reinit(bytes(24))",
         "parameter 1 is a byte or double buffer, not a region"},
        {"pixman_region32_overlaps(unknownKind, 0, 0, 1, 1)",
         "parameter 1 is a pointer of unknown kind, not a region"},
        {"cairo_matrixptr_destroy(bytes(48))",
         "parameter 1 is a byte or double buffer, not a matrix"},
        {"cairo_doubleptr_length(matrix())",
         "parameter 1 is a matrix, not a byte or double buffer"},
        // An image's pixels are memory of a known length, never a block of ours nor a function.
        {"cairo_byteptr_destroy(cairo_image_surface_get_data(s))",
         "parameter 1 is a pixel buffer, not a byte or double buffer"},
        {"autodelete(cairo_image_surface_get_data(s), \"cairo_surface_t\")",
         "parameter 1 is a pixel buffer, which a \"cairo_surface_t\" hook cannot release"},
        {"var p = cairo_image_surface_get_data(s); cairo_surface_set_user_data(s, p, p, p)",
         "parameter 4 is a pixel buffer, not a function"},
        {"var t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);"
         "autodelete(t, \"cairo_surface_t\"); cairo_get_matrix(cr, "
         "cairo_image_surface_get_data(t))",
         "parameter 2 holds 8 bytes where 48 are needed"},
        // cairo never writes over the address a pointer userdata holds.
        {"var d = doubles(1); cairo_get_current_point(cr, userdata_ptr(d), d)",
         "parameter 2 is a pointer's own payload, not a buffer"},
        // Nothing the natives make is a function.
        {"cairo_set_user_data(cr, bytes(1), bytes(1), bytes(64))",
         "parameter 4 is a byte or double buffer, not a function"},
        // Buffers shorter than what cairo writes or reads.
        {"cairo_get_matrix(cr, doubles(5))", "parameter 2 holds 40 bytes where 48 are needed"},
        {"cairo_font_extents(cr, bytes(39))", "parameter 2 holds 39 bytes where 40 are needed"},
        {"cairo_get_current_point(cr, doubles(1), doubles(0))",
         "parameter 3 holds 0 bytes where 8 are needed"},
        {"cairo_text_extents(cr, \"x\", userdata_ptr(literal))",
         "parameter 3 holds 4 bytes where 48 are needed"},
        {"cairo_set_dash(cr, doubles(2), 3, 0)",
         "the dash array of 16 bytes is too short for 3 entries"},
        {"var d = doubles(2); cairo_doubleptr_set_value(d, 0, 1); cairo_doubleptr_set_value(d, 1, "
         "2);"
         "cairo_set_dash(cr, d, 2, 0); cairo_get_dash(cr, doubles(1), doubles(1))",
         "the dash array of 8 bytes is too short for 2 entries"},
        {"cairo_show_glyphs(cr, bytes(47), 2)",
         "the glyph array of 47 bytes is too short for 2 entries"},
        {"cairo_glyph_extents(cr, bytes(24), 2, doubles(6))",
         "the glyph array of 24 bytes is too short for 2 entries"},
        {"cairo_image_surface_create_for_data(bytes(100), CAIRO_FORMAT_ARGB32, 5, 6, 20)",
         "the pixel buffer of 100 bytes is too short for 120 entries"},
        {"cairo_image_surface_create_for_data(bytes(100), CAIRO_FORMAT_ARGB32, 1, 2, -4)",
         "a negative stride reaches before the pixel buffer"},
        // A tee that would draw into itself.
        {"var t = cairo_tee_surface_create(s); autodelete(t, \"cairo_surface_t\");"
         "cairo_tee_surface_add(t, t)",
         "the tee surface would draw into itself"},
        {"var t = cairo_tee_surface_create(s); autodelete(t, \"cairo_surface_t\");"
         "var u = cairo_tee_surface_create(t); autodelete(u, \"cairo_surface_t\");"
         "cairo_tee_surface_add(t, u)",
         "the tee surface would draw into itself"},
        {"cairo_add_font(\"short.ttf\", bytes(10), 11)",
         "the font data of 10 bytes is too short for 11 entries"},
    };
    for (const RefusalCase& c : cases) {
        GraphicsScript script;
        script.setForeignUserdata("literal", 4);
        script.setNullPointer("nothing");
        script.setPointer("unknownKind", &c);
        EXPECT_EQ(script.run(std::string(kPrologue) + c.call), std::string("ERROR: ") + c.error)
            << c.call;
    }
}

// cairo hands user data back as a bare address. Passed on as a context, a function or a buffer
// of unknown length it would let a script slip crash the process (a byte buffer painted as a
// context, used as a PNG writer, written 48 bytes into): it is refused wherever it would be
// read, whichever object kind the user data was kept on.
TEST(ArgumentChecks, UserDataComesBackAsAnAddressThatIsNeverRead) {
    const char* const stores[] = {
        "cairo_set_user_data(cr, key, b0, nothing); laundered <- cairo_get_user_data(cr, key)",
        "cairo_surface_set_user_data(s, key, b0, nothing);"
        "laundered <- cairo_surface_get_user_data(s, key)",
        "var p = cairo_pattern_create_rgb(0, 0, 0); autodelete(p, \"cairo_pattern_t\");"
        "cairo_pattern_set_user_data(p, key, b0, nothing);"
        "laundered <- cairo_pattern_get_user_data(p, key)",
        "var f = cairo_get_font_face(cr); cairo_font_face_set_user_data(f, key, b0, nothing);"
        "laundered <- cairo_font_face_get_user_data(f, key)",
        "var f = cairo_get_scaled_font(cr); cairo_scaled_font_set_user_data(f, key, b0, nothing);"
        "laundered <- cairo_scaled_font_get_user_data(f, key)",
    };
    struct Use {
        const char* call;
        const char* expected;
    };
    const Use uses[] = {
        {"cairo_paint(laundered)",
         "ERROR: parameter 1 is a pointer of unknown kind, not a cairo_t"},
        {"cairo_surface_write_to_png_stream(s, laundered, nothing)",
         "ERROR: parameter 2 is a pointer of unknown kind, not a function"},
        {"cairo_text_extents(cr, \"x\", laundered)",
         "ERROR: parameter 3 is a pointer of unknown kind, not a buffer"},
        {"cairo_matrixptr_get_xx(laundered)",
         "ERROR: parameter 1 is a pointer of unknown kind, not a buffer"},
        {"cairo_byteptr_size(laundered)",
         "ERROR: parameter 1 is a pointer of unknown kind, not a byte or double buffer"},
        {"cairo_set_source_surface(cr, laundered, 0, 0)",
         "ERROR: parameter 2 is a pointer of unknown kind, not a cairo_surface_t"},
        // Where the address is only compared or stored, it still passes.
        {"cairo_set_user_data(cr, laundered, laundered, nothing);"
         "print(cairo_get_user_data(cr, laundered) != null)",
         "true"},
    };
    for (const char* store : stores) {
        for (const Use& use : uses) {
            GraphicsScript script;
            script.setNullPointer("nothing");
            const std::string source = std::string(kPrologue) + "key <- bytes(1); b0 <- bytes(0);" +
                                       store + "\n" + use.call;
            EXPECT_EQ(script.run(source), use.expected) << store << "\n" << use.call;
        }
    }
}

TEST(ArgumentChecks, AcceptedWhereTheOperationGivesThemAMeaning) {
    GraphicsScript script;
    script.setNullPointer("nothing");
    EXPECT_EQ(script.run(std::string(kPrologue) + R"(
            // Null: destroying and referencing nothing, no user data, an unbounded recording.
            cairo_destroy(nothing); cairo_surface_destroy(nothing); cairo_path_destroy(nothing)
            cairo_byteptr_destroy(nothing); cairo_matrixptr_destroy(nothing)
            print(cairo_get_reference_count(nothing) + " ")
            var key = bytes(1); cairo_set_user_data(cr, key, nothing, nothing)
            var r = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nothing)
            autodelete(r, "cairo_surface_t"); print(cairo_surface_status(r) + " ")
            cairo_process_image_blur1(nothing); print(cairo_image_get_pixel(nothing, 0, 0) + " ")
            // A doubleptr is a matrix, a byteptr an integer, when long enough.
            var m = doubles(6); cairo_get_matrix(cr, m); print(cairo_doubleptr_get_value(m, 0))
            var exact = bytes(100)
            var t = cairo_image_surface_create_for_data(exact, CAIRO_FORMAT_ARGB32, 5, 5, 20)
            autodelete(t, "cairo_surface_t"); print(" " + cairo_surface_status(t))
            // An image's pixels, as far as they reach (8 x 8 x 4 bytes): xx = 1.0 lands in pixel 1.
            cairo_get_matrix(cr, cairo_image_surface_get_data(s))
            print(" " + cairo_image_get_pixel(s, 1, 0))
        )"),
              "0 0 0 1 0 1072693248");
}

} // namespace
