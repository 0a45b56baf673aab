// Font scales FreeType can set; no glyphs recorded.
#include "graphics/natives/TextScale.h"

#include <algorithm>
#include <cmath>

#include "graphics/natives/NativeError.h"
#include "graphics/natives/TeeNatives.h"

namespace tinelo::natives {

namespace {

// The most a matrix stretches a unit vector: its largest singular value. Not finite when the
// matrix overflows.
double largestStretch(const cairo_matrix_t& m) {
    // The squared singular values of a 2x2 matrix are (sum ± spread) / 2, with sum the squares of
    // all four entries and det the determinant; for a scale of 2 by 3, sum is 13, det 6 and spread
    // sqrt(169 - 144) = 5, so the result is sqrt((13 + 5) / 2) = 3.
    const double sum = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
    const double det = m.xx * m.yy - m.xy * m.yx;
    // Clamped at 0 because rounding can make sum * sum - 4 * det * det slightly negative when both
    // stretches are equal, as for a uniform scale.
    const double spread = std::sqrt(std::max(0.0, sum * sum - 4 * det * det));
    return std::sqrt((sum + spread) / 2);
}

bool isRecording(cairo_surface_t* surface) {
    return cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_RECORDING;
}

} // namespace

void checkFontScale(const cairo_matrix_t& fontMatrix, const cairo_matrix_t& ctm) {
    cairo_matrix_t scale;
    cairo_matrix_multiply(&scale, &fontMatrix, &ctm);
    // Written as a negated <= so that a NaN or infinite stretch from an overflowing matrix is
    // refused too.
    if (!(largestStretch(scale) <= kLargestFontScale))
        throw NativeError("the font scale is larger than FreeType can set");
}

void checkFontScale(cairo_t* cr) {
    cairo_matrix_t fontMatrix;
    cairo_matrix_t ctm;
    cairo_get_font_matrix(cr, &fontMatrix);
    cairo_get_matrix(cr, &ctm);
    double x = 1;
    double y = 1;
    // The device scale stays 1 by 1 unless cairo reports one, and it is read from the current
    // group's target, which is where the text lands.
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &x, &y);
    cairo_matrix_t device;
    cairo_matrix_init_scale(&device, x, y);
    cairo_matrix_t fontCtm;
    // cairo_matrix_multiply applies its first operand first, so fontCtm is the transformation
    // followed by the device scale, and the font matrix goes before both in the other overload.
    cairo_matrix_multiply(&fontCtm, &ctm, &device);
    checkFontScale(fontMatrix, fontCtm);
}

void checkGlyphsNotRecorded(cairo_t* cr) {
    // Tees nested too deep to look into count as recording.
    if (drawsInto(cairo_get_group_target(cr), isRecording, true))
        throw NativeError("text cannot be shown into a recording surface");
}

void showText(cairo_t* cr, const char* utf8) {
    checkFontScale(cr);
    checkGlyphsNotRecorded(cr);
    cairo_show_text(cr, utf8);
}

void textPath(cairo_t* cr, const char* utf8) {
    checkFontScale(cr);
    cairo_text_path(cr, utf8);
}

void textExtents(cairo_t* cr, const char* utf8, cairo_text_extents_t* extents) {
    checkFontScale(cr);
    cairo_text_extents(cr, utf8, extents);
}

void fontExtents(cairo_t* cr, cairo_font_extents_t* extents) {
    checkFontScale(cr);
    cairo_font_extents(cr, extents);
}

cairo_scaled_font_t* getScaledFont(cairo_t* cr) {
    checkFontScale(cr);
    return cairo_get_scaled_font(cr);
}

cairo_scaled_font_t* scaledFontCreate(cairo_font_face_t* face, const cairo_matrix_t* fontMatrix,
                                      const cairo_matrix_t* ctm,
                                      const cairo_font_options_t* options) {
    // Both matrices are dereferenced here before cairo sees them, so neither may be null.
    checkFontScale(*fontMatrix, *ctm);
    return cairo_scaled_font_create(face, fontMatrix, ctm, options);
}

} // namespace tinelo::natives
