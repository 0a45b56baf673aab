// Text at the scales FreeType can set, without what cairo 1.16 does past them.
//
// When FreeType refuses the size a new scaled font asks for, cairo puts the font face in error
// for good (no text is drawn with it again, in any context of the process), and its FreeType
// backend frees the scaled font without finishing it: the glyph table stays allocated and the
// reference on the face is never given back, so a later cairo_debug_reset_static_data aborts
// the process on the face. FreeType sizes a font up to 65535 pixels per em. So the natives that
// have cairo make a scaled font refuse a larger scale, and glyphs are never shown into a
// recording surface, whose replay makes new scaled fonts at the replay's scale, which no native
// sees (cairo_text_path and cairo_fill put text into a recording as a path).
#pragma once

#include <cairo.h>

namespace tinelo::natives {

// The most pixels per em, in any direction, that the natives let cairo ask FreeType for.
constexpr double kLargestFontScale = 65535;

// Raises NativeError unless the font scale (fontMatrix, then ctm) stretches no direction past
// kLargestFontScale.
void checkFontScale(const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm);
// The same for the scaled font the context draws text with: its font matrix, then its
// transformation and its target's device scale.
void checkFontScale(cairo_t* cr);
// Raises NativeError when glyphs shown on the context would be recorded: its target, or its
// current group's, is a recording surface or a tee that draws into one.
void checkGlyphsNotRecorded(cairo_t* cr);

// cairo's natives that make a scaled font, after the checks above.
void showText(cairo_t* cr, const char* utf8);
void textPath(cairo_t* cr, const char* utf8);
void textExtents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents);
void fontExtents(cairo_t* cr, cairo_font_extents_t* extents);
cairo_scaled_font_t* getScaledFont(cairo_t* cr);
cairo_scaled_font_t* scaledFontCreate(cairo_font_face_t* face, const cairo_matrix_t* fontMatrix,
                                      const cairo_matrix_t* ctm,
                                      const cairo_font_options_t* options);

} // namespace tinelo::natives
