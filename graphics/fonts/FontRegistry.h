// FontRegistry: the fonts held in memory and their faces by family, weight and slant.
//
// Text never comes from fonts on disk: the registry holds the built-in font and the fonts
// that GUI scripts register, and answers cairo's FreeType backend through the
// fontconfig-style functions of FontPatterns.h. One registry serves the whole process
// (globalFontRegistry); further registries exist only where a caller asks for its own.
// No locks: the registry is used from static set-up and tear-down and from the thread
// that runs the editors.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tinelo {

// Weights on fontconfig's scale, slants in its numbering.
inline constexpr int32_t kFontWeightRegular = 80;
inline constexpr int32_t kFontWeightBold = 200;
inline constexpr int32_t kFontSlantRoman = 0;
inline constexpr int32_t kFontSlantItalic = 100;
inline constexpr int32_t kFontSlantOblique = 110;

// The built-in font's registered name.
inline constexpr const char* kBuiltinFontName = "vera.ttf";

struct FontFile {
    const unsigned char* data = nullptr;
    int32_t size = 0;
    // Set when the registry made or adopted the buffer; it frees it when destroyed.
    std::unique_ptr<unsigned char[]> ownedData;

    bool owned() const { return ownedData != nullptr; }
};

struct FontFaceEntry {
    std::string file;  // key of the FontFile in the fonts map
    std::string style; // style name as FreeType reports it
    int32_t faceIndex = 0;
    int32_t weight = kFontWeightRegular;
    int32_t slant = kFontSlantRoman;
    int32_t styleFlags = 0; // FreeType's FT_STYLE_FLAG_ITALIC (bit 0), FT_STYLE_FLAG_BOLD (bit 1)
};

// Fills style, styleFlags, weight and slant from a style name and FreeType's style flags:
// the flags first, then the first weight word and the first slant word of the tables
// that occur in the name (so "Demi Bold" is bold: " bold " stands before " demi ").
void parseFontStyle(FontFaceEntry& entry, std::string_view styleName, int32_t styleFlags);

// ASCII-only lower-casing, the one used for every face key.
std::string lowerAscii(std::string_view text);

// The key a requested family is looked up under: spaces at both ends removed, lower-cased.
std::string familyKeyOf(std::string_view family);

class FontRegistry {
public:
    using FontMap = std::map<std::string, FontFile>;
    using FaceMap = std::map<std::string, std::vector<FontFaceEntry>>;

    // Registers the built-in font ("vera.ttf", used in place).
    FontRegistry();
    // Shuts FreeType down, which closes every face findFace handed out, and frees owned data.
    ~FontRegistry();

    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    // Registers every face of a font held in memory. 1: registered (also when FreeType
    // cannot read the data: the font is then kept without faces); 0: the name is taken,
    // nothing done; -1: FreeType cannot be started, or the arguments cannot describe a font
    // (null name, negative size, null data). Without copy the data must stay in place and
    // unchanged for the registry's life, as FreeType reads it in place.
    int addFont(const char* name, const unsigned char* data, int32_t size, bool copy);

    // Like addFont without copy, but the registry takes the buffer when it registers the
    // font; otherwise the buffer is freed on return.
    int adoptFont(const char* name, std::unique_ptr<unsigned char[]> data, int32_t size);

    // Opens a new face for the record nearest to weight and slant under the family key,
    // falling back to "arial" and then to the first family in key order. The caller owns
    // the face until the registry is destroyed, which closes it. Null when there is no face.
    FT_Face findFace(std::string_view familyKey, int32_t weight, int32_t slant);
    // The record findFace opens a face for; null when there is none. Valid while the
    // registry lives (records are never removed).
    const FontFaceEntry* chooseFace(std::string_view familyKey, int32_t weight,
                                    int32_t slant) const;
    // Opens a new face for a record of this registry; null when FreeType cannot.
    FT_Face openFace(const FontFaceEntry& entry);
    // A number no other registry of the process carries, so that caches of faces opened on a
    // registry can tell it from a later one at the same address.
    uint64_t serial() const { return serial_; }

    bool hasFont(std::string_view name) const {
        return fonts_.find(std::string(name)) != fonts_.end();
    }
    const FontMap& fonts() const { return fonts_; }
    const FaceMap& faces() const { return faces_; }

    // Starts FreeType on first need; false when it cannot be started.
    bool ensureLibrary();

private:
    const std::vector<FontFaceEntry>* chooseFamily(std::string_view familyKey) const;
    void addFaceRecords(const std::string& name, FT_Face firstFace, const FontFile& file);

    uint64_t serial_ = 0;
    FT_Library library_ = nullptr;
    FontMap fonts_;
    FaceMap faces_;
};

// The process-wide registry, made (with the built-in font) on first use.
FontRegistry& globalFontRegistry();
// Makes the process-wide registry unless it exists; run by a static initialiser at load.
void initFontRegistry();
// Deletes the process-wide registry; run at unload. A later use makes a new one.
void destroyFontRegistry();
// True when the registry is the process-wide one.
bool isGlobalFontRegistry(const FontRegistry* registry);

} // namespace tinelo
