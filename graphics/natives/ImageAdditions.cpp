// The tone map, pixel operations, PNG and fonts from memory, and the substring test.
#include "graphics/natives/ImageAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/fonts/FontPatterns.h"
#include "graphics/natives/FinishedSurfaces.h"
#include "graphics/natives/NativeError.h"

namespace tinelo {

namespace {

// The pixel memory of a 32-bit image surface, or none.
struct Pixels {
    unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Fills `pixels` only for a live surface in a 32-bit format with reachable memory. Answers false
// for null, a finished surface, any other format or null data, and callers then leave the surface
// untouched.
bool imagePixels(cairo_surface_t* surface, Pixels* pixels) {
    if (!surface || isSurfaceFinished(surface))
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
        return false;
    pixels->data = cairo_image_surface_get_data(surface);
    pixels->width = cairo_image_surface_get_width(surface);
    pixels->height = cairo_image_surface_get_height(surface);
    pixels->stride = cairo_image_surface_get_stride(surface);
    return pixels->data != nullptr;
}

unsigned char* pixelAt(const Pixels& pixels, int x, int y) {
    // Offsets are widened to ptrdiff_t so that y times stride cannot overflow int on large images.
    // For stride 1024, x 3 and y 2 the offset is 2 × 1024 + 12 = 2060.
    return pixels.data + static_cast<ptrdiff_t>(y) * pixels.stride + 4 * static_cast<ptrdiff_t>(x);
}

// product + 0.0001 truncated toward zero, held within 32 bits (NaN gives 0).
int64_t levelParameter(float product) {
    // The 0.0001 lifts a product that float rounding left just under an integer, such as 50.99999,
    // up to it, so truncation gives 51 rather than 50.
    const double value = static_cast<double>(product) + 0.0001;
    // The negated comparison is also true for NaN, which is why the NaN test sits inside this
    // branch.
    if (!(value > std::numeric_limits<int32_t>::min()))
        return std::isnan(value) ? 0 : std::numeric_limits<int32_t>::min();
    if (!(value < std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

int64_t clampByte(int64_t v) {
    return std::clamp<int64_t>(v, 0, 255);
}

// One halving step: each byte of p becomes the mean of itself and the same byte of prev,
// and prev becomes the new p.
void halve(unsigned char* p, unsigned char* prev) {
    for (int c = 0; c < 4; ++c)
        p[c] = static_cast<unsigned char>((p[c] + prev[c]) >> 1);
    std::memcpy(prev, p, 4);
}

// A forward then a backward pass over `count` pixels `step` bytes apart.
void blurLine(unsigned char* first, int count, ptrdiff_t step) {
    if (count < 1)
        return;
    unsigned char prev[4];
    // Seeding prev with the first pixel leaves that pixel unchanged on the forward pass. Each
    // later pixel then mixes in a decaying share of those before it, and the backward pass, seeded
    // with the last pixel, does the same from the other side.
    std::memcpy(prev, first, 4);
    for (int i = 0; i < count; ++i)
        halve(first + i * step, prev);
    std::memcpy(prev, first + (count - 1) * step, 4);
    for (int i = count - 1; i >= 0; --i)
        halve(first + i * step, prev);
}

struct PngReader {
    const unsigned char* next;
    // Signed, so a negative length reads nothing, like an exhausted one.
    int32_t remaining;
};

// Past the end of the data the last read is filled with zeros, the next one fails.
cairo_status_t readPngBytes(void* closure, unsigned char* destination, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (length == 0)
        return CAIRO_STATUS_SUCCESS;
    if (reader->remaining <= 0)
        return CAIRO_STATUS_READ_ERROR;
    unsigned int count = length;
    // A short final read zeroes the whole destination first, so the bytes beyond the data are
    // defined. `remaining` then drops to 0, and the next call fails.
    if (length > static_cast<unsigned int>(reader->remaining)) {
        std::memset(destination, 0, length);
        count = static_cast<unsigned int>(reader->remaining);
    }
    std::memcpy(destination, reader->next, count);
    reader->next += count;
    reader->remaining -= static_cast<int32_t>(count);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

double gamma1_channel(double cv, double lo, double hi, double k) {
    const double range = hi - lo;
    const double d = cv - lo;
    if (d <= 0.0)
        return 0.0;
    // A span of at most 0.001 in magnitude is not divided by; the distance above lo is used as t
    // directly.
    double t = std::fabs(range) > 0.001 ? d / range : d;
    t = std::min(t, 1.0);
    // For k 0.5 and t 0.5, y = (0.25 − 0.5) × 0.5 + 0.5 = 0.375. A positive k darkens the middle
    // tones, while t 0 and t 1 stay fixed.
    const double y = (t * t - t) * k + t;
    return y > 1.0 ? 1.0 : std::max(y, 0.0);
}

void cairo_set_source_rgb_gamma1(cairo_t* cr, double r, double g, double b, double lo, double hi,
                                 double k) {
    // Only the colour components pass through the tone map; alpha and stop offsets go to cairo
    // unchanged.
    cairo_set_source_rgb(cr, gamma1_channel(r, lo, hi, k), gamma1_channel(g, lo, hi, k),
                         gamma1_channel(b, lo, hi, k));
}

void cairo_set_source_rgba_gamma1(cairo_t* cr, double r, double g, double b, double a, double lo,
                                  double hi, double k) {
    cairo_set_source_rgba(cr, gamma1_channel(r, lo, hi, k), gamma1_channel(g, lo, hi, k),
                          gamma1_channel(b, lo, hi, k), a);
}

cairo_pattern_t* cairo_pattern_create_rgb_gamma1(double r, double g, double b, double lo, double hi,
                                                 double k) {
    return cairo_pattern_create_rgb(gamma1_channel(r, lo, hi, k), gamma1_channel(g, lo, hi, k),
                                    gamma1_channel(b, lo, hi, k));
}

cairo_pattern_t* cairo_pattern_create_rgba_gamma1(double r, double g, double b, double a, double lo,
                                                  double hi, double k) {
    return cairo_pattern_create_rgba(gamma1_channel(r, lo, hi, k), gamma1_channel(g, lo, hi, k),
                                     gamma1_channel(b, lo, hi, k), a);
}

void cairo_pattern_add_color_stop_rgb_gamma1(cairo_pattern_t* pattern, double offset, double r,
                                             double g, double b, double lo, double hi, double k) {
    cairo_pattern_add_color_stop_rgb(pattern, offset, gamma1_channel(r, lo, hi, k),
                                     gamma1_channel(g, lo, hi, k), gamma1_channel(b, lo, hi, k));
}

void cairo_pattern_add_color_stop_rgba_gamma1(cairo_pattern_t* pattern, double offset, double r,
                                              double g, double b, double a, double lo, double hi,
                                              double k) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, gamma1_channel(r, lo, hi, k),
                                      gamma1_channel(g, lo, hi, k), gamma1_channel(b, lo, hi, k),
                                      a);
}

void cairo_process_image_gamma1(cairo_surface_t* surface, double lo, double hi, double k) {
    if (!surface)
        return;
    // The parameters cross as single-precision floats.
    const float flo = static_cast<float>(lo);
    const float fhi = static_cast<float>(hi);
    const float fk = static_cast<float>(k);
    // Bails out early when the rounded parameters amount to the identity, before the surface is
    // read.
    if (std::fabs(flo) < 0.0001f && std::fabs(fhi - 1.0f) < 0.0001f && std::fabs(fk) < 0.0001f)
        return; // the identity
    Pixels pixels;
    if (!imagePixels(surface, &pixels))
        return;

    // 8.8 fixed point for the curve, 16.16 for the levels; 64-bit products throughout.
    const int64_t K = levelParameter(fk * 256.0f);
    const int64_t L = levelParameter(flo * 255.0f);
    const int64_t T = levelParameter(255.0f * fhi);
    // S is 255 in 16.16 fixed point divided by the level span (16711680 is 255 × 65536). For lo
    // 0.2 and hi 0.8, L is 51, T is 204 and S is 109226, so byte 128 maps to (77 × 109226) >> 16 =
    // 128. With L at or above T, S is 1, and for L in 0 to 255 every colour byte comes out 0.
    const int64_t S = L < T ? 16711680 / (T - L) : 1;

    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            unsigned char* p = pixelAt(pixels, x, y);
            // Only bytes 0 to 2 of each pixel are mapped; byte 3 is never written.
            for (int c = 0; c < 3; ++c) {
                const int64_t b = p[c];
                int64_t v = b <= L ? 0 : clampByte(((b - L) * S) >> 16);
                if (K != 0)
                    v = clampByte((((((v * v) >> 8) - v) * K) >> 8) + v);
                p[c] = static_cast<unsigned char>(v);
            }
        }
    }
}

void cairo_process_image_blur1(cairo_surface_t* surface) {
    Pixels pixels;
    if (!imagePixels(surface, &pixels))
        return;
    // All rows are blurred before any column, so each column pass works on bytes the row passes
    // already changed.
    for (int y = 0; y < pixels.height; ++y)
        blurLine(pixelAt(pixels, 0, y), pixels.width, 4);
    for (int x = 0; x < pixels.width; ++x)
        blurLine(pixelAt(pixels, x, 0), pixels.height, pixels.stride);
}

int32_t cairo_image_get_pixel(cairo_surface_t* surface, int x, int y) {
    Pixels pixels;
    if (!imagePixels(surface, &pixels))
        return 0;
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
        return 0;
    uint32_t word = 0;
    // Copying the four bytes avoids reading pixel memory through an int pointer. The word comes
    // back in the machine's byte order.
    std::memcpy(&word, pixelAt(pixels, x, y), sizeof word);
    return static_cast<int32_t>(word);
}

cairo_surface_t* cairo_image_surface_create_from_png_data(const unsigned char* data,
                                                          int32_t length) {
    // The reader lives on the stack; this is sound because cairo reads the whole stream before
    // create_from_png_stream returns.
    PngReader reader{data, length};
    return cairo_image_surface_create_from_png_stream(readPngBytes, &reader);
}

void cairo_add_font(const char* name, const unsigned char* data, int32_t size) {
    FcConfigAppFontAddMemory(nullptr, name, data, size, 1);
}

bool cairo_strstr(const char* haystack, const char* needle) {
    // An empty needle always matches, because std::strstr answers the haystack for it.
    return std::strstr(haystack, needle) != nullptr;
}

namespace natives {

cairo_surface_t* imageSurfaceCreateFromPngData(ArrayArg<const unsigned char> data, int32_t length) {
    // Nothing is read: cairo's first read fails and it answers its read-error surface.
    if (data.knownBytes >= 0 && length > data.knownBytes)
        length = 0;
    return cairo_image_surface_create_from_png_data(data.data, length);
}

void addFont(const char* name, ArrayArg<const unsigned char> data, int32_t size) {
    // Checks the size against the buffer before the font registry reads any of it.
    data.require(size, "the font data");
    cairo_add_font(name, data.data, size);
}

} // namespace natives

} // namespace tinelo
