// The finished-surface mark.
#include "graphics/natives/FinishedSurfaces.h"

#include <algorithm>
#include <cstdint>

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

NewPointer imageSurfaceGetData(cairo_surface_t* surface) {
    unsigned char* data =
        isSurfaceFinished(surface) ? nullptr : cairo_image_surface_get_data(surface);
    if (!data)
        return {nullptr, PointerKind::Pixels};
    // A negative stride (memory the script wrapped) reaches before the address: nothing after
    // it is known to be pixels then.
    const int64_t length = std::max<int64_t>(0, int64_t{cairo_image_surface_get_stride(surface)} *
                                                    cairo_image_surface_get_height(surface));
    return {data, PointerKind::Pixels,
            static_cast<uint32_t>(std::min<int64_t>(length, UINT32_MAX))};
}

} // namespace natives

} // namespace tinelo
