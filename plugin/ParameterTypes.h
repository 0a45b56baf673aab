// Function types through which the parameter registry reaches a parameter's unit.
#pragma once

#include <cstdint>

namespace tinelo {

// Converter modes: 0 display text (with unit), 1 edit text (number only),
// 2 parse text into *value, 3 hand out the to-plain map, 4 the from-plain map
// (the map's address goes into the first pointer-sized word of text).
// Answers 1 when done, 0 when not (NULL value or text, unknown mode, unreadable text).
using ParameterConverter = std::int32_t (*)(float* value, char* text, std::int32_t mode, float min,
                                            float max, float skew);

enum : std::int32_t {
    CONVERT_DISPLAY = 0,
    CONVERT_EDIT_TEXT = 1,
    CONVERT_PARSE = 2,
    CONVERT_TO_PLAIN_MAP = 3,
    CONVERT_FROM_PLAIN_MAP = 4,
};

// Maps a normalised value to a plain one, or back.
using ParameterMap = float (*)(float x, float min, float max, float skew);

} // namespace tinelo
