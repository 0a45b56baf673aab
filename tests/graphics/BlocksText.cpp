/*
 * Draws the blocks font's 'A' through a script and turns the drawing into one gray byte per pixel
 * for checkBar. The font bytes go in as a byteptr slot and the family name as a string slot. The
 * script registers the font, draws, and leaves `image` in the root table, and its pixels are then
 * read directly through cairo.
 */
#include "tests/graphics/BlocksText.h"

#include <cairo.h>

#include "tests/fonts/TestFonts.h"
#include "tests/graphics/GraphicsScript.h"

namespace tinelo::test {

std::vector<unsigned char> drawBlocksText(const char* family, std::string* error) {
    GraphicsScript script;
    // One face whose only glyph outline is the rectangle x 100..300, y 0..700 in font units, the
    // bar that checkBar expects at x 30..50, y 50..120 once drawn at size 100 from (20, 120).
    script.setBytes("blocks", makeTestFont({{kBlocksFamily, "Regular", 0, {{100, 0, 300, 700}}}}));
    // Root table, key, value: sq_newslot at -3 adds `family` to the root table, and the pop that
    // follows removes the root table so the stack is balanced again.
    sq_pushroottable(script.vm());
    sq_pushstring(script.vm(), "family", -1);
    sq_pushstring(script.vm(), family, -1);
    sq_newslot(script.vm(), -3, SQFalse);
    sq_pop(script.vm(), 1);
    *error = script.run(R"(
        cairo_add_font("natives-blocks.ttf", blocks, cairo_byteptr_size(blocks))
        image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 120, 140)
        autodelete(image, "cairo_surface_t")
        var cr = cairo_create(image); autodelete(cr, "cairo_t")
        cairo_set_source_rgb(cr, 1, 1, 1); cairo_paint(cr); cairo_set_source_rgb(cr, 0, 0, 0)
        cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL)
        cairo_set_font_size(cr, 100); cairo_move_to(cr, 20, 120); cairo_show_text(cr, "A")
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) throw cairo_status_to_string(cairo_status(cr))
        cairo_surface_flush(image)
    )");
    std::vector<unsigned char> gray;
    if (!error->empty())
        return gray;
    // `image` was declared with <-, so it is still a root slot after the run and its surface is
    // alive while the script is.
    auto* image = static_cast<cairo_surface_t*>(script.pointer("image").address);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    gray.resize(kTextWidth * kTextHeight);
    // The surface is 120 x 140, exactly kTextWidth x kTextHeight, so every index stays inside the
    // image; rows are stepped by the stride and not by 4 * width.
    for (int y = 0; y < kTextHeight; ++y) {
        for (int x = 0; x < kTextWidth; ++x)
            gray[y * kTextWidth + x] = data[y * stride + 4 * x]; // the blue byte
    }
    return gray;
}

} // namespace tinelo::test
