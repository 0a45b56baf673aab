// The font registry: start state, face keys, style parsing, family fallback and
// weight/slant distance.
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "graphics/fonts/BuiltinFont.h"
#include "graphics/fonts/FontRegistry.h"
#include "tests/fonts/TestFonts.h"

namespace tinelo {
namespace {

using test::makeTestFont;
using test::TestFace;

// Faces that findFace hands out are never closed here: the registry's destruction closes
// them, which the leak-checking sanitizer build verifies.

// The built-in font's own family keys stand where the Vera font would give
// "bitstream vera sans" and "bitstream vera sans roman".
constexpr const char* kBuiltinFamily = "dejavu sans";
// Faces are keyed by the lower-cased family alone and by the lower-cased family, a space and the
// style.
constexpr const char* kBuiltinFamilyStyle = "dejavu sans book";

// Both helpers tolerate a null face or a face without names.
std::string familyOf(FT_Face face) {
    return face && face->family_name ? face->family_name : "(none)";
}
std::string styleOf(FT_Face face) {
    return face && face->style_name ? face->style_name : "(none)";
}

// A new registry holds exactly one font, the built-in one. Its data is used in place (not owned),
// and it is reachable through its two keys.
TEST(FontRegistry, StartsWithTheBuiltinFontUsedInPlace) {
    FontRegistry registry;
    ASSERT_EQ(registry.fonts().size(), 1u);
    const FontFile& vera = registry.fonts().at(kBuiltinFontName);
    EXPECT_EQ(vera.data, builtinFontData());
    EXPECT_EQ(vera.size, builtinFontSize());
    EXPECT_FALSE(vera.owned());

    ASSERT_EQ(registry.faces().size(), 2u);
    for (const char* key : {kBuiltinFamily, kBuiltinFamilyStyle}) {
        SCOPED_TRACE(key);
        const auto& list = registry.faces().at(key);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].file, kBuiltinFontName);
        EXPECT_EQ(list[0].style, "Book");
        EXPECT_EQ(list[0].faceIndex, 0);
        EXPECT_EQ(list[0].weight, 75); // " book " on fontconfig's scale
        EXPECT_EQ(list[0].slant, 0);
        EXPECT_EQ(list[0].styleFlags, 0);
    }
}

// addFont returns 0 for a name already present and changes nothing, even when a copy is asked for.
// A new name returns 1.
TEST(FontRegistry, ReRegisteringANameKeepsTheFirstData) {
    FontRegistry registry;
    const std::vector<unsigned char> other = makeTestFont({{"Other", "Regular"}});
    EXPECT_EQ(
        registry.addFont(kBuiltinFontName, other.data(), static_cast<int32_t>(other.size()), true),
        0);
    EXPECT_EQ(registry.fonts().at(kBuiltinFontName).data, builtinFontData());
    EXPECT_FALSE(registry.fonts().at(kBuiltinFontName).owned());
    EXPECT_EQ(registry.faces().count("other"), 0u);

    const std::vector<unsigned char> font = makeTestFont({{"Blocks", "Regular"}});
    EXPECT_EQ(registry.addFont("blocks.ttf", font.data(), static_cast<int32_t>(font.size()), true),
              1);
    EXPECT_EQ(
        registry.addFont("blocks.ttf", other.data(), static_cast<int32_t>(other.size()), true), 0);
    // The second "blocks.ttf" was refused, so the family still has one record.
    EXPECT_EQ(registry.faces().at("blocks").size(), 1u);
}

// FreeType's italic flag is 1 and its bold flag is 2. The flags set weight and slant first, and
// style words then override them. So "Regular" with the bold flag ends at 80, while "BoldItalic"
// reads as no known word and only its flags give 200 and 100. "SemiBold" is one word worth 180,
// but in "Semi Bold" only "bold" counts, giving 200. The first word found decides, so "Thin Bold"
// stays at 0 and "Italic Oblique" at slant 100. With neither a word nor a flag, weight is 80 and
// slant 0, and "DEMI" shows matching ignores case.
TEST(FontRegistry, ParseFontStyleTakesFlagsThenTheFirstTableWord) {
    struct Case {
        const char* style;
        int32_t flags;
        int32_t weight;
        int32_t slant;
    };
    const Case cases[] = {
        {"Bold Oblique", 0, 200, 110},
        {"SemiBold", 0, 180, 0},
        {"Semi Bold", 0, 200, 0},
        {"Demi Bold", 0, 200, 0},
        {"Thin Bold", 0, 0, 0},
        {"Medium", 0, 100, 0},
        {"Roman", 0, 80, 0},
        {"Condensed", 0, 80, 0},
        {"BoldItalic", 0, 80, 0},
        {"BoldItalic", 3, 200, 100},
        {"Regular", 2, 80, 0},
        {"Light Italic", 0, 50, 100},
        {"ExtraLight", 0, 40, 0},
        {"DEMI", 0, 180, 0},
        {"", 1, 80, 100},
        {"Italic Oblique", 0, 80, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.style) + " flags " + std::to_string(c.flags));
        FontFaceEntry entry;
        parseFontStyle(entry, c.style, c.flags);
        EXPECT_EQ(entry.weight, c.weight);
        EXPECT_EQ(entry.slant, c.slant);
        // The style text and the flags are stored exactly as passed.
        EXPECT_EQ(entry.style, c.style);
        EXPECT_EQ(entry.styleFlags, c.flags);
    }
}

TEST(FontRegistry, FamilyAndStyleKeysAreLowerCasedAsciiOnly) {
    FontRegistry registry;
    // kMacBold sets the head table's bold bit, which FreeType reports as FT_STYLE_FLAG_BOLD. The
    // words then give weight 200 and slant 100.
    const auto font = makeTestFont({{"ZerkaFont-Cond", "Bold ITALIC", test::kMacBold}});
    ASSERT_EQ(registry.addFont("z.ttf", font.data(), static_cast<int32_t>(font.size()), false), 1);
    const auto& family = registry.faces().at("zerkafont-cond");
    const auto& styled = registry.faces().at("zerkafont-cond bold italic");
    ASSERT_EQ(family.size(), 1u);
    ASSERT_EQ(styled.size(), 1u);
    EXPECT_EQ(family[0].style, "Bold ITALIC");
    EXPECT_EQ(family[0].weight, 200);
    EXPECT_EQ(family[0].slant, 100);
    EXPECT_EQ(family[0].styleFlags, FT_STYLE_FLAG_BOLD);
    // Only A-Z are lowered; the two bytes above 0x7F pass through unchanged.
    EXPECT_EQ(lowerAscii("\xC3\x89Tude AZ az"), "\xC3\x89tude az az");
}

// An unknown family falls back to the "arial" family once one is registered, and otherwise to the
// first family key in sorted order.
TEST(FontRegistry, FindFaceFallsBackToArialThenToTheFirstFamily) {
    FontRegistry registry;
    // Only the built-in font: every unknown family gets it.
    FT_Face face = registry.findFace("trebuchet ms", 80, 0);
    EXPECT_EQ(familyOf(face), "DejaVu Sans");
    // A family-and-style key matches its record directly, whatever weight and slant are asked for.
    EXPECT_EQ(familyOf(registry.findFace(kBuiltinFamilyStyle, 200, 100)), "DejaVu Sans");

    // The GUI script's families sort after the built-in one, which stays the fallback.
    const auto ifont = makeTestFont({{"ifont", "Medium"}});
    const auto zerka = makeTestFont({{"ZerkaFont", "Regular"}});
    registry.addFont("ifont.ttf", ifont.data(), static_cast<int32_t>(ifont.size()), true);
    registry.addFont("zerka.ttf", zerka.data(), static_cast<int32_t>(zerka.size()), true);
    EXPECT_EQ(familyOf(registry.findFace("trebuchet ms", 100, 0)), "DejaVu Sans");
    face = registry.findFace("ifont", 100, 0);
    EXPECT_EQ(familyOf(face), "ifont");
    EXPECT_EQ(styleOf(face), "Medium");

    // Once an Arial family exists, it takes over from the first family.
    const auto arial = makeTestFont({{"Arial", "Regular"}});
    registry.addFont("arial.ttf", arial.data(), static_cast<int32_t>(arial.size()), true);
    EXPECT_EQ(familyOf(registry.findFace("trebuchet ms", 100, 0)), "Arial");
    // An empty family name takes the same fallback as an unknown one.
    EXPECT_EQ(familyOf(registry.findFace("", 100, 0)), "Arial");
    EXPECT_EQ(familyOf(registry.findFace("ifont", 100, 0)), "ifont");
}

// Fonts are added without copying, so fonts_ keeps each buffer alive as long as the registry uses
// it.
class TwoWeights : public ::testing::Test {
protected:
    void add(const char* name, TestFace face) {
        fonts_.push_back(makeTestFont({std::move(face)}));
        ASSERT_EQ(registry_.addFont(name, fonts_.back().data(),
                                    static_cast<int32_t>(fonts_.back().size()), false),
                  1);
    }
    std::string styleFor(int32_t weight, int32_t slant) {
        return styleOf(registry_.findFace("family", weight, slant));
    }

    FontRegistry registry_;
    std::vector<std::vector<unsigned char>> fonts_;
};

// Distance is |weight difference| + |slant difference|, with Regular at 80/0 and Bold at 200/0.
TEST_F(TwoWeights, NearestWeightPlusSlantWins) {
    add("regular.ttf", {"Family", "Regular"});
    add("bold.ttf", {"Family", "Bold", test::kMacBold});
    EXPECT_EQ(styleFor(100, 0), "Regular"); // 20 against 100
    EXPECT_EQ(styleFor(200, 100), "Bold");  // 100 against 220
    // 140 is 60 from both 80 and 200; at 141 Bold is nearer, 59 against 61.
    EXPECT_EQ(styleFor(140, 0), "Regular"); // a tie: the first registered wins
    EXPECT_EQ(styleFor(141, 0), "Bold");
    // Requests at the ends of the integer range measure without overflow.
    EXPECT_EQ(styleFor(INT_MIN, INT_MIN), "Regular");
    EXPECT_EQ(styleFor(INT_MAX, INT_MAX), "Bold");
}

// "family bold" reaches the Bold record even when weight 80 asks for Regular, and the reverse
// holds for "family regular".
TEST_F(TwoWeights, FamilyAndStyleKeyFindsItsRecordDirectly) {
    add("regular.ttf", {"Family", "Regular"});
    add("bold.ttf", {"Family", "Bold", test::kMacBold});
    EXPECT_EQ(styleOf(registry_.findFace("family bold", 80, 0)), "Bold");
    EXPECT_EQ(styleOf(registry_.findFace("family regular", 200, 100)), "Regular");
}

// Faces of a collection are listed under the family in file order, faceIndex 0, 1, 2, and each
// also gets its own style key.
TEST(FontRegistry, CollectionGivesOneRecordPerFace) {
    FontRegistry registry;
    const auto font =
        makeTestFont({{"Trio", "Light"}, {"Trio", "Regular"}, {"Trio", "Bold", test::kMacBold}});
    ASSERT_EQ(registry.addFont("trio.ttc", font.data(), static_cast<int32_t>(font.size()), true),
              1);
    const auto& family = registry.faces().at("trio");
    ASSERT_EQ(family.size(), 3u);
    const char* styles[] = {"light", "regular", "bold"};
    const int32_t weights[] = {50, 80, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(family[i].faceIndex, i);
        EXPECT_EQ(family[i].weight, weights[i]);
        const auto& own = registry.faces().at(std::string("trio ") + styles[i]);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].faceIndex, i);
    }
    FT_Face bold = registry.findFace("trio", 200, 0);
    ASSERT_NE(bold, nullptr);
    // The face is opened at the matching record's index within the collection.
    EXPECT_EQ(bold->face_index, 2);
}

// With copy set, the registry keeps its own bytes, so zeroing and freeing the caller's buffer
// leaves the face readable.
TEST(FontRegistry, CopiedFontOutlivesTheCallersBuffer) {
    FontRegistry registry;
    {
        std::vector<unsigned char> font = makeTestFont({{"Gone", "Regular"}});
        ASSERT_EQ(
            registry.addFont("gone.ttf", font.data(), static_cast<int32_t>(font.size()), true), 1);
        std::memset(font.data(), 0, font.size());
    }
    EXPECT_TRUE(registry.fonts().at("gone.ttf").owned());
    FT_Face face = registry.findFace("gone", 80, 0);
    ASSERT_NE(face, nullptr);
    EXPECT_NE(FT_Get_Char_Index(face, 'A'), 0u);
}

// Data FreeType cannot open is still registered under its name (returns 1) but adds no keys. A
// repeat add is then refused as a duplicate name.
TEST(FontRegistry, UnreadableDataIsKeptWithoutFaces) {
    FontRegistry registry;
    const std::vector<unsigned char> junk(64, 0x5A);
    EXPECT_EQ(registry.addFont("junk.ttf", junk.data(), static_cast<int32_t>(junk.size()), true),
              1);
    EXPECT_TRUE(registry.hasFont("junk.ttf"));
    EXPECT_EQ(registry.faces().size(), 2u); // the built-in font's keys only
    EXPECT_EQ(registry.addFont("junk.ttf", junk.data(), 64, true), 0);
}

// A null name, a negative size or null data returns -1 and registers nothing.
TEST(FontRegistry, RefusesArgumentsThatDescribeNoFont) {
    FontRegistry registry;
    const unsigned char byte = 0;
    EXPECT_EQ(registry.addFont(nullptr, &byte, 1, true), -1);
    EXPECT_EQ(registry.addFont("negative.ttf", &byte, -1, true), -1);
    EXPECT_EQ(registry.addFont("null.ttf", nullptr, 10, true), -1);
    EXPECT_EQ(registry.fonts().size(), 1u);
}

} // namespace
} // namespace tinelo
