// Registry font faces for cairo, cached per chosen face.
#include "graphics/natives/FontFaces.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include <cairo-ft.h>

#include "graphics/fonts/FontRegistry.h"
#include "graphics/natives/LiveObjects.h"
#include "graphics/natives/NativeError.h"

namespace tinelo {

namespace {

// fontconfig's numbers for cairo's toy weights and slants, as cairo's FreeType backend asks
// for them: normal weight is "medium" (100), bold 200; slants upright 0, italic 100, oblique 110.
constexpr int32_t kToyWeightNormal = 100;

struct FaceKey {
    uint64_t registry;
    std::string file;
    int32_t faceIndex;

    bool operator<(const FaceKey& other) const {
        return std::tie(registry, file, faceIndex) <
               std::tie(other.registry, other.file, other.faceIndex);
    }
};

struct FaceCache {
    std::mutex mutex;
    std::map<FaceKey, cairo_font_face_t*> faces;
};

// Never destroyed: cairo may still hold the faces when static destructors run, and the
// registry closes their FreeType faces at unload.
FaceCache& faceCache() {
    static FaceCache* cache = new FaceCache;
    return *cache;
}

bool validSlant(cairo_font_slant_t slant) {
    return slant == CAIRO_FONT_SLANT_NORMAL || slant == CAIRO_FONT_SLANT_ITALIC ||
           slant == CAIRO_FONT_SLANT_OBLIQUE;
}

bool validWeight(cairo_font_weight_t weight) {
    return weight == CAIRO_FONT_WEIGHT_NORMAL || weight == CAIRO_FONT_WEIGHT_BOLD;
}

int32_t registryWeight(cairo_font_weight_t weight) {
    return weight == CAIRO_FONT_WEIGHT_BOLD ? kFontWeightBold : kToyWeightNormal;
}

int32_t registrySlant(cairo_font_slant_t slant) {
    switch (slant) {
    case CAIRO_FONT_SLANT_ITALIC: return kFontSlantItalic;
    case CAIRO_FONT_SLANT_OBLIQUE: return kFontSlantOblique;
    default: return kFontSlantRoman;
    }
}

} // namespace

cairo_font_face_t* registryFontFace(const char* family, cairo_font_slant_t slant,
                                    cairo_font_weight_t weight) {
    if (!family || !validSlant(slant) || !validWeight(weight))
        return nullptr;
    FontRegistry& registry = globalFontRegistry();
    const FontFaceEntry* entry =
        registry.chooseFace(familyKeyOf(family), registryWeight(weight), registrySlant(slant));
    if (!entry)
        return nullptr;

    FaceCache& cache = faceCache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    FaceKey key{registry.serial(), entry->file, entry->faceIndex};
    const auto found = cache.faces.find(key);
    if (found != cache.faces.end())
        return found->second;

    // The registry keeps the FreeType face open until it is destroyed.
    FT_Face face = registry.openFace(*entry);
    if (!face)
        return nullptr;
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_status(fontFace) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(fontFace);
        return nullptr;
    }
    cache.faces.emplace(std::move(key), fontFace);
    return fontFace;
}

void releaseRegistryFontFaces() {
    FaceCache& cache = faceCache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    for (auto& [key, face] : cache.faces)
        cairo_font_face_destroy(face);
    cache.faces.clear();
}

namespace natives {

cairo_t* createContext(cairo_surface_t* target) {
    cairo_t* cr = cairo_create(target);
    // cairo's default family for its FreeType backend is the empty text.
    if (cairo_status(cr) == CAIRO_STATUS_SUCCESS)
        selectFontFace(cr, "", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return cr;
}

void selectFontFace(cairo_t* cr, const char* family, cairo_font_slant_t slant,
                    cairo_font_weight_t weight) {
    cairo_font_face_t* face = registryFontFace(family, slant, weight);
    if (face) {
        cairo_set_font_face(cr, face);
    } else {
        cairo_select_font_face(cr, family, slant, weight);
    }
}

void resetStaticData() {
    // The cached faces come back with the next selection; whatever still uses them keeps them.
    releaseRegistryFontFaces();
    if (anyMarkedObjectAlive())
        throw NativeError("cairo's static data cannot be reset while cairo objects are in use");
    cairo_debug_reset_static_data();
}

} // namespace natives

} // namespace tinelo
