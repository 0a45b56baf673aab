// The converter and maps that an empty parameter record starts with.
#pragma once

#include "plugin/ParameterTypes.h"

// "%.3f" of the linear map; reads a plain number back.
std::int32_t convertPlain(float* value, char* text, std::int32_t mode, float min, float max,
                          float skew);

// min + (max - min) x
float mapLinear(float x, float min, float max, float skew);
// (x - min) / (max - min) limited to 0..1; 0 when min equals max or the result is NaN.
float mapLinearInverse(float x, float min, float max, float skew);
