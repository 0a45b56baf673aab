// libFuzzer target for fonts from memory (the data a script registers with cairo_add_font):
// the registry reads the font's faces, and text is measured and drawn with each of them
// through cairo's FreeType backend, as the natives draw it. A registry of its own per input,
// so that inputs do not pile up in the process-wide one.
// Built by the fuzz build (tools/fuzz.sh); the ordinary build replays its seeds.
#include <cstdint>
#include <string>

#include <cairo-ft.h>
#include <cairo.h>

#include "graphics/fonts/FontRegistry.h"

namespace {

void drawWith(cairo_font_face_t* face, cairo_t* cr) {
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, 13.5);
    cairo_text_extents_t extents;
    cairo_font_extents_t fontExtents;
    const char* text = "Ag\xc3\xa9 0.5 \xe2\x82\xac\xef\xac\x81";
    cairo_text_extents(cr, text, &extents);
    cairo_font_extents(cr, &fontExtents);
    cairo_move_to(cr, 2, 20);
    cairo_show_text(cr, text);
    cairo_text_path(cr, "fi");
    cairo_fill(cr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    {
        tinelo::FontRegistry registry;
        registry.addFont("fuzz.ttf", data, static_cast<int32_t>(size), true);
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 32);
        cairo_t* cr = cairo_create(image);
        for (const auto& [key, entries] : registry.faces()) {
            for (const tinelo::FontFaceEntry& entry : entries) {
                if (entry.file != "fuzz.ttf")
                    continue;
                FT_Face ftFace = registry.openFace(entry);
                if (!ftFace)
                    continue;
                cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
                drawWith(face, cr);
                cairo_set_font_face(cr, nullptr);
                cairo_font_face_destroy(face);
            }
        }
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        // cairo keeps recently used fonts; let go of them while their faces are still open.
        cairo_debug_reset_static_data();
    }
    return 0;
}
