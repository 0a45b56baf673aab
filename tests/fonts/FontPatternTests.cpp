// Fontconfig-style patterns: values held as text, reference counts and substitution.
#include <climits>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "graphics/fonts/FontPatterns.h"

namespace {

// Lets each PatternPtr drop its pattern through FcPatternDestroy, the same call the duplicate test
// uses to drop one extra reference.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Every kind of value is held as text, so integers, doubles and booleans all read back through
// FcPatternGetString here. A missing value gives "(absent)" so it cannot be mistaken for a stored
// string.
std::string textOf(const FcPattern* p, const char* object) {
    FcChar8* text = nullptr;
    if (FcPatternGetString(p, object, 0, &text) != FcResultMatch)
        return "(absent)";
    // The characters are copied into the returned std::string.
    return reinterpret_cast<const char*>(text);
}

double doubleOf(const FcPattern* p, const char* object) {
    // strtod parses the text, and "(absent)" or any unparsable text yields 0.0.
    return std::strtod(textOf(p, object).c_str(), nullptr);
}

// Each entry point must accept a null pattern. Adders and FcPatternDel return FcFalse, getters
// return FcResultNoMatch, and the void calls simply return.
TEST(FontPattern, NullPatternIsRefusedEverywhere) {
    int i = 7;
    FcChar8* s = nullptr;
    FcValue v{};
    FT_Face face = nullptr;
    EXPECT_EQ(FcPatternAddString(nullptr, FC_FAMILY, reinterpret_cast<const FcChar8*>("x")),
              FcFalse);
    EXPECT_EQ(FcPatternAddInteger(nullptr, FC_WEIGHT, 1), FcFalse);
    EXPECT_EQ(FcPatternAddBool(nullptr, FC_HINTING, 1), FcFalse);
    EXPECT_EQ(FcPatternAddDouble(nullptr, FC_SIZE, 1.0), FcFalse);
    EXPECT_EQ(FcPatternAddFTFace(nullptr, FC_FT_FACE, nullptr), FcFalse);
    EXPECT_EQ(FcPatternDel(nullptr, FC_FAMILY), FcFalse);
    EXPECT_EQ(FcPatternGet(nullptr, FC_FAMILY, 0, &v), FcResultNoMatch);
    EXPECT_EQ(FcPatternGetString(nullptr, FC_FAMILY, 0, &s), FcResultNoMatch);
    EXPECT_EQ(FcPatternGetInteger(nullptr, FC_WEIGHT, 0, &i), FcResultNoMatch);
    EXPECT_EQ(FcPatternGetBool(nullptr, FC_HINTING, 0, &i), FcResultNoMatch);
    EXPECT_EQ(FcPatternGetFTFace(nullptr, FC_FT_FACE, 0, &face), FcResultNoMatch);
    EXPECT_EQ(FcPatternDuplicate(nullptr), nullptr);
    FcPatternReference(nullptr);
    FcPatternDestroy(nullptr);
    FcDefaultSubstitute(nullptr);
    EXPECT_EQ(FcFontMatch(nullptr, nullptr, nullptr), nullptr);
    // i still holds 7, so the failed integer and boolean getters wrote nothing through their out
    // pointers.
    EXPECT_EQ(i, 7);
}

// An object holds a single value, so index 1 reports no match even when index 0 exists.
TEST(FontPattern, OnlyValueIndexZeroExists) {
    PatternPtr p(FcPatternCreate());
    ASSERT_TRUE(FcPatternAddInteger(p.get(), FC_WEIGHT, 200));
    int value = 0;
    FcValue v{};
    EXPECT_EQ(FcPatternGetInteger(p.get(), FC_WEIGHT, 1, &value), FcResultNoMatch);
    EXPECT_EQ(FcPatternGet(p.get(), FC_WEIGHT, 1, &v), FcResultNoMatch);
    EXPECT_EQ(FcPatternGet(p.get(), FC_SLANT, 0, &v), FcResultNoMatch);
    ASSERT_EQ(FcPatternGet(p.get(), FC_WEIGHT, 0, &v), FcResultMatch);
    // An integer added as 200 comes back through the generic getter as the string "200", not as an
    // integer type.
    EXPECT_EQ(v.type, FcTypeString);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.u.s), "200");
    // A null out pointer turns the call into a presence check that still reports a match.
    EXPECT_EQ(FcPatternGet(p.get(), FC_WEIGHT, 0, nullptr), FcResultMatch);
}

// Adding to an existing object replaces its value instead of appending a second one. Deleting an
// object that was never set still returns FcTrue.
TEST(FontPattern, SettingReplacesAndDeletingAbsentIsTrue) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("First"));
    FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Second"));
    EXPECT_EQ(textOf(p.get(), FC_FAMILY), "Second");
    EXPECT_EQ(p->values.size(), 1u);
    EXPECT_EQ(FcPatternDel(p.get(), FC_STYLE), FcTrue);
    EXPECT_EQ(FcPatternDel(p.get(), FC_FAMILY), FcTrue);
    EXPECT_EQ(textOf(p.get(), FC_FAMILY), "(absent)");
}

TEST(FontPattern, NumbersAreStoredAsText) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddInteger(p.get(), FC_WEIGHT, -5);
    FcPatternAddBool(p.get(), FC_HINTING, FcTrue);
    FcPatternAddDouble(p.get(), FC_SIZE, 12.5);
    // INT_MIN must survive the trip to text and back.
    FcPatternAddInteger(p.get(), FC_SLANT, INT_MIN);
    EXPECT_EQ(textOf(p.get(), FC_WEIGHT), "-5");
    EXPECT_EQ(textOf(p.get(), FC_HINTING), "1");
    // Doubles are written with twenty decimals.
    EXPECT_EQ(textOf(p.get(), FC_SIZE), "12.50000000000000000000");

    int value = 0;
    ASSERT_EQ(FcPatternGetInteger(p.get(), FC_WEIGHT, 0, &value), FcResultMatch);
    EXPECT_EQ(value, -5);
    ASSERT_EQ(FcPatternGetInteger(p.get(), FC_SLANT, 0, &value), FcResultMatch);
    EXPECT_EQ(value, INT_MIN);
    ASSERT_EQ(FcPatternGetInteger(p.get(), FC_SIZE, 0, &value), FcResultMatch);
    EXPECT_EQ(value, 12); // "%d" reads the leading digits of a double
    FcBool flag = 0;
    ASSERT_EQ(FcPatternGetBool(p.get(), FC_HINTING, 0, &flag), FcResultMatch);
    EXPECT_EQ(flag, FcTrue);

    FcPatternAddString(p.get(), FC_WEIGHT, reinterpret_cast<const FcChar8*>("abc"));
    value = 99;
    // The text "abc" does not parse as an integer, so the call fails and value keeps its 99.
    EXPECT_EQ(FcPatternGetInteger(p.get(), FC_WEIGHT, 0, &value), FcResultNoMatch);
    EXPECT_EQ(value, 99);
    // With a null out pointer nothing is parsed, so the unreadable text still counts as a match.
    EXPECT_EQ(FcPatternGetInteger(p.get(), FC_WEIGHT, 0, nullptr), FcResultMatch);

    // A double far from 1 takes hundreds of characters at twenty decimals.
    FcPatternAddDouble(p.get(), FC_SCALE, -1e300);
    // The expansion of -1e300 has 301 integer digits, plus a sign, a point and twenty decimals.
    EXPECT_GT(textOf(p.get(), FC_SCALE).size(), 300u);
    EXPECT_EQ(doubleOf(p.get(), FC_SCALE), -1e300);
}

// A face pointer is stored as two signed 32-bit halves, high then low. Reading it back must treat
// the low half as unsigned, or sign extension would corrupt the high half.
TEST(FontPattern, FaceAddressSurvivesTheSignedHalves) {
    struct Case {
        uint64_t address;
        const char* text;
    };
    const Case cases[] = {
        {0x00007F1280000010ull, "32530 -2147483632"}, // low half with its top bit set
        {0xFFFFFFFF00000001ull, "-1 1"},
        {0x0000000012345678ull, "0 305419896"},
    };
    for (const Case& c : cases) {
        PatternPtr p(FcPatternCreate());
        FcPatternAddFTFace(p.get(), FC_FT_FACE, reinterpret_cast<FT_Face>(c.address));
        EXPECT_EQ(textOf(p.get(), FC_FT_FACE), c.text);
        FT_Face face = nullptr;
        ASSERT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, &face), FcResultMatch);
        EXPECT_EQ(reinterpret_cast<uint64_t>(face), c.address);
    }
    PatternPtr p(FcPatternCreate());
    FT_Face face = nullptr;
    // "12" has only one half, so reading it as a face fails and face stays null.
    FcPatternAddString(p.get(), FC_FT_FACE, reinterpret_cast<const FcChar8*>("12"));
    EXPECT_EQ(FcPatternGetFTFace(p.get(), FC_FT_FACE, 0, &face), FcResultNoMatch);
    EXPECT_EQ(face, nullptr);
}

// A duplicate starts with a count of 1 and values of its own, so changing it leaves the original
// untouched.
TEST(FontPattern, DuplicateCopiesWithItsOwnCount) {
    PatternPtr original(FcPatternCreate());
    FcPatternAddString(original.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("ifont"));
    // Referencing raises the count to 2, and the next destroy only lowers it to 1. The pattern
    // stays usable, and the PatternPtr's final destroy releases it.
    FcPatternReference(original.get());
    EXPECT_EQ(original->referenceCount, 2);
    FcPatternDestroy(original.get());
    EXPECT_EQ(original->referenceCount, 1);

    PatternPtr copy(FcPatternDuplicate(original.get()));
    EXPECT_EQ(copy->referenceCount, 1);
    FcPatternAddString(copy.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("other"));
    EXPECT_EQ(textOf(original.get(), FC_FAMILY), "ifont");
    EXPECT_EQ(textOf(copy.get(), FC_FAMILY), "other");
}

// On an empty pattern the defaults are weight 80, slant 0, size 12, scale 1, dpi 75 and hint style
// 3.
TEST(FontPattern, DefaultSubstituteFillsAnEmptyPattern) {
    PatternPtr p(FcPatternCreate());
    FcDefaultSubstitute(p.get());
    const std::pair<const char*, const char*> expected[] = {
        {FC_WEIGHT, "80"},         {FC_SLANT, "0"},    {FC_HINTING, "1"},
        {FC_VERTICAL_LAYOUT, "0"}, {FC_AUTOHINT, "0"}, {FC_HINT_STYLE, "3"},
    };
    for (const auto& [object, text] : expected)
        EXPECT_EQ(textOf(p.get(), object), text) << object;
    EXPECT_EQ(doubleOf(p.get(), FC_SIZE), 12.0);
    EXPECT_EQ(doubleOf(p.get(), FC_SCALE), 1.0);
    EXPECT_EQ(doubleOf(p.get(), FC_DPI), 75.0);
    // Pixel size is dpi * size * scale / 72, here 75 * 12 * 1 / 72 = 12.5.
    EXPECT_NEAR(doubleOf(p.get(), FC_PIXEL_SIZE), 12.5, 1e-12);
}

TEST(FontPattern, DefaultSubstituteScalesAGivenSizeAndKeepsWhatIsPresent) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddDouble(p.get(), FC_SIZE, 10.0);
    FcPatternAddDouble(p.get(), FC_SCALE, 2.0);
    FcPatternAddInteger(p.get(), FC_WEIGHT, 200);
    FcPatternAddInteger(p.get(), FC_HINT_STYLE, 1);
    FcDefaultSubstitute(p.get());
    // 75 * (10 * 2) / 72 is about 20.83. The weight and hint style given before the call are kept
    // as they were.
    EXPECT_NEAR(doubleOf(p.get(), FC_PIXEL_SIZE), 75.0 * 20.0 / 72.0, 1e-12);
    EXPECT_EQ(textOf(p.get(), FC_WEIGHT), "200");
    EXPECT_EQ(textOf(p.get(), FC_HINT_STYLE), "1");

    // An unreadable size is replaced by the default; a present pixel size is left alone.
    PatternPtr q(FcPatternCreate());
    // "big" does not read as a number, so it is replaced by 12, and the pixel size is computed
    // from that: 12.5.
    FcPatternAddString(q.get(), FC_SIZE, reinterpret_cast<const FcChar8*>("big"));
    FcDefaultSubstitute(q.get());
    EXPECT_EQ(doubleOf(q.get(), FC_SIZE), 12.0);
    EXPECT_NEAR(doubleOf(q.get(), FC_PIXEL_SIZE), 12.5, 1e-12);

    PatternPtr r(FcPatternCreate());
    // With a pixel size already present, no size is added and the pixel size keeps its 30.
    FcPatternAddDouble(r.get(), FC_PIXEL_SIZE, 30.0);
    FcDefaultSubstitute(r.get());
    EXPECT_EQ(doubleOf(r.get(), FC_PIXEL_SIZE), 30.0);
    EXPECT_EQ(textOf(r.get(), FC_SIZE), "(absent)");
}

// A null config is accepted. Hinting, hint style, subpixel order and antialiasing are forced to 1,
// overriding the antialias false and hint style 3 set here.
TEST(FontPattern, ConfigSubstituteOverwritesRenderingOptions) {
    PatternPtr p(FcPatternCreate());
    FcPatternAddBool(p.get(), FC_ANTIALIAS, FcFalse);
    FcPatternAddInteger(p.get(), FC_HINT_STYLE, 3);
    EXPECT_EQ(FcConfigSubstitute(nullptr, p.get(), FcMatchPattern), FcTrue);
    for (const char* object : {FC_HINTING, FC_HINT_STYLE, FC_RGBA, FC_ANTIALIAS}) {
        EXPECT_EQ(textOf(p.get(), object), "1") << object;
    }
}

// hintslight maps to 1 and BGR to 2. An unknown name returns FcFalse and leaves value at its
// previous 2.
TEST(FontPattern, NameConstantsUseFontconfigNumbers) {
    int value = -1;
    EXPECT_EQ(FcNameConstant(reinterpret_cast<const FcChar8*>("hintslight"), &value), FcTrue);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(FcNameConstant(reinterpret_cast<const FcChar8*>("BGR"), &value), FcTrue);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(FcNameConstant(reinterpret_cast<const FcChar8*>("sideways"), &value), FcFalse);
    EXPECT_EQ(value, 2);
}

} // namespace
