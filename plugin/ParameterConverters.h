// Value converters and maps: text for a normalised parameter value and back,
// and the maps between normalised (0..1) and plain (seconds, hertz, gain) values.
#pragma once

#include <cstdint>

// Turns a normalised value into a plain one (or, for an inverse, back). None of
// the maps below reads skew; it is passed along for converters that would.
using ParameterMap = float (*)(float x, float min, float max, float skew);

// One converter per unit. value points to a normalised value, text to a buffer
// of at least kParameterTextSize bytes. Answers 1 when done, 0 when not.
using ParameterConverter = int32_t (*)(float* value, char* text, int32_t mode, float min,
                                       float max, float skew);

enum ParameterConverterMode : int32_t {
  kConvertDisplay = 0,   // write the text with unit
  kConvertEditText = 1,  // write the number alone, as a user would type it
  kConvertParse = 2,     // read text into *value
  kConvertToPlainMap = 3,    // store the to-plain ParameterMap in the first word of text
  kConvertFromPlainMap = 4,  // the same for the from-plain map
};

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
