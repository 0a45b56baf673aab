// Tee surfaces without cycles.
#include "graphics/natives/TeeNatives.h"

#include <cairo-tee.h>

#include "graphics/natives/NativeError.h"

namespace tinelo::natives {

namespace {

// Whether drawing into `surface` reaches `tee`: it is the tee, or a tee whose master or
// targets reach it.
bool reaches(cairo_surface_t* surface, cairo_surface_t* tee, int depth) {
    if (surface == tee)
        return true;
    if (depth > 64 || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_TEE)
        return false;
    for (unsigned int i = 0;; ++i) {
        cairo_surface_t* member = cairo_tee_surface_index(surface, i);
        if (cairo_surface_status(member) != CAIRO_STATUS_SUCCESS)
            return false; // past the last member
        if (reaches(member, tee, depth + 1))
            return true;
    }
}

} // namespace

void teeSurfaceAdd(cairo_surface_t* tee, cairo_surface_t* target) {
    if (cairo_surface_get_type(tee) == CAIRO_SURFACE_TYPE_TEE && reaches(target, tee, 0))
        throw NativeError("the tee surface would draw into itself");
    cairo_tee_surface_add(tee, target);
}

} // namespace tinelo::natives
