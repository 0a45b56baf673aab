// Converters and maps: display and edit texts, parsing, "-inf" spellings, range
// limits and bounded output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/ParameterConverters.h"

using namespace tinelo;

namespace {

struct Range {
    ParameterConverter converter;
    float min;
    float max;
};

const Range kPercent{convertPercent, 0.0f, 1.0f};
const Range kRoomSize{convertPercent, 0.05f, 1.0f};
const Range kGain{convertDecibel, 0.0f, 1.0f};
const Range kDrive{convertDecibel, 0.25f, 1.0f};
const Range kDecay{convertTime, 0.01f, 20.0f};
const Range kRevLength{convertTime, 0.3f, 10.0f};
const Range kFilter{convertFrequency, 500.0f, 20000.0f};
const Range kQ{convertTwoDecimals, 0.4f, 1.41f};
const Range kPlain{convertPlain, 0.0f, 1.0f};

// Fills the buffer with 'x' first so that no earlier text can match by chance; the converter must
// answer 1 and leave a terminated string.
std::string format(const Range& r, int32_t mode, float v) {
    char text[kParameterTextSize];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(1, r.converter(&v, text, mode, r.min, r.max, 1.0f));
    return text;
}

// ---- display and edit texts -------------------------------------------------

struct TextCase {
    const char* what;
    Range range;
    int32_t mode;
    float value;
    const char* text;
};

// Values are normalised, so "decibel half" squares 0.5 to a gain of 0.25, which is 20 ·
// log10(0.25) ≈ −12.04 dB and prints "-12.0dB"; Drive's minimum 0 maps to its floor gain 0.25,
// giving the same −12.0 dB. Display texts carry units and change scale ("100ms", "6.00s",
// "7.00k"), while edit texts are bare numbers in ms, Hz or dB. For "frequency below 100 Hz", 50 ·
// 2^0.321928 = 62.5 prints with one decimal and no "k".
const TextCase kTextCases[] = {
    {"percent default of Drive Curve", kPercent, CONVERT_DISPLAY, 0.6324555f, "63.2%"},
    {"percent edit", kPercent, CONVERT_EDIT_TEXT, 0.6324555f, "63.2"},
    {"percent default of Vel. Curve", kPercent, CONVERT_DISPLAY, 0.3162278f, "31.6%"},
    {"percent full", kPercent, CONVERT_DISPLAY, 1.0f, "100.0%"},
    {"percent 0.3", kPercent, CONVERT_DISPLAY, 0.3f, "30.0%"},
    {"percent 0.33", kPercent, CONVERT_DISPLAY, 0.33f, "33.0%"},
    {"percent Room Size default", kRoomSize, CONVERT_DISPLAY, 0.4736842f, "50.0%"},
    {"decibel unity", kGain, CONVERT_DISPLAY, 1.0f, "0.0dB"},
    {"decibel half", kGain, CONVERT_DISPLAY, 0.5f, "-12.0dB"},
    {"decibel half edit", kGain, CONVERT_EDIT_TEXT, 0.5f, "-12.0"},
    {"decibel at -80 dB", kGain, CONVERT_DISPLAY, 0.01f, "-inf"},
    {"decibel at -80 dB edit", kGain, CONVERT_EDIT_TEXT, 0.01f, "-inf"},
    {"decibel zero", kGain, CONVERT_DISPLAY, 0.0f, "-inf"},
    {"decibel Drive minimum", kDrive, CONVERT_DISPLAY, 0.0f, "-12.0dB"},
    {"decibel Drive default", kDrive, CONVERT_DISPLAY, 1.0f, "0.0dB"},
    {"time minimum", kDecay, CONVERT_DISPLAY, 0.0f, "10.0ms"},
    {"time maximum", kDecay, CONVERT_DISPLAY, 1.0f, "20.0s"},
    {"time Decay default", kDecay, CONVERT_DISPLAY, 0.8416013f, "6.00s"},
    {"time Decay default edit", kDecay, CONVERT_EDIT_TEXT, 0.8416013f, "6000"},
    {"time Release default", kDecay, CONVERT_DISPLAY, 0.3029357f, "100ms"},
    {"time Release default edit", kDecay, CONVERT_EDIT_TEXT, 0.3029357f, "100.0"},
    {"time Rev. Length default", kRevLength, CONVERT_DISPLAY, 0.3433489f, "1.00s"},
    {"frequency minimum", kFilter, CONVERT_DISPLAY, 0.0f, "500"},
    {"frequency maximum", kFilter, CONVERT_DISPLAY, 1.0f, "20.0k"},
    {"frequency default", kFilter, CONVERT_DISPLAY, 0.7154089f, "7.00k"},
    {"frequency default edit", kFilter, CONVERT_EDIT_TEXT, 0.7154089f, "7000"},
    {"frequency below 100 Hz",
     {convertFrequency, 50.0f, 100.0f},
     CONVERT_DISPLAY,
     0.321928f,
     "62.5"},
    {"two decimals minimum", kQ, CONVERT_DISPLAY, 0.0f, "0.40"},
    {"two decimals maximum", kQ, CONVERT_DISPLAY, 1.0f, "1.41"},
    {"two decimals default", kQ, CONVERT_DISPLAY, 0.3218282f, "0.60"},
    {"plain half", kPlain, CONVERT_DISPLAY, 0.5f, "0.500"},
    {"time with a zero bound", {convertTime, 0.0f, 20.0f}, CONVERT_DISPLAY, 0.5f, "INVALID"},
    {"time with a tiny bound", {convertTime, 0.01f, 5e-8f}, CONVERT_EDIT_TEXT, 0.5f, "INVALID"},
    {"frequency with a tiny bound",
     {convertFrequency, 9e-8f, 1.0f},
     CONVERT_DISPLAY,
     0.5f,
     "INVALID"},
    {"display is not limited", kPercent, CONVERT_DISPLAY, 1.5f, "150.0%"},
};

// A bound of 0, or one too small for a logarithm, prints "INVALID" instead of a number. Display
// values are printed unlimited, so 1.5 on the percent range shows as "150.0%".
TEST(ConverterText, TableOfCases) {
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(c.text, format(c.range, c.mode, c.value)) << c.what;
}

// ---- parsing ------------------------------------------------------------------

struct ParseCase {
    const char* what;
    Range range;
    const char* text;
    // Whether the converter must answer 1; when it is false, the value must stay untouched.
    bool read;
    float value; // expected when read
};

// Times are typed in milliseconds, and reading stops at the first character that is not part of
// the number. So "6.00s" reads as 6 ms, below Decay's 10 ms floor, and gives 0; "7.00k" reads as 7
// Hz, below 500, and also gives 0. Leading blanks are skipped before a number, yet " -inf" is not
// taken as the keyword. Out-of-range numbers are limited to 0..1, and both −100 and −120 dB give
// 0.
const ParseCase kParseCases[] = {
    {"percent", kPercent, "50", true, 0.5f},
    {"percent with unit and blanks", kPercent, "  25%", true, 0.25f},
    {"percent above range", kPercent, "250", true, 1.0f},
    {"percent below range", kPercent, "-3", true, 0.0f},
    {"decibel -inf", kGain, "-inf", true, 0.0f},
    {"decibel -Inf", kGain, "-Inf", true, 0.0f},
    {"decibel -INF", kGain, "-INF", true, 0.0f},
    {"decibel -120", kGain, "-120", true, 0.0f},
    {"decibel -100 counts as -inf", kGain, "-100", true, 0.0f},
    {"decibel 0", kGain, "0", true, 1.0f},
    {"decibel -12.0412", kGain, "-12.0412", true, 0.5f},
    {"decibel Drive -inf", kDrive, "-inf", true, 0.0f},
    {"decibel nonzero range, larger minimum", {convertDecibel, 1.0f, 0.25f}, "-inf", true, 1.0f},
    {"decibel -inf with a blank is not the keyword", kGain, " -inf", false, 0.0f},
    {"decibel inf", kGain, "inf", false, 0.0f},
    {"time in milliseconds", kDecay, "6000", true, 0.8416013f},
    {"time 100 ms", kDecay, "100", true, 0.3029357f},
    {"time below minimum", kDecay, "5", true, 0.0f},
    {"time units are not read", kDecay, "6.00s", true, 0.0f},
    {"time with zero bound", {convertTime, 0.0f, 20.0f}, "100", false, 0.0f},
    {"frequency", kFilter, "7000", true, 0.7154089f},
    {"frequency units are not read", kFilter, "7.00k", true, 0.0f},
    {"frequency above range", kFilter, "1e9", true, 1.0f},
    {"two decimals", kQ, "0.6", true, 0.3218282f},
    {"plain", kPlain, "0.25", true, 0.25f},
    {"plain leading point", kPlain, ".5", true, 0.5f},
    {"plain exponent and trailing text", kPlain, "+1e-1abc", true, 0.1f},
    {"plain empty range", {convertPlain, 0.5f, 0.5f}, "3", true, 0.0f},
    {"empty text", kPlain, "", false, 0.0f},
    {"white space only", kPercent, " \t ", false, 0.0f},
    {"letters", kPercent, "abc", false, 0.0f},
    {"nan", kPlain, "nan", false, 0.0f},
    {"NAN with sign", kPercent, "-NAN", false, 0.0f},
    {"inf", kPlain, "inf", false, 0.0f},
    {"infinity", kDecay, "infinity", false, 0.0f},
    {"-inf outside decibel", kFilter, "-inf", false, 0.0f},
    {"hexadecimal", kPlain, "0x1p-1", false, 0.0f},
    {"hexadecimal capital", kDecay, "0X10", false, 0.0f},
    {"sign alone", kQ, "-", false, 0.0f},
    {"point alone", kPlain, ".", false, 0.0f},
};

TEST(ConverterParse, TableOfCases) {
    for (const ParseCase& c : kParseCases) {
        // -7 lies outside every range, so any write made by a failed read shows up.
        float value = -7.0f;
        char text[kParameterTextSize];
        // The converter receives a writable buffer of its own text size, the same kind of buffer
        // it prints into.
        std::snprintf(text, sizeof text, "%s", c.text);
        int32_t read =
            c.range.converter(&value, text, CONVERT_PARSE, c.range.min, c.range.max, 1.0f);
        EXPECT_EQ(c.read ? 1 : 0, read) << c.what;
        if (c.read)
            EXPECT_NEAR(c.value, value, 2e-7f) << c.what;
        else
            EXPECT_EQ(-7.0f, value) << c.what << ": a failed read leaves the value";
    }
}

// Typed times read to the exact float of ln(s / min) / ln(max / min) with the range's
// quotient max / min formed in single precision, as the from-plain map forms it.
TEST(ConverterParse, TimeQuotientInSinglePrecision) {
    // Expected values are exact floats compared with EXPECT_EQ rather than a tolerance, so the
    // last bit of the quotient's rounding matters.
    const struct {
        Range range;
        const char* text;
        float value;
    } cases[] = {
        {kDecay, "12.3", 0x1.be39dep-6f},
        {kDecay, "14.1", 0x1.724f42p-5f},
        {kRevLength, "315", 0x1.c7eeccp-7f},
        {kRevLength, "335.8", 0x1.075dep-5f},
    };
    for (const auto& c : cases) {
        float value = -1.0f;
        char text[kParameterTextSize];
        std::snprintf(text, sizeof text, "%s", c.text);
        ASSERT_EQ(1,
                  c.range.converter(&value, text, CONVERT_PARSE, c.range.min, c.range.max, 1.0f));
        EXPECT_EQ(c.value, value) << c.text;
    }
}

// An edit text reads back to the value it came from within the printed precision:
// printing the parsed value gives the same text.
TEST(ConverterParse, EditTextsReadBack) {
    // All nine ranges of this file, each with its own converter.
    const Range ranges[] = {kPercent,   kRoomSize, kGain, kDrive, kDecay,
                            kRevLength, kFilter,   kQ,    kPlain};
    for (const Range& r : ranges) {
        // 41 evenly spaced normalised values: 0, 0.025, …, 1.
        for (int step = 0; step <= 40; ++step) {
            float v = step / 40.0f;
            std::string text = format(r, CONVERT_EDIT_TEXT, v);
            char buffer[kParameterTextSize];
            std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
            float parsed = -1.0f;
            ASSERT_EQ(1, r.converter(&parsed, buffer, CONVERT_PARSE, r.min, r.max, 1.0f)) << text;
            // Compares texts rather than numbers, since the parsed value may differ from v below
            // the precision the edit text prints.
            EXPECT_EQ(text, format(r, CONVERT_EDIT_TEXT, parsed)) << "v " << v;
        }
    }
}

// ---- modes and maps -------------------------------------------------------------

TEST(ConverterModes, RefusesBadArguments) {
    const ParameterConverter all[] = {convertPlain, convertPercent,   convertDecibel,
                                      convertTime,  convertFrequency, convertTwoDecimals};
    for (ParameterConverter c : all) {
        float v = 0.5f;
        char text[kParameterTextSize] = "keep";
        // Modes 5 and −1 are unknown modes, and a null value or text pointer is refused; each such
        // call must answer 0 and leave both text and value as they were.
        EXPECT_EQ(0, c(&v, text, 5, 0.1f, 1.0f, 1.0f));
        EXPECT_EQ(0, c(&v, text, -1, 0.1f, 1.0f, 1.0f));
        EXPECT_EQ(0, c(nullptr, text, CONVERT_DISPLAY, 0.1f, 1.0f, 1.0f));
        EXPECT_EQ(0, c(&v, nullptr, CONVERT_DISPLAY, 0.1f, 1.0f, 1.0f));
        EXPECT_STREQ("keep", text);
        EXPECT_EQ(0.5f, v);
    }
}

// In the two map modes, a converter writes a function pointer into the text buffer instead of
// text.
TEST(ConverterModes, HandOutTheirMaps) {
    struct Expected {
        ParameterConverter converter;
        ParameterMap toPlain, fromPlain;
    } cases[] = {
        {convertPlain, mapLinear, mapLinearInverse},
        {convertPercent, mapLinear, mapLinearInverse},
        {convertDecibel, mapQuadratic, mapSquareRootInverse},
        {convertTime, mapExponential, mapLogarithmicInverse},
        {convertFrequency, mapExponential, mapLogarithmicInverse},
        {convertTwoDecimals, mapExponential, mapLogarithmicInverse},
    };
    for (const Expected& e : cases) {
        float v = 0.0f;
        // alignas(void*) and the zero fill give the buffer room and alignment for a pointer;
        // memcpy reads the pointer back without an aliasing cast.
        alignas(void*) char text[kParameterTextSize] = {};
        ParameterMap map = nullptr;
        ASSERT_EQ(1, e.converter(&v, text, CONVERT_TO_PLAIN_MAP, 0.0f, 1.0f, 1.0f));
        std::memcpy(&map, text, sizeof map);
        EXPECT_EQ(e.toPlain, map);
        ASSERT_EQ(1, e.converter(&v, text, CONVERT_FROM_PLAIN_MAP, 0.0f, 1.0f, 1.0f));
        std::memcpy(&map, text, sizeof map);
        EXPECT_EQ(e.fromPlain, map);
    }
}

TEST(ConverterMaps, LimitsAndFallbacks) {
    // Equal bounds leave no span to divide by, and the answer is 0.
    EXPECT_EQ(0.0f, mapLinearInverse(3.0f, 2.0f, 2.0f, 1.0f));
    // 3 on 0..2 is 1.5 before it is limited to 1.
    EXPECT_EQ(1.0f, mapLinearInverse(3.0f, 0.0f, 2.0f, 1.0f));
    EXPECT_EQ(0.0f, mapLinearInverse(NAN, 0.0f, 2.0f, 1.0f));
    EXPECT_EQ(0.0f, mapSquareRootInverse(-1.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(0.0f, mapSquareRootInverse(0.5f, 1.0f, 1.0f, 1.0f));
    // sqrt(0.25) = 0.5 on the 0..1 range.
    EXPECT_EQ(0.5f, mapSquareRootInverse(0.25f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(0.0f, mapLogarithmicInverse(-5.0f, 0.01f, 20.0f, 1.0f));
    EXPECT_EQ(0.0f, mapLogarithmicInverse(NAN, 0.01f, 20.0f, 1.0f));
    // 100 s lies above Decay's 20 s maximum and is limited to 1.
    EXPECT_EQ(1.0f, mapLogarithmicInverse(100.0f, 0.01f, 20.0f, 1.0f));
    // A minimum too close to 0 for a logarithm falls back to the quadratic pair.
    EXPECT_EQ(mapQuadratic(0.5f, 5e-8f, 4.0f, 1.0f), mapExponential(0.5f, 5e-8f, 4.0f, 1.0f));
    EXPECT_EQ(mapSquareRootInverse(1.0f, 0.0f, 4.0f, 1.0f),
              mapLogarithmicInverse(1.0f, 0.0f, 4.0f, 1.0f));
    // Undoes the "freq" default: 500 · 40^0.7154089 ≈ 7000.
    EXPECT_FLOAT_EQ(7000.0f, mapExponential(0.7154089f, 500.0f, 20000.0f, 1.0f));
    // 1.5 extrapolates beyond the maximum.
    EXPECT_FLOAT_EQ(2.5f, mapLinear(1.5f, 1.0f, 2.0f, 1.0f));
}

// Values loaded from a state are not limited; their texts must still fit.
TEST(ConverterText, HugeValuesStayInsideTheBuffer) {
    // The last range spans ±3e38, so that even the huge values lie inside it and get printed.
    const Range ranges[] = {
        kPlain, kPercent, kGain, kDecay, kFilter, kQ, {convertPlain, -3e38f, 3e38f}};
    // A loaded state can hold values that are infinite, NaN or far outside any range.
    const float values[] = {3e36f, -3e36f, INFINITY, NAN, 1e30f};
    for (const Range& r : ranges) {
        for (float v : values) {
            for (int32_t mode : {CONVERT_DISPLAY, CONVERT_EDIT_TEXT}) {
                // Eight guard bytes past the converter's text size are filled with '#' and must
                // survive every call.
                char text[kParameterTextSize + 8];
                std::memset(text, '#', sizeof text);
                ASSERT_EQ(1, r.converter(&v, text, mode, r.min, r.max, 1.0f));
                EXPECT_LT(std::strlen(text), size_t(kParameterTextSize));
                for (size_t i = kParameterTextSize; i < sizeof text; ++i)
                    EXPECT_EQ('#', text[i]);
            }
        }
    }
}

} // namespace
