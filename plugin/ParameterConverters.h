// Value converters and maps: text for a normalised parameter value and back,
// and the maps between normalised (0..1) and plain (seconds, hertz, gain) values.
// Converter modes and the function types are in ParameterTypes.h.
#pragma once

#include <cstdint>

#include "plugin/ParameterTypes.h"

namespace tinelo {

// Every text a converter writes, NUL included, fits in this many bytes; longer
// numbers (a huge value loaded from a state) are cut. Callers pass at least this.
constexpr int32_t kParameterTextSize = 64;

// A range bound smaller than this in magnitude makes logarithmic scales meaningless.
constexpr float kMinLogBound = 1e-7f;

// The six maps.
float mapLinear(float x, float min, float max, float skew);
float mapLinearInverse(float x, float min, float max, float skew);
float mapQuadratic(float x, float min, float max, float skew);
float mapSquareRootInverse(float x, float min, float max, float skew);
float mapExponential(float x, float min, float max, float skew);
float mapLogarithmicInverse(float x, float min, float max, float skew);

// The six converters.
int32_t convertPlain(float* value, char* text, int32_t mode, float min, float max, float skew);
int32_t convertPercent(float* value, char* text, int32_t mode, float min, float max, float skew);
int32_t convertDecibel(float* value, char* text, int32_t mode, float min, float max, float skew);
int32_t convertTime(float* value, char* text, int32_t mode, float min, float max, float skew);
int32_t convertFrequency(float* value, char* text, int32_t mode, float min, float max, float skew);
int32_t convertTwoDecimals(float* value, char* text, int32_t mode, float min, float max,
                           float skew);

// Reads a decimal number at the start of text (after white space) in the current
// locale; what follows it is ignored. Empty text, "nan", "inf" and hexadecimal
// forms are not numbers. Answers false when text holds no number.
bool parseParameterNumber(const char* text, double* number);

} // namespace tinelo
