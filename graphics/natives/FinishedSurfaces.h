// Finished surfaces, marked so that nothing reads their pixel memory.
//
// cairo_surface_finish frees an image surface's pixels (they belong to its pixman image), yet
// cairo_image_surface_get_data keeps answering their address. The natives that read pixel
// memory directly therefore ask whether a surface was finished through the natives' own
// cairo_surface_finish, which marks it with cairo user data first.
#pragma once

#include <cairo.h>

#include "graphics/natives/NativeThunk.h"

namespace tinelo {

bool isSurfaceFinished(cairo_surface_t* surface);

namespace natives {

// cairo_surface_finish, after marking the surface.
void surfaceFinish(cairo_surface_t* surface);
// cairo_image_surface_get_data; null for a finished surface. The pointer carries the pixels'
// length, so that they pass only where memory is read or written and only as far as they reach
// (never as a byte buffer, whose size word would be read before them, nor to a release hook).
NewPointer imageSurfaceGetData(cairo_surface_t* surface);

} // namespace natives

} // namespace tinelo
