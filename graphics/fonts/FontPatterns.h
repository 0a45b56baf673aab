// Fontconfig-style patterns and matching on the font registry.
//
// cairo's FreeType font backend finds its faces through fontconfig's interface. These
// functions carry fontconfig's names, types and conventions (booleans 1 and 0, results 0
// match and 1 no match, a null configuration meaning the process-wide one), so that cairo
// calls them in place of fontconfig: executables link them with the static cairo and no
// fontconfig; the shared plug-in exports them ahead of the fontconfig the shared cairo
// brings along. A configuration (FcConfig) is a FontRegistry.
//
// Every pattern value is held as text: integers and booleans as "%d", doubles as "%.20lf",
// a FreeType face as "%d %d" of its address's high and low 32 bits, strings unchanged.
// A property holds one value; only value index 0 exists.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/fonts/FontRegistry.h"

// Exported from any shared object that links them, whatever its default visibility.
#define TINELO_FC_API extern "C" __attribute__((visibility("default")))

typedef int FcBool;
typedef unsigned char FcChar8;
typedef unsigned int FcChar32;

#define FcFalse 0
#define FcTrue  1

// fontconfig's numbering; only Match and NoMatch are ever answered.
typedef enum FcResult {
    FcResultMatch,
    FcResultNoMatch,
    FcResultTypeMismatch,
    FcResultNoId,
    FcResultOutOfMemory
} FcResult;

typedef enum FcMatchKind {
    FcMatchPattern,
    FcMatchFont,
    FcMatchScan
} FcMatchKind;

typedef enum FcType {
    FcTypeUnknown = -1,
    FcTypeVoid,
    FcTypeInteger,
    FcTypeDouble,
    FcTypeString,
    FcTypeBool,
    FcTypeMatrix,
    FcTypeCharSet,
    FcTypeFTFace,
    FcTypeLangSet,
    FcTypeRange
} FcType;

// fontconfig's value record; FcPatternGet hands out the stored text as a string value.
typedef struct FcValue {
    FcType type;
    union {
        const FcChar8* s;
        int i;
        FcBool b;
        double d;
        const void* m;
        const void* c;
        void* f;
        const void* l;
        const void* r;
    } u;
} FcValue;

struct FcPattern {
    int32_t referenceCount = 1;
    std::map<std::string, std::string, std::less<>> values;
};

typedef tinelo::FontRegistry FcConfig;

// Property names in use.
#define FC_FAMILY          "family"
#define FC_STYLE           "style"
#define FC_SLANT           "slant"
#define FC_WEIGHT          "weight"
#define FC_SIZE            "size"
#define FC_PIXEL_SIZE      "pixelsize"
#define FC_SCALE           "scale"
#define FC_DPI             "dpi"
#define FC_HINTING         "hinting"
#define FC_HINT_STYLE      "hintstyle"
#define FC_RGBA            "rgba"
#define FC_ANTIALIAS       "antialias"
#define FC_VERTICAL_LAYOUT "verticallayout"
#define FC_AUTOHINT        "autohint"
#define FC_FT_FACE         "ftface"
#define FC_FILE            "file"
#define FC_INDEX           "index"

// Patterns: created and duplicated with count 1, freed when the count drops to 0.
TINELO_FC_API FcPattern* FcPatternCreate(void);
TINELO_FC_API FcPattern* FcPatternDuplicate(const FcPattern* p);
TINELO_FC_API void FcPatternReference(FcPattern* p);
TINELO_FC_API void FcPatternDestroy(FcPattern* p);

// Setters replace the property's value; false only for a null pattern (or null text).
TINELO_FC_API FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s);
TINELO_FC_API FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i);
TINELO_FC_API FcBool FcPatternAddBool(FcPattern* p, const char* object, FcBool b);
TINELO_FC_API FcBool FcPatternAddDouble(FcPattern* p, const char* object, double d);
TINELO_FC_API FcBool FcPatternAddFTFace(FcPattern* p, const char* object, const FT_Face f);
// True also when the property was absent.
TINELO_FC_API FcBool FcPatternDel(FcPattern* p, const char* object);

// Getters answer no match for a null pattern, an absent property or an index other than 0.
// Texts handed out stay valid until the property changes or the pattern is freed.
TINELO_FC_API FcResult FcPatternGet(const FcPattern* p, const char* object, int id, FcValue* v);
TINELO_FC_API FcResult FcPatternGetString(const FcPattern* p, const char* object, int n,
                                          FcChar8** s);
// No match also when the text does not start with a number.
TINELO_FC_API FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i);
TINELO_FC_API FcResult FcPatternGetBool(const FcPattern* p, const char* object, int n, FcBool* b);
TINELO_FC_API FcResult FcPatternGetFTFace(const FcPattern* p, const char* object, int n,
                                          FT_Face* f);

// Configuration. The registry a null configuration stands for is made on first need.
TINELO_FC_API FcBool FcInitBringUptoDate(void);
TINELO_FC_API FcConfig* FcConfigGetCurrent(void);
TINELO_FC_API FcConfig* FcInit(void);
// A registry of the caller's own, with the built-in font; freed with FcConfigDestroy.
TINELO_FC_API FcConfig* FcInitLoadConfigAndFonts(void);
TINELO_FC_API void FcConfigDestroy(FcConfig* config);
// Sets hinting, hint style (slight), subpixel order (RGB) and antialiasing on, always.
TINELO_FC_API FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind);
// Fills the weight, slant, hinting, layout, size and hint-style properties left absent.
TINELO_FC_API void FcDefaultSubstitute(FcPattern* pattern);
// On a match returns a new pattern (count 1): a copy of p with "ftface" set to a new face
// that the registry closes when it is destroyed. Otherwise null. p itself is not changed.
TINELO_FC_API FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result);

// Registers a font held in memory (copied when copy is non-zero): 1 registered, 0 the name
// is taken, -1 refused (see FontRegistry::addFont).
TINELO_FC_API int FcConfigAppFontAddMemory(FcConfig* config, const char* name, const void* data,
                                           int size, int copy);
// Registers a font file under its path, read whole into memory the registry then owns:
// 1 registered, 0 the path is taken, -1 the file cannot be read.
TINELO_FC_API int FcConfigAppFontAddFile(FcConfig* config, const FcChar8* path);

TINELO_FC_API FT_UInt FcFreeTypeCharIndex(FT_Face face, FcChar32 ucs4);
// fontconfig's symbolic constants for rendering options, weights and slants.
TINELO_FC_API FcBool FcNameConstant(const FcChar8* string, int* result);
