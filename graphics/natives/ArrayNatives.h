// The cairo natives whose arguments include an array with a count: the count is checked
// against the array's length where the natives know it (buffers they made, userdata payloads),
// so a slip in a script gives a script error instead of a read or write past the buffer.
#pragma once

#include <cairo.h>

#include "graphics/natives/NativeThunk.h"

namespace tinelo::natives {

void setDash(cairo_t* cr, ArrayArg<const double> dashes, int count, double offset);
// Writes cairo_get_dash_count (cr) doubles.
void getDash(cairo_t* cr, ArrayArg<double> dashes, double* offset);
// The glyph natives on a context also make the font checks of TextScale.h.
void showGlyphs(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count);
void glyphPath(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count);
void glyphExtents(cairo_t* cr, ArrayArg<const cairo_glyph_t> glyphs, int count,
                  cairo_text_extents_t* extents);
void scaledFontGlyphExtents(cairo_scaled_font_t* font, ArrayArg<const cairo_glyph_t> glyphs,
                            int count, cairo_text_extents_t* extents);
// The pixels must hold height rows of stride bytes; a negative stride (rows running upward
// from data) is refused for a buffer whose length is known, since it reaches before it.
cairo_surface_t* imageSurfaceCreateForData(ArrayArg<unsigned char> data, cairo_format_t format,
                                           int width, int height, int stride);

} // namespace tinelo::natives
