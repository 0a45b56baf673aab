// cairo_get_source on a context in error.
//
// cairo answers a context in error with a new pattern carrying the error, which nobody owns:
// the script receives it as a borrowed source and never frees it, so every such call would
// leak one. The native keeps one error pattern per status for the process, as cairo itself
// keeps its error objects, and answers that one (error patterns ignore every change).
#pragma once

#include <cairo.h>

namespace tinelo::natives {

cairo_pattern_t* getSource(cairo_t* cr);

} // namespace tinelo::natives
