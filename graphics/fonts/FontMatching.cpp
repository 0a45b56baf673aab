// Fontconfig-style configuration, substitution and matching on the font registry.
#include <cstdio>
#include <memory>
#include <string_view>

#include "graphics/fonts/FontPatterns.h"
#include "graphics/fonts/PatternText.h"

using tinelo::FontRegistry;

namespace {

FontRegistry& registryOrGlobal(FcConfig* config) {
    return config ? *config : tinelo::globalFontRegistry();
}

bool hasProperty(const FcPattern* p, const char* object) {
    return tinelo::findPatternText(p, object, 0) != nullptr;
}

// A number property for the size computation; a missing or unreadable one is set to its default.
double numberOrDefault(FcPattern* p, const char* object, double fallback) {
    double value = 0.0;
    const std::string* text = tinelo::findPatternText(p, object, 0);
    if (text && tinelo::readPatternDouble(text->c_str(), value))
        return value;
    FcPatternAddDouble(p, object, fallback);
    return fallback;
}

void setIntegerIfAbsent(FcPattern* p, const char* object, int value) {
    if (!hasProperty(p, object))
        FcPatternAddInteger(p, object, value);
}

// "family" trimmed of spaces at both ends and lower-cased; "Arial" when absent.
std::string familyKey(const FcPattern* p) {
    const std::string* family = tinelo::findPatternText(p, FC_FAMILY, 0);
    return tinelo::familyKeyOf(family ? std::string_view(*family) : std::string_view("Arial"));
}

int readIntOr(const FcPattern* p, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(p, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

} // namespace

FcBool FcInitBringUptoDate(void) {
    return FcTrue;
}

FcConfig* FcConfigGetCurrent(void) {
    return &tinelo::globalFontRegistry();
}

FcConfig* FcInit(void) {
    return FcConfigGetCurrent();
}

FcConfig* FcInitLoadConfigAndFonts(void) {
    return new FontRegistry();
}

void FcConfigDestroy(FcConfig* config) {
    if (!config)
        return;
    // The process-wide registry also drops its global reference, so a later use makes a
    // new one instead of reaching freed memory.
    if (tinelo::isGlobalFontRegistry(config)) {
        tinelo::destroyFontRegistry();
    } else {
        delete config;
    }
}

FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind) {
    // Hinting on, slight hint style, RGB subpixel order, antialiasing on: replacing any
    // value, since cairo's own option substitution only fills what is absent.
    FcPatternAddBool(p, FC_HINTING, FcTrue);
    FcPatternAddInteger(p, FC_HINT_STYLE, 1);
    FcPatternAddInteger(p, FC_RGBA, 1);
    FcPatternAddBool(p, FC_ANTIALIAS, FcTrue);
    return FcTrue;
}

void FcDefaultSubstitute(FcPattern* p) {
    if (!p)
        return;
    setIntegerIfAbsent(p, FC_WEIGHT, tinelo::kFontWeightRegular);
    setIntegerIfAbsent(p, FC_SLANT, tinelo::kFontSlantRoman);
    setIntegerIfAbsent(p, FC_HINTING, FcTrue);
    setIntegerIfAbsent(p, FC_VERTICAL_LAYOUT, FcFalse);
    setIntegerIfAbsent(p, FC_AUTOHINT, FcFalse);

    if (!hasProperty(p, FC_PIXEL_SIZE)) {
        double size = numberOrDefault(p, FC_SIZE, 12.0);
        size *= numberOrDefault(p, FC_SCALE, 1.0);
        const double dpi = numberOrDefault(p, FC_DPI, 75.0);
        FcPatternAddDouble(p, FC_PIXEL_SIZE, dpi * size * (1.0 / 72.0));
    }

    setIntegerIfAbsent(p, FC_HINT_STYLE, 3);
}

FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result) {
    if (!p)
        return nullptr;
    FontRegistry& registry = registryOrGlobal(config);
    if (result)
        *result = FcResultNoMatch;

    const int weight = readIntOr(p, FC_WEIGHT, tinelo::kFontWeightRegular);
    const int slant = readIntOr(p, FC_SLANT, tinelo::kFontSlantRoman);
    // A registry whose FreeType cannot start finds no face either, so the caller gets
    // null like any other miss.
    FT_Face face = registry.findFace(familyKey(p), weight, slant);
    if (!face)
        return nullptr;

    // A new pattern, as fontconfig answers: cairo frees the match apart from its own
    // pattern only when the two differ, so handing back the same one would leak it.
    FcPattern* matched = FcPatternDuplicate(p);
    FcPatternAddFTFace(matched, FC_FT_FACE, face);
    if (result)
        *result = FcResultMatch;
    return matched;
}

int FcConfigAppFontAddMemory(FcConfig* config, const char* name, const void* data, int size,
                             int copy) {
    return registryOrGlobal(config).addFont(name, static_cast<const unsigned char*>(data), size,
                                            copy != 0);
}

int FcConfigAppFontAddFile(FcConfig* config, const FcChar8* path) {
    if (!path)
        return -1;
    const char* name = reinterpret_cast<const char*>(path);
    FontRegistry& registry = registryOrGlobal(config);
    if (registry.hasFont(name))
        return 0;

    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name, "rb"), &std::fclose);
    if (!file)
        return -1;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return -1;
    const long length = std::ftell(file.get());
    // The registry counts font bytes in 32 bits.
    if (length < 0 || length > INT32_MAX)
        return -1;
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return -1;

    auto data = std::make_unique<unsigned char[]>(static_cast<size_t>(length));
    const size_t count = static_cast<size_t>(length);
    if (count > 0 && std::fread(data.get(), 1, count, file.get()) != count)
        return -1;
    // The registry takes the buffer only when it registers the font; otherwise it goes here.
    return registry.adoptFont(name, std::move(data), static_cast<int32_t>(length));
}

FT_UInt FcFreeTypeCharIndex(FT_Face face, FcChar32 ucs4) {
    return face ? FT_Get_Char_Index(face, ucs4) : 0;
}

FcBool FcNameConstant(const FcChar8* string, int* result) {
    struct NameConstant {
        const char* name;
        int value;
    };
    // The rendering-option names that cairo reads from X resources, and weights and slants.
    static constexpr NameConstant kConstants[] = {
        {"unknown", 0},    {"rgb", 1},       {"bgr", 2},         {"vrgb", 3},
        {"vbgr", 4},       {"none", 5},      {"hintnone", 0},    {"hintslight", 1},
        {"hintmedium", 2}, {"hintfull", 3},  {"lcdnone", 0},     {"lcddefault", 1},
        {"lcdlight", 2},   {"lcdlegacy", 3}, {"thin", 0},        {"extralight", 40},
        {"light", 50},     {"book", 75},     {"regular", 80},    {"medium", 100},
        {"demibold", 180}, {"bold", 200},    {"extrabold", 205}, {"black", 210},
        {"roman", 0},      {"italic", 100},  {"oblique", 110},
    };
    if (!string)
        return FcFalse;
    const std::string lower = tinelo::lowerAscii(reinterpret_cast<const char*>(string));
    for (const NameConstant& c : kConstants) {
        if (lower == c.name) {
            if (result)
                *result = c.value;
            return FcTrue;
        }
    }
    return FcFalse;
}
