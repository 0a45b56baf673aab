// Drawing operations of the system's own, under the natives' "cairo_" prefix: the "gamma1"
// tone map (input levels lo..hi, then the curve y = t + k t (t - 1)) on colours and on image
// pixels, a blur, a pixel reader, PNG images and fonts from memory, and a substring test.
//
// The pixel operations work on 32-bit image surfaces (ARGB32, RGB24) in place, on the bytes as
// stored (premultiplied for ARGB32); they neither flush nor mark the surface dirty, and ignore
// other surfaces and a null address.
#pragma once

#include <cstdint>

#include <cairo.h>

#include "graphics/natives/NativeThunk.h"

namespace tinelo {

// The tone map of one colour component, in 0 to 1.
double gamma1_channel(double cv, double lo, double hi, double k);

void cairo_set_source_rgb_gamma1(cairo_t* cr, double r, double g, double b, double lo, double hi,
                                 double k);
void cairo_set_source_rgba_gamma1(cairo_t* cr, double r, double g, double b, double a, double lo,
                                  double hi, double k);
cairo_pattern_t* cairo_pattern_create_rgb_gamma1(double r, double g, double b, double lo, double hi,
                                                 double k);
cairo_pattern_t* cairo_pattern_create_rgba_gamma1(double r, double g, double b, double a, double lo,
                                                  double hi, double k);
void cairo_pattern_add_color_stop_rgb_gamma1(cairo_pattern_t* pattern, double offset, double r,
                                             double g, double b, double lo, double hi, double k);
void cairo_pattern_add_color_stop_rgba_gamma1(cairo_pattern_t* pattern, double offset, double r,
                                              double g, double b, double a, double lo, double hi,
                                              double k);

// The 8-bit form of the tone map on the colour bytes of every pixel; alpha is left alone.
void cairo_process_image_gamma1(cairo_surface_t* surface, double lo, double hi, double k);
// Halving passes forward and back along every row, then every column, all four bytes.
void cairo_process_image_blur1(cairo_surface_t* surface);
// The raw 32-bit pixel at (x, y); 0 outside the image, for other surfaces and for null.
int32_t cairo_image_get_pixel(cairo_surface_t* surface, int x, int y);

// Decodes the PNG in the `length` bytes at `data`; cairo's error surface when it cannot.
cairo_surface_t* cairo_image_surface_create_from_png_data(const unsigned char* data,
                                                          int32_t length);
// Registers a font held in memory with the process-wide registry, which keeps a copy.
void cairo_add_font(const char* name, const unsigned char* data, int32_t size);

bool cairo_strstr(const char* haystack, const char* needle);

namespace natives {

// The script forms: a length beyond a buffer whose length the natives know is not read. For
// a PNG that gives cairo's read error (its error surface); a font is refused with a script
// error.
cairo_surface_t* imageSurfaceCreateFromPngData(ArrayArg<const unsigned char> data, int32_t length);
void addFont(const char* name, ArrayArg<const unsigned char> data, int32_t size);

} // namespace natives

} // namespace tinelo
