// Canvas helpers over one cairo image.
#include "tools/imagegen/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tinelo::imagegen {

namespace {

// Picks one 8-bit channel of 0xRRGGBB as 0 to 1: shift 16 red, 8 green, 0 blue; e.g. 0xFF8000 at
// shift 8 gives 128 / 255, about 0.502.
double channel(uint32_t rgb, int shift) {
    return ((rgb >> shift) & 0xFF) / 255.0;
}

// The text split into its UTF-8 characters, one string each.
std::vector<std::string> characters(const char* text) {
    std::vector<std::string> out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        // The length comes from the lead byte; the inner loop stops at the terminator, so a
        // sequence cut short at the end never reads past it, and p moves by the bytes actually
        // taken.
        int length = *p < 0x80 ? 1 : *p < 0xE0 ? 2 : *p < 0xF0 ? 3 : 4;
        std::string one;
        for (int i = 0; i < length && p[i]; ++i)
            one.push_back(static_cast<char>(p[i]));
        p += one.size();
        out.push_back(one);
    }
    return out;
}

// One pass of a running-sum box blur over an A8 image, along rows or columns.
void boxBlur(std::vector<double>& pixels, int width, int height, int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // The line is copied first because each output overwrites a value the sliding window still
    // needs.
    std::vector<double> line(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> double& {
            return alongRows ? pixels[static_cast<std::size_t>(l * width + i)]
                             : pixels[static_cast<std::size_t>(i * width + l)];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        double sum = 0.0;
        // Outside the image counts as empty.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0.0;
        // Each output is the window's sum over 2 * radius + 1 samples, then the window slides one
        // step; e.g. radius 1 over 0, 255, 0 gives 85, 85, 85.
        for (int i = 0; i < length; ++i) {
            at(i) = sum / (2 * radius + 1);
            const int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0)
                sum -= line[static_cast<std::size_t>(leaving)];
            if (entering < length)
                sum += line[static_cast<std::size_t>(entering)];
        }
    }
}

} // namespace

PatternPtr linearGradient(double x0, double y0, double x1, double y1,
                          std::initializer_list<ColorStop> stops) {
    // The pattern is owned by the returned PatternPtr; each stop's offset places it along the line
    // from (x0, y0) to (x1, y1).
    PatternPtr pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
    for (const ColorStop& stop : stops)
        cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, channel(stop.rgb, 16),
                                          channel(stop.rgb, 8), channel(stop.rgb, 0), stop.alpha);
    return pattern;
}

// Members initialise in declaration order, so surface_ exists before cr_ is created on it.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::setColor(uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr_, channel(rgb, 16), channel(rgb, 8), channel(rgb, 0), alpha);
}

void Canvas::roundRect(double x, double y, double w, double h, double r) {
    const double quarter = M_PI / 2;
    // A new sub-path keeps a line from joining the previous point; the four quarter arcs go
    // clockwise from the top-right corner and cairo joins them with straight sides.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -quarter, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, quarter);
    cairo_arc(cr_, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_arc(cr_, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr_);
}

void Canvas::hLine(int x0, int x1, int y, uint32_t rgb, double alpha) {
    setColor(rgb, alpha);
    // Whole-pixel coordinates make the rectangle cover exact pixels with no antialiased spill; x1
    // is exclusive, so hLine(0, w, ...) fills columns 0 to w - 1.
    cairo_rectangle(cr_, x0, y, x1 - x0, 1);
    cairo_fill(cr_);
}

void Canvas::vLine(int x, int y0, int y1, uint32_t rgb, double alpha) {
    setColor(rgb, alpha);
    cairo_rectangle(cr_, x, y0, 1, y1 - y0);
    cairo_fill(cr_);
}

void Canvas::setFont(const char* family, double size) {
    cairo_select_font_face(cr_, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    // Light hinting keeps small lettering crisp without bending the letter spacing.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, options);
    cairo_font_options_destroy(options);
}

// Letters are measured one by one, as drawText places them, so the two agree; tracking counts only
// between letters, e.g. three letters of advance 6 with tracking 1.4 give 18 + 2.8 = 20.8.
double Canvas::textWidth(const char* text, double tracking) const {
    const std::vector<std::string> letters = characters(text);
    double width = 0.0;
    for (const std::string& letter : letters) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, letter.c_str(), &extents);
        width += extents.x_advance;
    }
    if (!letters.empty())
        width += tracking * static_cast<double>(letters.size() - 1);
    return width;
}

void Canvas::drawText(const char* text, double x, double baseline, double tracking, Anchor anchor) {
    const double width = textWidth(text, tracking);
    // Centre moves the pen back half the width: x 100 and width 20.8 start the pen at 89.6.
    double pen = anchor == Anchor::Left ? x : anchor == Anchor::Centre ? x - width / 2 : x - width;
    // Filled as outlines: greyscale edges whatever subpixel order the registry asks for,
    // so the lettering shows no colour fringes once the image is scaled or moved.
    cairo_new_path(cr_);
    for (const std::string& letter : characters(text)) {
        cairo_move_to(cr_, pen, baseline);
        cairo_text_path(cr_, letter.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, letter.c_str(), &extents);
        pen += extents.x_advance + tracking;
    }
    cairo_fill(cr_);
}

void Canvas::shadowPath(double radius, double dx, double dy, uint32_t rgb, double alpha) {
    // The path is copied so it can be drawn into the mask and set back as the current path at the
    // end.
    cairo_path_t* path = cairo_copy_path(cr_);

    // The shape as coverage, blurred by three box passes (close to a Gaussian).
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
    cairo_t* mcr = cairo_create(mask);
    cairo_translate(mcr, dx, dy);
    cairo_append_path(mcr, path);
    cairo_fill(mcr);
    cairo_destroy(mcr);
    cairo_surface_flush(mask);

    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    std::vector<double> coverage(static_cast<std::size_t>(width_ * height_));
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            coverage[static_cast<std::size_t>(y * width_ + x)] = data[y * stride + x];
    // Three box passes each way, each box half the radius rounded and at least 1; radius 3 gives
    // boxes of 2, windows 5 pixels wide.
    const int box = std::max(1, static_cast<int>(std::lround(radius / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(coverage, width_, height_, box, true);
        boxBlur(coverage, width_, height_, box, false);
    }
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            data[y * stride + x] = static_cast<unsigned char>(std::clamp(
                std::lround(coverage[static_cast<std::size_t>(y * width_ + x)]), 0L, 255L));
    // The mask's bytes were written directly, so cairo must be told before it reads them.
    cairo_surface_mark_dirty(mask);

    // The save and restore put back the source that was set before this call, since setColor
    // replaces it to paint the shadow.
    cairo_save(cr_);
    cairo_new_path(cr_);
    setColor(rgb, alpha);
    cairo_mask_surface(cr_, mask, 0, 0);
    cairo_restore(cr_);
    cairo_surface_destroy(mask);

    // The copied path becomes the current path again, so callers can fill and stroke the same
    // shape after the shadow.
    cairo_new_path(cr_);
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
}

} // namespace tinelo::imagegen
