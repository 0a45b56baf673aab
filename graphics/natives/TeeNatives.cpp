// Tee surfaces without cycles.
#include "graphics/natives/TeeNatives.h"

#include <cairo-tee.h>

#include "graphics/natives/NativeError.h"

namespace tinelo::natives {

namespace {

// Depth bound for drawsInto: the outermost surface is depth 0, and a tee found at a depth above
// this answers with the caller's `deeper` without its members being inspected.
constexpr int kDeepestTee = 64;

bool drawsInto(cairo_surface_t* surface, const std::function<bool(cairo_surface_t*)>& match,
               bool deeper, int depth) {
    if (match(surface))
        return true;
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_TEE)
        return false;
    if (depth > kDeepestTee)
        return deeper;
    // The loop has no bound of its own; it ends only when cairo hands back a surface in error for
    // an index past the last member.
    for (unsigned int i = 0;; ++i) {
        cairo_surface_t* member = cairo_tee_surface_index(surface, i);
        if (cairo_surface_status(member) != CAIRO_STATUS_SUCCESS)
            return false; // past the last member
        if (drawsInto(member, match, deeper, depth + 1))
            return true;
    }
}

} // namespace

bool drawsInto(cairo_surface_t* surface, const std::function<bool(cairo_surface_t*)>& match,
               bool deeper) {
    return drawsInto(surface, match, deeper, 0);
}

void teeSurfaceAdd(cairo_surface_t* tee, cairo_surface_t* target) {
    const auto isTee = [tee](cairo_surface_t* surface) { return surface == tee; };
    // deeper is false, so a target nested past the depth bound is not refused; the walk starts at
    // the target because the cycle exists only if the target already reaches the tee.
    if (cairo_surface_get_type(tee) == CAIRO_SURFACE_TYPE_TEE && drawsInto(target, isTee, false))
        throw NativeError("the tee surface would draw into itself");
    cairo_tee_surface_add(tee, target);
}

} // namespace tinelo::natives
