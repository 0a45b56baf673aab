// Tee surfaces: what drawing into one reaches, and cairo_tee_surface_add refusing a surface
// through which the tee would reach itself.
//
// cairo takes any surface: a tee added to itself (or to a tee it feeds) would draw into
// itself without end and keep itself alive.
#pragma once

#include <functional>

#include <cairo.h>

namespace tinelo::natives {

// Whether drawing into `surface` draws into a surface that `match` accepts: the surface itself
// or, for a tee, its master and targets and, through tees among them, theirs. Past 64 tees
// nested in one another the answer is `deeper`.
bool drawsInto(cairo_surface_t* surface, const std::function<bool(cairo_surface_t*)>& match,
               bool deeper);

void teeSurfaceAdd(cairo_surface_t* tee, cairo_surface_t* target);

} // namespace tinelo::natives
