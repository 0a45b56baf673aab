// Fontconfig-style patterns: property maps whose values are all held as text.
#include "graphics/fonts/FontPatterns.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/fonts/PatternText.h"

namespace tinelo {

// strtoll reads base 10 and skips leading blanks and a sign. Any text after the number is ignored,
// so "12 7" reads as 12. The call fails only when no number starts the text, and then value is
// left untouched.
bool readPatternInt(const char* text, int32_t& value) {
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// Follows the same contract through strtod, so "0.50000000000000000000", as FcPatternAddDouble
// writes it, reads back as 0.5.
bool readPatternDouble(const char* text, double& value) {
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    if (end == text)
        return false;
    value = number;
    return true;
}

// Only index 0 exists because each property holds one text. The string_view key goes through the
// map's transparent comparator, so the lookup builds no temporary std::string.
const std::string* findPatternText(const FcPattern* p, const char* object, int index) {
    if (!p || !object || index != 0)
        return nullptr;
    const auto it = p->values.find(std::string_view(object));
    return it == p->values.end() ? nullptr : &it->second;
}

} // namespace tinelo

using tinelo::findPatternText;

namespace {

// insert_or_assign replaces any earlier value, so a property never holds more than one text. The
// name is copied into the map's key.
FcBool setText(FcPattern* p, const char* object, std::string text) {
    if (!p || !object)
        return FcFalse;
    p->values.insert_or_assign(std::string(object), std::move(text));
    return FcTrue;
}

// An int of 32 bits prints at most 11 characters ("-2147483648"), which fits the 16-byte buffer
// with its terminator.
std::string formatInt(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

} // namespace

// The new pattern has no properties and starts with referenceCount 1 from the member initialiser.
FcPattern* FcPatternCreate(void) {
    return new FcPattern();
}

// Only the property texts are copied. The copy gets its own count of 1, whatever p's count is.
FcPattern* FcPatternDuplicate(const FcPattern* p) {
    if (!p)
        return nullptr;
    FcPattern* copy = new FcPattern();
    copy->values = p->values;
    return copy;
}

void FcPatternReference(FcPattern* p) {
    if (p)
        ++p->referenceCount;
}

// Each FcPatternReference needs its own FcPatternDestroy. The pattern is deleted on the call that
// takes the count to zero or below.
void FcPatternDestroy(FcPattern* p) {
    if (!p)
        return;
    if (--p->referenceCount <= 0)
        delete p;
}

// A null string is refused rather than stored, so every stored property has text.
FcBool FcPatternAddString(FcPattern* p, const char* object, const FcChar8* s) {
    if (!s)
        return FcFalse;
    return setText(p, object, reinterpret_cast<const char*>(s));
}

FcBool FcPatternAddInteger(FcPattern* p, const char* object, int i) {
    return setText(p, object, formatInt(i));
}

// Stored the same way as an integer: FcTrue becomes "1" and FcFalse "0". FcPatternGetBool reads it
// back through FcPatternGetInteger.
FcBool FcPatternAddBool(FcPattern* p, const char* object, FcBool b) {
    return FcPatternAddInteger(p, object, b);
}

FcBool FcPatternAddDouble(FcPattern* p, const char* object, double d) {
    // Twenty decimals of a large double run to over 300 characters: measure first.
    const int length = std::snprintf(nullptr, 0, "%.20lf", d);
    // The measuring snprintf returns the length without the terminator, hence the extra byte
    // below. A negative length means formatting failed, and nothing is stored.
    if (length < 0)
        return FcFalse;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), "%.20lf", d);
    return setText(p, object, text.data());
}

// The address is split into two halves so that each fits "%d". For 0x00007f1234567890 the text is
// "32530 878082192". A half with its top bit set prints negative (0x90000000 as -1879048192).
FcBool FcPatternAddFTFace(FcPattern* p, const char* object, const FT_Face f) {
    const auto address = reinterpret_cast<uint64_t>(f);
    const auto high = static_cast<int32_t>(static_cast<uint32_t>(address >> 32));
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(address));
    char text[32];
    std::snprintf(text, sizeof text, "%d %d", high, low);
    return setText(p, object, text);
}

// Deleting an absent property still answers true. Only a null pattern or null name gives false.
FcBool FcPatternDel(FcPattern* p, const char* object) {
    if (!p || !object)
        return FcFalse;
    const auto it = p->values.find(std::string_view(object));
    if (it != p->values.end())
        p->values.erase(it);
    return FcTrue;
}

// Whichever setter stored the property, the value comes back typed as a string that points at the
// stored text.
FcResult FcPatternGet(const FcPattern* p, const char* object, int id, FcValue* v) {
    const std::string* text = findPatternText(p, object, id);
    if (!text)
        return FcResultNoMatch;
    if (v) {
        v->type = FcTypeString;
        v->u.s = reinterpret_cast<const FcChar8*>(text->c_str());
    }
    return FcResultMatch;
}

FcResult FcPatternGetString(const FcPattern* p, const char* object, int n, FcChar8** s) {
    const std::string* text = findPatternText(p, object, n);
    if (!text)
        return FcResultNoMatch;
    if (s)
        *s = reinterpret_cast<FcChar8*>(const_cast<char*>(text->c_str()));
    return FcResultMatch;
}

FcResult FcPatternGetInteger(const FcPattern* p, const char* object, int n, int* i) {
    const std::string* text = findPatternText(p, object, n);
    if (!text)
        return FcResultNoMatch;
    // With no output pointer, the property's presence alone counts as a match, and the text is not
    // checked to be a number.
    if (!i)
        return FcResultMatch;
    int32_t value = 0;
    if (!tinelo::readPatternInt(text->c_str(), value))
        return FcResultNoMatch;
    *i = value;
    return FcResultMatch;
}

// This works because FcBool is int, so an FcBool pointer is already an int pointer.
FcResult FcPatternGetBool(const FcPattern* p, const char* object, int n, FcBool* b) {
    return FcPatternGetInteger(p, object, n, b);
}

FcResult FcPatternGetFTFace(const FcPattern* p, const char* object, int n, FT_Face* f) {
    const std::string* text = findPatternText(p, object, n);
    if (!text)
        return FcResultNoMatch;
    const char* cursor = text->c_str();
    char* end = nullptr;
    const long long high = std::strtoll(cursor, &end, 10);
    if (end == cursor)
        return FcResultNoMatch;
    cursor = end;
    // strtoll skips the blank between the halves, so this second read starts right after the first
    // number.
    const long long low = std::strtoll(cursor, &end, 10);
    if (end == cursor)
        return FcResultNoMatch;
    // Casting each half back to uint32 undoes the sign that "%d" gave it before the halves are
    // joined. For example, -1879048192 returns to 0x90000000.
    const uint64_t address =
        (uint64_t{static_cast<uint32_t>(high)} << 32) | static_cast<uint32_t>(low);
    if (f)
        *f = reinterpret_cast<FT_Face>(address);
    return FcResultMatch;
}
