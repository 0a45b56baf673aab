// Writes a cairo ARGB32 image as an 8-bit RGBA PNG without interlacing.
//
// cairo's own PNG writer drops the alpha channel of an image that happens to be opaque;
// the GUI script's images are RGBA whatever their pixels, so they are written here.
#pragma once

#include <string>

#include <cairo.h>

namespace tinelo::imagegen {

// False when the file cannot be written or the surface is not an ARGB32 image.
bool writeRgbaPng(cairo_surface_t* image, const std::string& path);

} // namespace tinelo::imagegen
