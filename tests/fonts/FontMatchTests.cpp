// Fontconfig-style configuration and matching on the registry.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include <gtest/gtest.h>

#include "graphics/fonts/FontPatterns.h"
#include "tests/fonts/TestFonts.h"

namespace {

using tinelo::test::makeTestFont;

// Lets PatternPtr release patterns from FcPatternCreate and FcFontMatch through FcPatternDestroy
// when a test leaves scope.
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// Each configuration from FcInitLoadConfigAndFonts is released through FcConfigDestroy, so each
// fixture's fonts go with it.
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;

const FcChar8* text(const char* s) {
    return reinterpret_cast<const FcChar8*>(s);
}

// Answers null when the pattern has no FC_FT_FACE entry at index 0, as with a pattern that has not
// been matched.
FT_Face matchedFace(const FcPattern* p) {
    FT_Face face = nullptr;
    return FcPatternGetFTFace(p, FC_FT_FACE, 0, &face) == FcResultMatch ? face : nullptr;
}

// "(none)" stands for a null face or a face without a family name, so a failed match still
// compares and prints as a string.
std::string familyOf(FT_Face face) {
    return face && face->family_name ? face->family_name : "(none)";
}

// Each test gets a configuration of its own, so fonts added here never reach the process registry
// or another test.
class FontMatch : public ::testing::Test {
protected:
    // The font buffer is freed when add returns, so this relies on the final 1 making the registry
    // keep its own copy, as the global test's owned() check shows.
    void add(const char* name, const char* family, const char* style = "Regular") {
        const auto font = makeTestFont({{family, style}});
        ASSERT_EQ(FcConfigAppFontAddMemory(config_.get(), name, font.data(),
                                           static_cast<int>(font.size()), 1),
                  1);
    }

    // Matches the pattern and checks the ownership rule; answers the matched family.
    std::string match(FcPattern* p) {
        // Starts as FcResultMatch, so a failed match passes only if FcFontMatch itself writes
        // FcResultNoMatch.
        FcResult result = FcResultMatch;
        PatternPtr matched(FcFontMatch(config_.get(), p, &result));
        // The ownership rule: matching adds no reference to the caller's pattern and attaches no
        // face to it; the answer is a separate pattern with one reference, released by matched.
        EXPECT_EQ(p->referenceCount, 1);
        EXPECT_EQ(matchedFace(p), nullptr);
        if (!matched) {
            EXPECT_EQ(result, FcResultNoMatch);
            return "(no match)";
        }
        EXPECT_EQ(result, FcResultMatch);
        EXPECT_NE(matched.get(), p);
        EXPECT_EQ(matched->referenceCount, 1);
        // Keeps the chosen face's style name, empty without a face, for the test that picks among
        // faces of one family.
        lastStyle_ = matchedFace(matched.get()) ? matchedFace(matched.get())->style_name : "";
        return familyOf(matchedFace(matched.get()));
    }

    std::string lastStyle_;
    ConfigPtr config_{FcInitLoadConfigAndFonts()};
};

// A pattern with no family asks for Arial; before Arial exists the first family answers, and once
// added Arial wins even over AAA, which sorts ahead of it.
TEST_F(FontMatch, PatternWithoutFamilyAsksForArial) {
    PatternPtr p(FcPatternCreate());
    EXPECT_EQ(match(p.get()), "DejaVu Sans"); // first family while there is no Arial
    add("arial.ttf", "Arial");
    add("aaa.ttf", "AAA");
    PatternPtr q(FcPatternCreate());
    EXPECT_EQ(match(q.get()), "Arial");
}

// "  Vera  " becomes the key "vera"; "  " trims to an empty key, which falls back to the first
// family in sort order.
TEST_F(FontMatch, FamilyIsTrimmedOfSpacesAndLowerCased) {
    add("vera-like.ttf", "Vera");
    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, text("  Vera  "));
    EXPECT_EQ(match(p.get()), "Vera");

    add("a.ttf", "AAA"); // sorts first: the fallback for the empty key
    PatternPtr blank(FcPatternCreate());
    FcPatternAddString(blank.get(), FC_FAMILY, text("  "));
    EXPECT_EQ(match(blank.get()), "AAA");
}

// Both faces share the family "Pair": weight 200 picks Bold Italic with or without slant 100,
// while weight 100, no weight, or unreadable strings read as weight 80 and slant 0 pick Regular.
TEST_F(FontMatch, WeightAndSlantOfThePatternChooseTheFace) {
    const auto font =
        makeTestFont({{"Pair", "Regular"}, {"Pair", "Bold Italic", tinelo::test::kMacBold}});
    ASSERT_EQ(FcConfigAppFontAddMemory(config_.get(), "pair.ttc", font.data(),
                                       static_cast<int>(font.size()), 1),
              1);
    struct Case {
        const char* weight; // null: absent
        const char* slant;
        const char* style;
    };
    const Case cases[] = {
        {"200", "100", "Bold Italic"},   {"100", "0", "Regular"}, {nullptr, nullptr, "Regular"},
        {"bold", "italic", "Regular"}, // unreadable: defaults 80 and 0
        {"200", nullptr, "Bold Italic"},
    };
    for (const Case& c : cases) {
        PatternPtr p(FcPatternCreate());
        FcPatternAddString(p.get(), FC_FAMILY, text("Pair"));
        if (c.weight)
            FcPatternAddString(p.get(), FC_WEIGHT, text(c.weight));
        if (c.slant)
            FcPatternAddString(p.get(), FC_SLANT, text(c.slant));
        ASSERT_EQ(match(p.get()), "Pair");
        EXPECT_EQ(lastStyle_, c.style);
    }
}

// The final 0 registers the caller's bytes without a copy, so zeroing them leaves a registered
// face that cannot open, and the match reports no match.
TEST_F(FontMatch, FaceThatCannotBeOpenedGivesNull) {
    // Font data must stay unchanged while registered; spoiling it afterwards is the one way
    // to make a registered face fail to open.
    auto font = makeTestFont({{"Spoilt", "Regular"}});
    ASSERT_EQ(FcConfigAppFontAddMemory(config_.get(), "spoilt.ttf", font.data(),
                                       static_cast<int>(font.size()), 0),
              1);
    std::fill(font.begin(), font.end(), 0);
    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, text("Spoilt"));
    EXPECT_EQ(match(p.get()), "(no match)");
    config_.reset(); // before the font's bytes go
}

// A null configuration stands for the process registry; FcInit answers it too, while a loaded
// configuration is separate.
TEST(FontConfig, NullConfigurationIsTheProcessRegistry) {
    EXPECT_EQ(FcConfigGetCurrent(), &tinelo::globalFontRegistry());
    EXPECT_EQ(FcInit(), FcConfigGetCurrent());
    EXPECT_EQ(FcInitBringUptoDate(), FcTrue);

    ConfigPtr own(FcInitLoadConfigAndFonts());
    EXPECT_NE(own.get(), FcConfigGetCurrent());

    // A name of its own per run: the process registry keeps what earlier runs added.
    static int run = 0;
    const std::string name = "global-only-" + std::to_string(++run) + ".ttf";
    const auto font = makeTestFont({{"Global Only", "Regular"}});
    EXPECT_EQ(FcConfigAppFontAddMemory(nullptr, name.c_str(), font.data(),
                                       static_cast<int>(font.size()), 1),
              1);
    // Registering a name that is already present answers 0.
    EXPECT_EQ(FcConfigAppFontAddMemory(nullptr, name.c_str(), font.data(),
                                       static_cast<int>(font.size()), 1),
              0);
    // Flag 1 leaves the registry owning the bytes, and the separate configuration never sees a
    // font added to the process registry.
    EXPECT_TRUE(tinelo::globalFontRegistry().fonts().at(name).owned());
    EXPECT_FALSE(own->hasFont(name));

    PatternPtr p(FcPatternCreate());
    FcPatternAddString(p.get(), FC_FAMILY, text("Global Only"));
    FcResult result = FcResultNoMatch;
    PatternPtr matched(FcFontMatch(nullptr, p.get(), &result));
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(result, FcResultMatch);
    FT_Face face = matchedFace(matched.get());
    EXPECT_EQ(familyOf(face), "Global Only");
    // The test font maps 'A' to glyph 1 and has no 'B', which answers glyph 0.
    EXPECT_EQ(FcFreeTypeCharIndex(face, 'A'), 1u);
    EXPECT_EQ(FcFreeTypeCharIndex(face, 'B'), 0u);
}

TEST(FontConfig, DestroyingTheProcessRegistryLetsALaterUseMakeAFreshOne) {
    const auto font = makeTestFont({{"Short Lived", "Regular"}});
    // GE rather than EQ: an earlier run may already have added this name, which answers 0.
    ASSERT_GE(FcConfigAppFontAddMemory(nullptr, "short-lived.ttf", font.data(),
                                       static_cast<int>(font.size()), 1),
              0);
    // Destroying the current registry makes the next FcConfigGetCurrent build a fresh one holding
    // only the built-in font.
    FcConfigDestroy(FcConfigGetCurrent());
    FcConfig* fresh = FcConfigGetCurrent();
    EXPECT_FALSE(fresh->hasFont("short-lived.ttf"));
    EXPECT_TRUE(fresh->hasFont(tinelo::kBuiltinFontName));
    EXPECT_TRUE(tinelo::isGlobalFontRegistry(fresh));
}

// The file is read whole into owned memory: once removed, lookups still find it, and a second add
// of the same path answers 0, not -1, so the name check comes before any read.
TEST(FontConfig, AddFileReadsTheWholeFileIntoOwnedMemory) {
    ConfigPtr config(FcInitLoadConfigAndFonts());
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tinelo-font-" + std::to_string(::getpid()) + ".ttf");
    {
        const auto font = makeTestFont({{"From File", "Regular"}});
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(font.data()),
                  static_cast<std::streamsize>(font.size()));
    }
    const std::string name = path.string();
    EXPECT_EQ(FcConfigAppFontAddFile(config.get(), text(name.c_str())), 1);
    std::filesystem::remove(path);
    EXPECT_EQ(FcConfigAppFontAddFile(config.get(), text(name.c_str())), 0);
    EXPECT_TRUE(config->fonts().at(name).owned());
    // The family key is lower-case; weight 80 and slant 0 are the defaults a pattern without them
    // gets.
    EXPECT_EQ(familyOf(config->findFace("from file", 80, 0)), "From File");

    // A missing file or a null path answers -1 and registers nothing.
    EXPECT_EQ(FcConfigAppFontAddFile(config.get(), text("/nonexistent/tinelo/font.ttf")), -1);
    EXPECT_FALSE(config->hasFont("/nonexistent/tinelo/font.ttf"));
    EXPECT_EQ(FcConfigAppFontAddFile(config.get(), nullptr), -1);
}

} // namespace
