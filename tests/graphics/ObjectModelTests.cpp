// The script object model: pointer userdata, release hooks by kind name, and the buffers.
#include <cairo.h>

#include <gtest/gtest.h>

#include "graphics/natives/PointerUserdata.h"
#include "tests/graphics/GraphicsScript.h"

namespace {

using tinelo::PointerKind;
using tinelo::test::GraphicsScript;

struct ScriptCase {
    const char* script;
    const char* printed; // or "ERROR: <error>"
};

void runCases(GraphicsScript& script, std::initializer_list<ScriptCase> cases) {
    for (const ScriptCase& c : cases)
        EXPECT_EQ(script.run(c.script), c.printed) << c.script;
}

TEST(Buffers, CreateMeasureReadAndWrite) {
    GraphicsScript script;
    script.setForeignUserdata("foreign", 13);
    runCases(
        script,
        {
            {"var b = cairo_byteptr_create(0); autodelete(b, \"byteptr\");"
             "print(cairo_byteptr_size(b))",
             "0"},
            {"var b = cairo_byteptr_create(5.9); autodelete(b, \"char*\");"
             "print(cairo_byteptr_size(b))",
             "5"},
            {"var d = cairo_doubleptr_create(6); autodelete(d, \"doubleptr\");"
             "print(cairo_doubleptr_length(d));"
             "for (var i = 0; i < 6; i++) print(\" \" + cairo_doubleptr_get_value(d, i))",
             "6 0 0 0 0 0 0"},
            // The value crosses as a single-precision float; indices truncate toward zero.
            {"var d = cairo_doubleptr_create(2); autodelete(d, \"double*\");"
             "cairo_doubleptr_set_value(d, 0, 0.1); cairo_doubleptr_set_value(d, 1.9, 7);"
             "print((cairo_doubleptr_get_value(d, 0) == 0.1) + \" \" +"
             "      cairo_doubleptr_get_value(d, 1))",
             "true 7"},
            {"var m = cairo_matrixptr_create(); autodelete(m, \"cairo_matrixptr\");"
             "cairo_matrix_init(m, 1, 2, 3, 4, 5, 6); cairo_matrixptr_set_y0(m, 9);"
             "print(cairo_matrixptr_get_xx(m) + \",\" + cairo_matrixptr_get_yx(m) + \",\" +"
             "      cairo_matrixptr_get_xy(m) + \",\" + cairo_matrixptr_get_yy(m) + \",\" +"
             "      cairo_matrixptr_get_x0(m) + \",\" + cairo_matrixptr_get_y0(m))",
             "1,2,3,4,5,9"},
            // Every pointer userdata carries 8 bytes; userdata_ptr gives the payload's address.
            {"var b = cairo_byteptr_create(3); autodelete(b, \"byteptr\");"
             "print(userdata_size(b) + \" \" + userdata_size(foreign) + \" \" +"
             "      userdata_size(userdata_ptr(foreign)))",
             "8 13 8"},
        });
}

TEST(Buffers, RefuseCountsAndIndicesOutsideTheBlock) {
    GraphicsScript script;
    runCases(
        script,
        {
            {"cairo_byteptr_create(-1)", "ERROR: a byte buffer cannot have a negative size"},
            {"cairo_doubleptr_create(-3)", "ERROR: a double buffer cannot have a negative length"},
            // (n + 1) x 8 bytes would need 33 bits.
            {"cairo_doubleptr_create(536870911)",
             "ERROR: a double buffer's size must fit in 32 bits"},
            {"var d = cairo_doubleptr_create(6); autodelete(d, \"doubleptr\");"
             "cairo_doubleptr_get_value(d, 6)",
             "ERROR: index 6 outside the double buffer of 6 elements"},
            {"var d = cairo_doubleptr_create(6); autodelete(d, \"doubleptr\");"
             "cairo_doubleptr_set_value(d, -1, 0)",
             "ERROR: index -1 outside the double buffer of 6 elements"},
            {"var d = cairo_doubleptr_create(0); autodelete(d, \"doubleptr\");"
             "cairo_doubleptr_get_value(d, 0)",
             "ERROR: index 0 outside the double buffer of 0 elements"},
        });
}

TEST(Autodelete, KindsSetReplaceAndClearHooks) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    {
        GraphicsScript script;
        sq_pushroottable(script.vm());
        sq_pushstring(script.vm(), "surface", -1);
        tinelo::pushPointer(script.vm(), surface, PointerKind::Surface);
        sq_newslot(script.vm(), -3, SQFalse);
        sq_pop(script.vm(), 1);

        // A live context holds two references to its target (its target and its original
        // target), so the count shows whether the hook destroyed the context.
        const auto references = [&] { return cairo_surface_get_reference_count(surface); };
        EXPECT_EQ(script.run("var cr = cairo_create(surface); autodelete(cr, \"cairo_t\")"), "");
        EXPECT_EQ(references(), 1u);
        EXPECT_EQ(script.run("var cr = cairo_create(surface); autodelete(cr, \"cairo_t\");"
                             "autodelete(cr, \"\"); cairo_destroy(cr)"),
                  "");
        EXPECT_EQ(references(), 1u);
        // A hook set again replaces the first: the reference is released once.
        sq_pushroottable(script.vm());
        sq_pushstring(script.vm(), "hostReference", -1);
        tinelo::pushPointer(script.vm(), cairo_surface_reference(surface), PointerKind::Surface);
        sq_newslot(script.vm(), -3, SQFalse);
        sq_pop(script.vm(), 1);
        EXPECT_EQ(references(), 2u);
        EXPECT_EQ(script.run("autodelete(hostReference, \"cairo_surface_t\");"
                             "autodelete(hostReference, \"cairo_surface_t\");"
                             "hostReference = null"),
                  "");
        EXPECT_EQ(references(), 1u);

        // A kind that differs only in case is unknown: the line on standard error, no hook
        // (the context keeps both references when its first userdata goes).
        testing::internal::CaptureStderr();
        EXPECT_EQ(script.run("var cr = cairo_create(surface); autodelete(cr, \"Cairo_t\");"
                             "copy <- cairo_reference(cr)"),
                  "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "autodelete(id,kind) call: Unknown destructor kind: Cairo_t\n");
        EXPECT_EQ(script.run("print(cairo_get_reference_count(copy));"
                             "cairo_destroy(copy); cairo_destroy(copy)"),
                  "2");
        EXPECT_EQ(references(), 1u);

        // Hooked objects still alive go when the VM closes.
        EXPECT_EQ(script.run("kept <- cairo_create(surface); autodelete(kept, \"cairo_t\")"), "");
        EXPECT_EQ(references(), 3u);
        script.close();
        EXPECT_EQ(references(), 1u);
    }
    cairo_surface_destroy(surface);
}

// Under LeakSanitizer (the sanitizer build of the suite) a hook that frees too little fails
// this test; a hook that frees the wrong thing fails it in any build.
TEST(Autodelete, EveryHookedKindIsReleasedWhenTheVmCloses) {
    GraphicsScript script;
    EXPECT_EQ(script.run(R"(
        kept <- []
        function keep(object, kind) { autodelete(object, kind); kept.append(object); return object }
        var s = keep(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8), "cairo_surface_t")
        var cr = keep(cairo_create(s), "cairo_t")
        cairo_push_group(cr); keep(cairo_pop_group(cr), "cairo_pattern_t")
        keep(cairo_pattern_create_for_surface(s), "cairo_pattern_t")
        var extents = cairo_doubleptr_create(4); autodelete(extents, "doubleptr")
        keep(cairo_recording_surface_create(CAIRO_CONTENT_COLOR, extents), "cairo_surface_t")
        keep(cairo_matrixptr_create(), "cairo_matrixptr"); keep(cairo_matrixptr_create(), "cairo_matrix_t")
        var r = keep(pixman_region32_t_create(), "pixman_region32_t")
        for (var i = 0; i < 20; i++) pixman_region32_add_rectangle(r, i * 3, i * 2, 2, 2)
        keep(cairo_doubleptr_create(6), "doubleptr"); keep(cairo_doubleptr_create(1), "double*")
        foreach (kind in ["byteptr", "byte*", "charptr", "char*"]) keep(cairo_byteptr_create(3), kind)
        print(kept.len())
    )"),
              "14");
    script.close();
}

TEST(Autodelete, RefusesHooksThatWouldMisreadTheObject) {
    GraphicsScript script;
    script.setForeignUserdata("literal", 8);
    script.setNullPointer("nothing");
    runCases(
        script,
        {
            // The hooks read an address from the payload: only pointer userdata of ours.
            {"autodelete(literal, \"byteptr\")",
             "ERROR: parameter 1 is not a pointer made by the graphics natives"},
            {"autodelete(literal, \"\"); print(\"cleared\")", "cleared"},
            {"var b = cairo_byteptr_create(1); autodelete(b, \"byteptr\");"
             "autodelete(b, \"cairo_t\")",
             "ERROR: parameter 1 is a byte or double buffer, which a \"cairo_t\" hook cannot "
             "release"},
            {"var b = cairo_byteptr_create(24); autodelete(b, \"byteptr\");"
             "autodelete(b, \"pixman_region32_t\")",
             "ERROR: parameter 1 is a byte or double buffer, which a \"pixman_region32_t\" hook "
             "cannot release"},
            {"var r = pixman_region32_t_create(); autodelete(r, \"pixman_region32_t\");"
             "autodelete(r, \"byteptr\")",
             "ERROR: parameter 1 is a region, which a \"byteptr\" hook cannot release"},
            {"var p = userdata_ptr(literal); autodelete(p, \"byte*\")",
             "ERROR: parameter 1 is a userdata payload, which a \"byte*\" hook cannot release"},
            // A null address is released without any library call.
            {"autodelete(nothing, \"cairo_t\"); autodelete(nothing, \"\");"
             "autodelete(nothing, \"pixman_region32_t\"); print(\"released\")",
             "released"},
            {"var s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);"
             "autodelete(s, \"cairo_surface_t\"); var cr = cairo_create(s);"
             "autodelete(cr, \"cairo_t\"); var key = cairo_byteptr_create(1);"
             "autodelete(key, \"byteptr\"); var absent = cairo_get_user_data(cr, key);"
             "autodelete(absent, \"cairo_t\"); absent = null; print(\"released\")",
             "released"},
            // User data hands back an address of unknown kind: it may be anything, so no hook
            // releases it (the context released as a buffer, the buffer destroyed as a device).
            {"var s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);"
             "autodelete(s, \"cairo_surface_t\"); var key = cairo_byteptr_create(1);"
             "autodelete(key, \"byteptr\"); cairo_surface_set_user_data(s, key, key, nothing);"
             "autodelete(cairo_surface_get_user_data(s, key), \"cairo_device_t\")",
             "ERROR: parameter 1 is a pointer of unknown kind, which a \"cairo_device_t\" hook "
             "cannot release"},
        });
}

} // namespace
