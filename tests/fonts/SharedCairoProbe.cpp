// A plug-in-like shared object: the shared cairo plus our fontconfig-style functions.
// It draws with a family only the registry knows and hands the pixels back.
#include <cstring>

#include <cairo.h>

#include "graphics/fonts/FontPatterns.h"
#include "tests/fonts/TestFonts.h"

// Default visibility lets dlsym find this symbol. It returns -1 if the font cannot be registered,
// and otherwise cairo's status after drawing, 0 on success. Glyph 'A' of the built font is the
// single box given here.
extern "C" __attribute__((visibility("default"))) int
tinelo_probe_draw_blocks(unsigned char* gray, int width, int height) {
    const auto font =
        tinelo::test::makeTestFont({{"Tinelo Blocks", "Regular", 0, {{100, 0, 300, 700}}}});
    if (FcConfigAppFontAddMemory(nullptr, "probe-blocks.ttf", font.data(),
                                 static_cast<int>(font.size()), 1) < 0) {
        return -1;
    }
    // RGB24 keeps each pixel in a native-endian 32-bit word. Black drawn on white makes every
    // channel equal, so the low byte alone serves as gray.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Tinelo Blocks", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 100);
    cairo_move_to(cr, 20, 120);
    cairo_show_text(cr, "A");
    // The status is read before cairo_destroy, since the context is gone afterwards.
    const int status = cairo_status(cr);
    cairo_destroy(cr);
    // Flushing is needed before the pixel data is read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            // memcpy reads the 32-bit word without relying on the buffer's alignment.
            std::memcpy(&pixel, data + y * stride + 4 * x, 4);
            gray[y * width + x] = static_cast<unsigned char>(pixel & 0xFF);
        }
    }
    cairo_surface_destroy(surface);
    return status;
}
