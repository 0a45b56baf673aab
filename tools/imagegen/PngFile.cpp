// RGBA PNG output through libpng: un-premultiplied, 8 bits a channel, no interlacing,
// no time stamp, so that the same pixels always give the same file.
#include "tools/imagegen/PngFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace tinelo::imagegen {

namespace {

// cairo keeps premultiplied native-endian 0xAARRGGBB words; PNG wants straight R, G, B, A.
std::vector<unsigned char> straightRgbaRows(cairo_surface_t* image) {
    // The sizes come from the surface itself, so the rows match whatever canvas was drawn.
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // Rows are packed at exactly width * 4 bytes with no stride padding; the row pointers below
    // depend on this layout.
    std::vector<unsigned char> rows(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t word;
            // The pixel is read as one native-endian word so that alpha is always the top byte,
            // whatever the machine's byte order.
            std::memcpy(&word, data + y * stride + x * 4, 4);
            const unsigned alpha = word >> 24;
            unsigned char* out = &rows[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // c = 0, 1, 2 take shifts 16, 8 and 0: red, green, then blue, the order PNG stores
                // them.
                const unsigned premultiplied = (word >> (16 - 8 * c)) & 0xFF;
                // Undoes premultiplication with rounding: a premultiplied 64 at alpha 128 gives
                // (64 * 255 + 64) / 128 = 128. Fully transparent pixels come out black.
                out[c] =
                    alpha == 0
                        ? 0
                        : static_cast<unsigned char>((premultiplied * 255 + alpha / 2) / alpha);
            }
            out[3] = static_cast<unsigned char>(alpha);
        }
    }
    return rows;
}

// libpng reports errors by a long jump back here; nothing in this frame changes after setjmp.
bool encode(FILE* file, png_structp png, png_infop info, int width, int height,
            png_bytep* rowPointers) {
    // setjmp returns nonzero only when libpng jumps back here after an error during any call
    // below.
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Maximum zlib effort makes the file smaller and leaves the pixels unchanged.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // All rows are written in one call, through the pointers into the packed buffer.
    png_write_image(png, rowPointers);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool writeRgbaPng(cairo_surface_t* image, const std::string& path) {
    // Only ARGB32 image surfaces have the word layout that straightRgbaRows reads.
    if (cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return false;
    // Flushing makes any pending drawing visible in the data before it is read.
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    std::vector<unsigned char> rows = straightRgbaRows(image);
    std::vector<png_bytep> rowPointers(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rowPointers[static_cast<std::size_t>(y)] = &rows[static_cast<std::size_t>(y) * width * 4];

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is created only when the write struct exists.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Encoding runs only when both structs exist; otherwise the result is false.
    const bool encoded = info && encode(file, png, info, width, height, rowPointers.data());
    // The structs are destroyed on every path once the file is open, including after a long jump
    // out of encode.
    png_destroy_write_struct(&png, &info);
    // The close result counts too, because buffered bytes may fail to reach the file only at
    // close.
    const bool closed = std::fclose(file) == 0;
    return encoded && closed;
}

} // namespace tinelo::imagegen
