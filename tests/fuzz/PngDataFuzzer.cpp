// libFuzzer target for PNG images from memory: any input decodes to an image surface or to
// cairo's error surface, reading nothing beyond the input, also when the script claims more
// bytes than its buffer holds. A decoded image then goes through the pixel operations.
// Built by the fuzz build (tools/fuzz.sh); the ordinary build replays its seeds.
#include <cstdint>
#include <cstring>
#include <vector>

#include <cairo.h>

#include "graphics/natives/ImageAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // A buffer of exactly the input's length, so that any read past it is caught.
    std::vector<unsigned char> bytes(data, data + size);
    tinelo::ArrayArg<const unsigned char> buffer{bytes.data(), static_cast<int64_t>(size)};
    const int32_t claims[] = {static_cast<int32_t>(size), static_cast<int32_t>(size) + 7};
    for (const int32_t length : claims) {
        cairo_surface_t* image = tinelo::natives::imageSurfaceCreateFromPngData(buffer, length);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            const int width = cairo_image_surface_get_width(image);
            const int height = cairo_image_surface_get_height(image);
            tinelo::cairo_image_get_pixel(image, width - 1, height - 1);
            if (static_cast<int64_t>(width) * height <= 1 << 16) {
                tinelo::cairo_process_image_gamma1(image, 0.1, 0.9, 0.5);
                tinelo::cairo_process_image_blur1(image);
            }
        }
        cairo_surface_destroy(image);
    }
    return 0;
}
