// Reading the text values of fontconfig-style patterns (shared by the pattern and
// matching functions).
#pragma once

#include <cstdint>
#include <string>

struct FcPattern;

namespace tinelo {

// One decimal integer as "%d" reads it (leading blanks, a sign); false when none starts the text.
bool readPatternInt(const char* text, int32_t& value);
// One number as "%lf" reads it, in the process locale; false when none starts the text.
bool readPatternDouble(const char* text, double& value);
// The value text of a property, or null for a null pattern, an absent property or index != 0.
const std::string* findPatternText(const FcPattern* p, const char* object, int index);

} // namespace tinelo
