// The finished-surface mark.
#include "graphics/natives/FinishedSurfaces.h"

namespace tinelo {

namespace {

// Its address is the user-data key; the value stored under it only has to be non-null.
const cairo_user_data_key_t kFinishedKey{};

} // namespace

bool isSurfaceFinished(cairo_surface_t* surface) {
    return cairo_surface_get_user_data(surface, &kFinishedKey) != nullptr;
}

namespace natives {

void surfaceFinish(cairo_surface_t* surface) {
    cairo_surface_set_user_data(surface, &kFinishedKey, surface, nullptr);
    cairo_surface_finish(surface);
}

unsigned char* imageSurfaceGetData(cairo_surface_t* surface) {
    return isSurfaceFinished(surface) ? nullptr : cairo_image_surface_get_data(surface);
}

} // namespace natives

} // namespace tinelo
