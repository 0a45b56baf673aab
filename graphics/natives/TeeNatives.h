// cairo_tee_surface_add, refusing a surface through which the tee would reach itself.
//
// cairo takes any surface: a tee added to itself (or to a tee it feeds) would draw into
// itself without end and keep itself alive.
#pragma once

#include <cairo.h>

namespace tinelo::natives {

void teeSurfaceAdd(cairo_surface_t* tee, cairo_surface_t* target);

} // namespace tinelo::natives
