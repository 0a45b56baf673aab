// FontRegistry: registering fonts held in memory and choosing a face for a request.
#include "graphics/fonts/FontRegistry.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "graphics/fonts/BuiltinFont.h"

namespace tinelo {

namespace {

struct StyleWord {
    const char* word; // one space before and after, so only whole words match
    int32_t value;
};

// Searched in this order, first match wins: " bold " must come before " demi ".
constexpr std::array<StyleWord, 18> kWeightWords{{
    {" thin ", 0},
    {" extralight ", 40},
    {" ultralight ", 40},
    {" light ", 50},
    {" book ", 75},
    {" regular ", 80},
    {" normal ", 80},
    {" medium ", 100},
    {" demibold ", 180},
    {" semibold ", 180},
    {" bold ", 200},
    {" extrabold ", 205},
    {" ultrabold ", 205},
    {" black ", 210},
    {" heavy ", 210},
    {" extrablack ", 215},
    {" ultrablack ", 215},
    {" demi ", 180},
}};

// When a name holds both words, " italic " wins because it is searched first.
constexpr std::array<StyleWord, 2> kSlantWords{{
    {" italic ", kFontSlantItalic},
    {" oblique ", kFontSlantOblique},
}};

// Stops at the first table word found anywhere in the text. When none is found, value keeps what
// it had, so a weight or slant taken from the flags survives.
template <size_t N>
bool findStyleWord(const std::string& searchText, const std::array<StyleWord, N>& words,
                   int32_t& value) {
    for (const StyleWord& w : words) {
        if (searchText.find(w.word) != std::string::npos) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// FreeType may leave family_name or style_name null; an empty string is used instead.
const char* orEmpty(const char* text) {
    return text ? text : "";
}

// 64-bit, so that extreme requested weights cannot overflow the distance.
int64_t styleDistance(const FontFaceEntry& e, int32_t weight, int32_t slant) {
    // The two differences are added as they are, so one slant step (Roman 0 to Italic 100) weighs
    // as much as 100 weight units. Example: for a request of weight 200 and slant 0, Regular (80,
    // 0) is 120 away, Bold (200, 0) is 0 and Bold Italic (200, 100) is 100, so Bold is chosen.
    return std::llabs(int64_t{e.weight} - weight) + std::llabs(int64_t{e.slant} - slant);
}

} // namespace

// Bytes outside A-Z, including those of UTF-8 sequences, pass unchanged, so non-ASCII names still
// give byte-for-byte equal keys.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The name's words are applied after the flags and override them. "Bold Oblique" with the bold and
// italic flags ends at weight 200 and slant 110, not 100. A name with no table word, such as
// "Condensed", keeps the flag values or the defaults 80 and 0.
void parseFontStyle(FontFaceEntry& entry, std::string_view styleName, int32_t styleFlags) {
    entry.style = std::string(styleName);
    entry.styleFlags = styleFlags;
    if (styleFlags & FT_STYLE_FLAG_BOLD)
        entry.weight = kFontWeightBold;
    if (styleFlags & FT_STYLE_FLAG_ITALIC)
        entry.slant = kFontSlantItalic;

    // The space at each end lets a word at the start or end of the name match: "Bold" becomes "
    // bold ".
    std::string searchText(1, ' ');
    searchText.append(lowerAscii(styleName)).push_back(' ');
    findStyleWord(searchText, kWeightWords, entry.weight);
    findStyleWord(searchText, kSlantWords, entry.slant);
}

namespace {
// Starts at 1, and each registry takes the next value atomically, so no two registries of the
// process share a serial.
std::atomic<uint64_t> gNextSerial{1};
} // namespace

// The built-in data is registered without copy, so FreeType reads it in place.
FontRegistry::FontRegistry() : serial_(gNextSerial.fetch_add(1)) {
    addFont(kBuiltinFontName, builtinFontData(), builtinFontSize(), false);
}

// The buffers are cleared only after FT_Done_FreeType, so no open face is left reading freed
// memory while FreeType shuts down.
FontRegistry::~FontRegistry() {
    // Closes every face ever opened on this library, including those cairo still holds.
    if (library_)
        FT_Done_FreeType(library_);
    library_ = nullptr;
    faces_.clear();
    fonts_.clear();
}

// FreeType is started lazily. library_ stays null after a failed start, so the next call tries
// again.
bool FontRegistry::ensureLibrary() {
    if (library_)
        return true;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    library_ = library;
    return true;
}

int FontRegistry::addFont(const char* name, const unsigned char* data, int32_t size, bool copy) {
    if (!ensureLibrary())
        return -1;
    // A size of 0 with null data passes this check.
    if (!name || size < 0 || (!data && size > 0))
        return -1;
    // A taken name returns 0 before any copying, so an existing registration and its data are
    // never replaced.
    if (hasFont(name))
        return 0;

    FontFile file;
    file.size = size;
    if (copy) {
        file.ownedData = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
        if (size > 0)
            std::memcpy(file.ownedData.get(), data, static_cast<size_t>(size));
        file.data = file.ownedData.get();
    } else {
        file.data = data;
    }
    // The buffer is moved into the map before FreeType opens it. Map nodes stay put, and moving
    // ownedData keeps its address, so file.data stays valid for every face opened later.
    const auto [it, inserted] = fonts_.emplace(name, std::move(file));

    // Face 0 is opened to learn num_faces and read its names. On failure the name stays in fonts_,
    // so a later addFont under that name returns 0.
    FT_Face first = nullptr;
    if (FT_New_Memory_Face(library_, it->second.data, it->second.size, 0, &first) != 0) {
        return 1; // kept without faces: lookups never reach it
    }
    addFaceRecords(it->first, first, it->second);
    return 1;
}

// The buffer is kept only when addFont returned 1. FreeType already reads data.get(), and moving
// the unique_ptr keeps that same address alive.
int FontRegistry::adoptFont(const char* name, std::unique_ptr<unsigned char[]> data, int32_t size) {
    const int result = addFont(name, data.get(), size, false);
    if (result == 1)
        fonts_.find(name)->second.ownedData = std::move(data);
    return result;
}

void FontRegistry::addFaceRecords(const std::string& name, FT_Face firstFace,
                                  const FontFile& file) {
    // The count is read before the loop because face 0 is firstFace itself, and it is closed at
    // the end of the first pass.
    const FT_Long faceCount = firstFace->num_faces;
    for (FT_Long i = 0; i < faceCount; ++i) {
        FT_Face face = firstFace;
        // A face index FreeType cannot open is skipped and leaves no record.
        if (i > 0 && FT_New_Memory_Face(library_, file.data, file.size, i, &face) != 0)
            continue;

        const std::string family = orEmpty(face->family_name);
        const std::string style = orEmpty(face->style_name);
        FontFaceEntry entry;
        entry.file = name;
        entry.faceIndex = static_cast<int32_t>(i);
        parseFontStyle(entry, style, static_cast<int32_t>(face->style_flags));

        const std::string familyKey = lowerAscii(family);
        // Each face is recorded twice. A family "Serif" with style "Bold" goes under "serif",
        // which lists every style, and under "serif bold", which lists only that style.
        faces_[familyKey].push_back(entry);
        faces_[familyKey + " " + lowerAscii(style)].push_back(std::move(entry));
        // Records keep only the file key and face index, so the face is closed here and reopened
        // by openFace when asked for.
        FT_Done_Face(face);
    }
}

// The key is matched exactly, with no trimming or lower-casing here. Because of the two fallbacks,
// only an empty registry returns null.
const std::vector<FontFaceEntry>* FontRegistry::chooseFamily(std::string_view familyKey) const {
    if (faces_.empty())
        return nullptr;
    auto it = faces_.find(std::string(familyKey));
    if (it == faces_.end())
        it = faces_.find("arial");
    // The first key is always a family key: a family sorts before its family-and-style keys.
    if (it == faces_.end())
        it = faces_.begin();
    return &it->second;
}

const FontFaceEntry* FontRegistry::chooseFace(std::string_view familyKey, int32_t weight,
                                              int32_t slant) const {
    const std::vector<FontFaceEntry>* entries = chooseFamily(familyKey);
    if (!entries || entries->empty())
        return nullptr;

    const FontFaceEntry* best = nullptr;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const FontFaceEntry& e : *entries) {
        const int64_t distance = styleDistance(e, weight, slant);
        if (distance < bestDistance) { // strict: the earliest record wins a tie
            best = &e;
            bestDistance = distance;
        }
    }
    return best;
}

// Each call opens a new FT_Face on the registered data, so repeated calls for one record give
// separate faces.
FT_Face FontRegistry::openFace(const FontFaceEntry& entry) {
    if (!ensureLibrary())
        return nullptr;
    const auto font = fonts_.find(entry.file);
    if (font == fonts_.end())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, font->second.data, font->second.size, entry.faceIndex,
                           &face) != 0) {
        return nullptr;
    }
    return face;
}

FT_Face FontRegistry::findFace(std::string_view familyKey, int32_t weight, int32_t slant) {
    const FontFaceEntry* best = chooseFace(familyKey, weight, slant);
    return best ? openFace(*best) : nullptr;
}

// Only the space character is trimmed, not tabs, so "  Serif " gives "serif". A family of only
// spaces gives an empty key, which chooseFamily then falls back from.
std::string familyKeyOf(std::string_view family) {
    const size_t first = family.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::string();
    const size_t last = family.find_last_not_of(' ');
    return lowerAscii(family.substr(first, last - first + 1));
}

} // namespace tinelo
