// Canvas: one ARGB32 cairo image and its context, with the few drawing helpers the panel
// images share (colours as 0xRRGGBB, rounded rectangles, tracked lettering, gradients,
// soft shadows).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include <cairo.h>

namespace tinelo::imagegen {

struct ColorStop {
    double offset;
    uint32_t rgb;
    double alpha = 1.0;
};

struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

PatternPtr linearGradient(double x0, double y0, double x1, double y1,
                          std::initializer_list<ColorStop> stops);

// Where a text's anchor point lies on it: 0 its left end, 0.5 its middle, 1 its right end.
enum class Anchor {
    Left,
    Centre,
    Right
};

class Canvas {
public:
    // A transparent image of the given size.
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void setColor(uint32_t rgb, double alpha = 1.0);
    void setPattern(const PatternPtr& pattern) { cairo_set_source(cr_, pattern.get()); }
    // A rectangle with corners of radius r, as a closed path.
    void roundRect(double x, double y, double w, double h, double r);
    // A one-pixel line on the pixel grid: horizontal from x0 to x1 at row y, or vertical.
    void hLine(int x0, int x1, int y, uint32_t rgb, double alpha = 1.0);
    void vLine(int x, int y0, int y1, uint32_t rgb, double alpha = 1.0);

    // Text in a family of the font registry. Tracking is extra space after every letter,
    // in pixels; the anchor tells where x lies on the text.
    void setFont(const char* family, double size);
    double textWidth(const char* text, double tracking = 0.0) const;
    void drawText(const char* text, double x, double baseline, double tracking = 0.0,
                  Anchor anchor = Anchor::Left);

    // A soft shadow of the current path (kept afterwards): the path's shape, blurred by
    // about radius pixels, moved by (dx, dy) and painted in the colour.
    void shadowPath(double radius, double dx, double dy, uint32_t rgb, double alpha);

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

} // namespace tinelo::imagegen
