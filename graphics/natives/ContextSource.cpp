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

} // namespace tinelo::natives
