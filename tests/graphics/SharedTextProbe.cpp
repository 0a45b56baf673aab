// A plug-in-like module: the natives over the shared cairo. The test loads it into a process
// that has loaded the system's fontconfig first, as GTK and Qt hosts have.
#include <cstring>
#include <string>
#include <vector>

#include <cairo.h>

#include "tests/graphics/BlocksText.h"

namespace {

void copyOut(const std::vector<unsigned char>& gray, unsigned char* out) {
    std::memcpy(out, gray.data(), gray.size());
}

} // namespace

// Draws the blocks text through a script and the natives; 0, or -1 with the script's error.
extern "C" __attribute__((visibility("default"))) int
tinelo_probe_draw_with_natives(const char* family, unsigned char* gray, char* error, int size) {
    std::string text;
    const std::vector<unsigned char> drawn = tinelo::test::drawBlocksText(family, &text);
    std::snprintf(error, static_cast<size_t>(size), "%s", text.c_str());
    if (drawn.empty())
        return -1;
    copyOut(drawn, gray);
    return 0;
}

// The same with cairo's own toy font face, which asks fontconfig for the family.
extern "C" __attribute__((visibility("default"))) int
tinelo_probe_draw_with_toy_face(const char* family, unsigned char* gray) {
    using namespace tinelo::test;
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTextWidth, kTextHeight);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 100);
    cairo_move_to(cr, 20, 120);
    cairo_show_text(cr, "A");
    const int status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < kTextHeight; ++y) {
        for (int x = 0; x < kTextWidth; ++x)
            gray[y * kTextWidth + x] = data[y * stride + 4 * x];
    }
    cairo_surface_destroy(image);
    return status;
}
