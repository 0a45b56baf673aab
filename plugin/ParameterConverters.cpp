// Value converters and maps. Precision is fixed operation by operation: maps in
// single precision, logarithms and number reading in double, so that stored
// normalised values and the texts hosts show stay the same on every build.
#include "plugin/ParameterConverters.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tinelo {

namespace {

// Limits to 0..1; a result that is not a number becomes 0.
float limitUnit(double x) {
    // A NaN fails the comparison as well, so NaN, zero and negative inputs all become 0.
    if (!(x > 0.0))
        return 0.0f;
    if (x > 1.0)
        return 1.0f;
    return static_cast<float>(x);
}

// Both bounds need a magnitude of at least kMinLogBound. Otherwise max / min or the logarithm of
// it in the time and frequency converters becomes infinite or undefined.
bool isValidLogRange(float min, float max) {
    return std::fabs(min) >= kMinLogBound && std::fabs(max) >= kMinLogBound;
}

// Every converter text goes through here, so no value can overrun the caller's buffer.
[[gnu::format(printf, 2, 3)]] void writeText(char* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most kParameterTextSize - 1 characters and always ends the text with
    // NUL, so a longer number is cut short.
    std::vsnprintf(text, kParameterTextSize, format, args);
    va_end(args);
}

int32_t handOutMap(char* text, ParameterMap map) {
    // The map's function pointer bytes go into the text buffer, and the caller copies them back
    // out the same way. The 1 reports that a map was handed out.
    std::memcpy(text, &map, sizeof map);
    return 1;
}

// The checks every converter starts with; also serves modes 3 and 4.
// Answers -1 when the converter should go on with modes 0..2.
int32_t commonModes(const float* value, char* text, int32_t mode, ParameterMap toPlain,
                    ParameterMap fromPlain) {
    // Null pointers and modes outside 0..CONVERT_FROM_PLAIN_MAP answer 0 before any other work.
    if (value == nullptr || text == nullptr || mode < 0 || mode > CONVERT_FROM_PLAIN_MAP)
        return 0;
    if (mode == CONVERT_TO_PLAIN_MAP)
        return handOutMap(text, toPlain);
    if (mode == CONVERT_FROM_PLAIN_MAP)
        return handOutMap(text, fromPlain);
    return -1;
}

bool startsWithDecimalPoint(const char* p) {
    // The decimal point comes from the current locale, matching what strtod accepts, so ".5"
    // counts only where "." is that locale's point.
    const char* point = std::localeconv()->decimal_point;
    size_t length = std::strlen(point);
    return length > 0 && std::strncmp(p, point, length) == 0 &&
           std::isdigit(static_cast<unsigned char>(p[length]));
}

} // namespace

bool parseParameterNumber(const char* text, double* number) {
    if (text == nullptr)
        return false;
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char* start = p;
    // The sign is skipped only for the checks that follow; strtod is still given start, so "-3"
    // reads as -3.
    if (*p == '+' || *p == '-')
        ++p;
    // strtod would also take "inf", "nan" and "0x..."; only decimal notation is a number here.
    bool decimalStart = std::isdigit(static_cast<unsigned char>(*p)) || startsWithDecimalPoint(p);
    if (!decimalStart)
        return false;
    // Without this check, "0x10" would pass the digit test and strtod would read it as 16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;
    char* end = nullptr;
    // strtod reads as far as it can and the rest is ignored, so "12ms" gives 12.
    double d = std::strtod(start, &end);
    if (end == start)
        return false;
    *number = d;
    return true;
}

// ---- maps -----------------------------------------------------------------

float mapLinear(float x, float min, float max, float) {
    // For example, x 0.5 in 0..10 gives 5.
    return min + (max - min) * x;
}

float mapLinearInverse(float x, float min, float max, float) {
    // Equal bounds would divide by zero, so the normalised value is 0.
    if (min == max)
        return 0.0f;
    return limitUnit((x - min) / (max - min));
}

float mapQuadratic(float x, float min, float max, float) {
    // For example, x 0.5 in 0..2 gives 0.5, a quarter of the way up.
    return min + (max - min) * (x * x);
}

float mapSquareRootInverse(float x, float min, float max, float) {
    if (min == max)
        return 0.0f;
    float quotient = (x - min) / (max - min);
    // A negative quotient (x below min) or a NaN answers 0 before the square root can see it.
    if (!(quotient > 0.0f))
        return 0.0f;
    return limitUnit(std::sqrt(quotient));
}

float mapExponential(float x, float min, float max, float skew) {
    // With min near zero there is no ratio to raise, so the quadratic map stands in. Otherwise,
    // for example, x 0.5 in 0.001..1 gives 0.001 * sqrt(1000), about 0.0316.
    if (std::fabs(min) < kMinLogBound)
        return mapQuadratic(x, min, max, skew);
    return min * std::pow(max / min, x);
}

float mapLogarithmicInverse(float x, float min, float max, float skew) {
    if (std::fabs(min) < kMinLogBound)
        return mapSquareRootInverse(x, min, max, skew);
    // The ratios are taken in single precision and the logarithms in double. For example, 0.0316
    // in 0.001..1 gives log(31.6) / log(1000), about 0.5; a negative ratio gives NaN, which
    // limitUnit turns into 0.
    float ratio = x / min;
    float range = max / min;
    return limitUnit(std::log(static_cast<double>(ratio)) / std::log(static_cast<double>(range)));
}

// ---- converters -------------------------------------------------------------

int32_t convertPlain(float* value, char* text, int32_t mode, float min, float max, float) {
    int32_t common = commonModes(value, text, mode, mapLinear, mapLinearInverse);
    if (common >= 0)
        return common;
    if (mode == CONVERT_PARSE) {
        double d;
        if (!parseParameterNumber(text, &d))
            return 0;
        *value = min == max ? 0.0f : limitUnit((d - min) / (max - min));
        return 1;
    }
    float plain = min + (max - min) * *value;
    writeText(text, "%.3f", plain);
    return 1;
}

int32_t convertPercent(float* value, char* text, int32_t mode, float min, float max, float) {
    int32_t common = commonModes(value, text, mode, mapLinear, mapLinearInverse);
    if (common >= 0)
        return common;
    if (mode == CONVERT_PARSE) {
        double d;
        if (!parseParameterNumber(text, &d))
            return 0;
        *value = min == max ? 0.0f : limitUnit((0.01 * d - min) / (max - min));
        return 1;
    }
    float plain = min + (max - min) * *value;
    // The millionth added keeps a percentage that float error leaves a hair below a rounding
    // boundary from printing one step low. Display text carries "%", other modes only the number.
    float percent = 100.0f * plain + 0.000001f;
    if (mode == CONVERT_DISPLAY)
        writeText(text, "%.1f%%", percent);
    else
        writeText(text, "%.1f", percent);
    return 1;
}

int32_t convertDecibel(float* value, char* text, int32_t mode, float min, float max, float skew) {
    int32_t common = commonModes(value, text, mode, mapQuadratic, mapSquareRootInverse);
    if (common >= 0)
        return common;
    if (mode == CONVERT_PARSE) {
        double d = 0.0;
        // Any spelling of "-inf" listed here, or a reading at or below -100 dB, means silence.
        bool smallest = std::strcmp(text, "-inf") == 0 || std::strcmp(text, "-Inf") == 0 ||
                        std::strcmp(text, "-INF") == 0;
        if (!smallest) {
            if (!parseParameterNumber(text, &d))
                return 0;
            smallest = d <= -100.0;
        }
        if (smallest) {
            // With a zero bound, silence maps as gain 0 does. Otherwise it goes to the end whose
            // bound has the smaller magnitude.
            if (min == 0.0f || max == 0.0f)
                *value = mapSquareRootInverse(0.0f, min, max, skew);
            else
                *value = std::fabs(max) > std::fabs(min) ? 0.0f : 1.0f;
            return 1;
        }
        // Decibels become gain: -6 dB gives 10^-0.3, about 0.501, and in 0..1 the square-root map
        // gives about 0.708.
        float gain = static_cast<float>(std::pow(10.0, d / 20.0));
        *value = mapSquareRootInverse(gain, min, max, skew);
        return 1;
    }
    float plain = mapQuadratic(*value, min, max, skew);
    // Gains at or below 0.0001 in magnitude (-80 dB) show as "-inf".
    if (std::fabs(plain) <= 0.0001f) {
        writeText(text, "-inf");
        return 1;
    }
    // The magnitude is taken, so a negative gain reads like a positive one. Plain 0.5 gives
    // "-6.0", with "dB" added for display.
    double decibels = 20.0 * std::log10(std::fabs(static_cast<double>(plain))) + 0.000001;
    writeText(text, "%.1f%s", decibels, mode == CONVERT_DISPLAY ? "dB" : "");
    return 1;
}

int32_t convertTime(float* value, char* text, int32_t mode, float min, float max, float) {
    int32_t common = commonModes(value, text, mode, mapExponential, mapLogarithmicInverse);
    if (common >= 0)
        return common;
    bool valid = isValidLogRange(min, max);
    if (mode == CONVERT_PARSE) {
        double d;
        if (!valid || !parseParameterNumber(text, &d))
            return 0;
        // The text is in milliseconds and the range in seconds: "100" in 0.001..10 gives 0.1 s,
        // and log(100) / log(10000) gives 0.5.
        double seconds = 0.001 * d;
        // The range's quotient in single precision, as in the from-plain map.
        *value = limitUnit(std::log(seconds / min) / std::log(static_cast<double>(max / min)));
        return 1;
    }
    if (!valid) {
        writeText(text, "INVALID");
        return 1;
    }
    // Value 0.5 in 0.001..10 gives 100 ms, shown as "100ms". Below 99 one decimal is shown, up to
    // 999 whole milliseconds, then seconds.
    float ms = std::pow(max / min, *value) * 1000.0f * min + 0.000001f;
    double compared = ms;
    if (mode == CONVERT_EDIT_TEXT)
        writeText(text, compared >= 1000.0 ? "%.0f" : "%.1f", compared);
    else if (compared < 99.0)
        writeText(text, "%.1fms", compared);
    else if (compared < 999.0)
        writeText(text, "%.0fms", compared);
    else if (compared < 9999.0)
        writeText(text, "%.2fs", compared / 1000.0);
    else
        writeText(text, "%.1fs", compared / 1000.0);
    return 1;
}

int32_t convertFrequency(float* value, char* text, int32_t mode, float min, float max, float) {
    int32_t common = commonModes(value, text, mode, mapExponential, mapLogarithmicInverse);
    if (common >= 0)
        return common;
    bool valid = isValidLogRange(min, max);
    if (mode == CONVERT_PARSE) {
        double d;
        if (!valid || !parseParameterNumber(text, &d))
            return 0;
        *value = limitUnit(std::log(d / min) / std::log(static_cast<double>(max / min)));
        return 1;
    }
    if (!valid) {
        writeText(text, "INVALID");
        return 1;
    }
    // Value 0.5 in 20..20000 gives about 632.5 Hz, shown as "632". From 1000 Hz on the display
    // switches to kilohertz with a "k".
    float hz = std::pow(max / min, *value) * min + 0.000001f;
    if (mode == CONVERT_EDIT_TEXT)
        writeText(text, static_cast<double>(hz) >= 1000.0 ? "%.0f" : "%.1f", hz);
    else if (hz >= 10000.0f)
        writeText(text, "%.1fk", hz / 1000.0f);
    else if (hz >= 1000.0f)
        writeText(text, "%.2fk", hz / 1000.0f);
    else if (hz >= 100.0f)
        writeText(text, "%.0f", hz);
    else
        writeText(text, "%.1f", hz);
    return 1;
}

int32_t convertTwoDecimals(float* value, char* text, int32_t mode, float min, float max,
                           float skew) {
    int32_t common = commonModes(value, text, mode, mapExponential, mapLogarithmicInverse);
    if (common >= 0)
        return common;
    if (mode == CONVERT_PARSE) {
        double d;
        if (!parseParameterNumber(text, &d))
            return 0;
        *value = mapLogarithmicInverse(static_cast<float>(d), min, max, skew);
        return 1;
    }
    constexpr int kDecimals = 2;
    char format[16];
    // The format "%.2f" is built at run time from kDecimals, so writeText's printf check cannot
    // see it.
    std::snprintf(format, sizeof format, "%%.%df", kDecimals);
    writeText(text, format, mapExponential(*value, min, max, skew));
    return 1;
}

} // namespace tinelo
