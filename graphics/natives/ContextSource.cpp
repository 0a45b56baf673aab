// The source of a context, without cairo's leak for contexts in error.
#include "graphics/natives/ContextSource.h"

#include <map>
#include <mutex>

namespace tinelo::natives {

cairo_pattern_t* getSource(cairo_t* cr) {
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
        return cairo_get_source(cr);
    cairo_pattern_t* errorSource = cairo_get_source(cr);
    static std::mutex mutex;
    static auto* kept = new std::map<cairo_status_t, cairo_pattern_t*>; // lives with the process
    const std::lock_guard<std::mutex> lock(mutex);
    const auto [it, inserted] = kept->emplace(cairo_pattern_status(errorSource), errorSource);
    if (!inserted)
        cairo_pattern_destroy(errorSource); // does nothing to cairo's static error objects
    return it->second;
}

void setSourceSurface(cairo_t* cr, cairo_surface_t* surface, double x, double y) {
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_set_source_surface(cr, surface, x, y);
        return;
    }
    cairo_pattern_t* errorPattern = cairo_pattern_create_for_surface(surface);
    cairo_set_source(cr, errorPattern);
    cairo_pattern_destroy(errorPattern);
}

} // namespace tinelo::natives
