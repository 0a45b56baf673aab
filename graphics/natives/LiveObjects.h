// The cairo objects that scripts hold, across every VM of the process.
//
// cairo_debug_reset_static_data frees cairo's font caches under whatever still uses them: with
// a context (or a font face, scaled font, surface or pattern) alive it aborts the process on an
// assertion, or leaves the living objects pointing at freed memory. So the natives mark every
// such object they hand to a script, and the reset is refused while a marked object is in use.
#pragma once

#include <cairo.h>

namespace tinelo {

// Marks the object (once; later calls do nothing) until cairo destroys it. Null and cairo's
// static error objects are not marked.
void markLiveObject(cairo_t* object);
void markLiveObject(cairo_surface_t* object);
void markLiveObject(cairo_pattern_t* object);
void markLiveObject(cairo_font_face_t* object);
void markLiveObject(cairo_scaled_font_t* object);

// Whether a marked object is still alive. A scaled font whose last reference went waits in
// cairo's cache (the reset empties it) and does not count. cairo's caches also hold a few
// other objects: the scaled font it made last, the font faces of the scaled fonts they keep.
// Those count as alive, so the reset may be refused where it would have been safe, never
// allowed where it is not.
bool anyMarkedObjectAlive();

} // namespace tinelo
