// The source of a context, without the patterns cairo 1.16 leaks on two error paths.
#pragma once

#include <cairo.h>

namespace tinelo::natives {

// cairo answers a context in error with a new pattern carrying the error, which nobody owns:
// the script receives it as a borrowed source and never frees it. The native keeps one error
// pattern per status for the process, as cairo keeps its error objects, and answers that one
// (error patterns ignore every change).
cairo_pattern_t* getSource(cairo_t* cr);

// cairo_set_source_surface with a surface in error puts the context in error but keeps the
// error pattern it made for the surface; the native puts the context in the same error
// through cairo_set_source and frees the pattern.
void setSourceSurface(cairo_t* cr, cairo_surface_t* surface, double x, double y);

} // namespace tinelo::natives
