// Array arguments checked against their counts.
#include "graphics/natives/ArrayNatives.h"

#include "graphics/natives/TextScale.h"

namespace tinelo::natives {

// The count is checked against the array before cairo reads count doubles from it.
void setDash(cairo_t* cr, ArrayArg<const double> dashes, int count, double offset) {
    dashes.require(count, "the dash array");
    cairo_set_dash(cr, dashes.data, count, offset);
}

// The length needed comes from the context's current dash count, since cairo_get_dash writes that
// many doubles and takes no count of its own.
void getDash(cairo_t* cr, ArrayArg<double> dashes, double* offset) {
    dashes.require(cairo_get_dash_count(cr), "the dash array");
    cairo_get_dash(cr, dashes.data, offset);
}

// Only this native also calls checkGlyphsNotRecorded. glyphPath and glyphExtents make the font
// scale check alone.
void showGlyphs(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count) {
    glyphs.require(count, "the glyph array");
    checkFontScale(cr);
    checkGlyphsNotRecorded(cr);
    cairo_show_glyphs(cr, glyphs.data, count);
}

void glyphPath(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count) {
    glyphs.require(count, "the glyph array");
    checkFontScale(cr);
    cairo_glyph_path(cr, glyphs.data, count);
}

void glyphExtents(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count,
                  cairo_text_extents_t* extents) {
    glyphs.require(count, "the glyph array");
    checkFontScale(cr);
    cairo_glyph_extents(cr, glyphs.data, count, extents);
}

// This native takes a scaled font rather than a context, so no context font checks are made.
void scaledFontGlyphExtents(cairo_scaled_font_t* font, ArrayArg<const cairo_glyph_t> glyphs,
                            int count, cairo_text_extents_t* extents) {
    glyphs.require(count, "the glyph array");
    cairo_scaled_font_glyph_extents(font, glyphs.data, count, extents);
}

cairo_surface_t* imageSurfaceCreateForData(ArrayArg<unsigned char> data, cairo_format_t format,
                                           int width, int height, int stride) {
    // With a negative stride and more than one row, row 1 lies before data. A single row touches
    // only data itself, so it passes.
    if (data.knownBytes >= 0 && stride < 0 && height > 1)
        throw NativeError("a negative stride reaches before the pixel buffer");
    // The product is taken in 64 bits: 50000 rows of 50000 bytes need 2500000000 bytes, past int's
    // range. With 100 rows of stride 400, 40000 bytes are required.
    if (height > 0 && stride > 0)
        data.require(int64_t{height} * stride, "the pixel buffer");
    return cairo_image_surface_create_for_data(data.data, format, width, height, stride);
}

} // namespace tinelo::natives
