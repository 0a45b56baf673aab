// A script of a chosen length, written the way the editor's scripts are: classes with attributes,
// statics and constructors, functions with defaults and free variables, table and array
// constructors, every statement form, and names that differ from unit to unit.
#pragma once

#include <string>

namespace tinelo::bench {

// At least `lines` lines of valid script source (whole units of about 60 lines each).
std::string generatedScript(int lines);

} // namespace tinelo::bench
