// Pointer userdata and their type tags.
#include "graphics/natives/PointerUserdata.h"

#include <cstring>

#include "graphics/natives/NativeError.h"

namespace tinelo {

namespace {

// The tag layout and the 8-byte payload copies both rely on 64-bit addresses.
static_assert(sizeof(void*) == 8, "a pointer userdata holds a 64-bit address");

// The type tag is a value, never dereferenced: the top 16 bits hold a signature that no
// user-space address on x86-64 can carry (so no other userdata's tag, which is an address or
// null, can be mistaken for ours), bits 32 to 39 the kind and, for a payload, the low 32 bits
// its length.
constexpr uint64_t kSignature = uint64_t{0x7A47} << 48;
// Only the top 16 bits are compared, so the kind and length bits below them never affect whether a
// tag is recognised.
constexpr uint64_t kSignatureMask = uint64_t{0xFFFF} << 48;
constexpr int kKindShift = 32;

// For example, Payload (value 12) with length 16 gives 0x7A47000C00000010. Bits 40 to 47 stay
// zero, and a kind pushed without a length leaves the low 32 bits zero.
SQUserPointer makeTag(PointerKind kind, uint32_t length) {
    const uint64_t bits =
        kSignature | (uint64_t{static_cast<uint8_t>(kind)} << kKindShift) | length;
    return reinterpret_cast<SQUserPointer>(bits);
}

// Leaves the new userdata on top of the stack; the tag is set at -1 right after creation, so it
// lands on that userdata.
void pushTagged(HSQUIRRELVM v, const void* address, SQUserPointer tag) {
    void* payload = sq_newuserdata(v, sizeof(void*));
    std::memcpy(payload, &address, sizeof(void*));
    sq_settypetag(v, -1, tag);
}

} // namespace

const char* pointerKindName(PointerKind kind) {
    switch (kind) {
    case PointerKind::Unknown: return "pointer of unknown kind";
    case PointerKind::Context: return "cairo_t";
    case PointerKind::Surface: return "cairo_surface_t";
    case PointerKind::Pattern: return "cairo_pattern_t";
    case PointerKind::FontFace: return "cairo_font_face_t";
    case PointerKind::ScaledFont: return "cairo_scaled_font_t";
    case PointerKind::FontOptions: return "cairo_font_options_t";
    case PointerKind::Path: return "cairo_path_t";
    case PointerKind::RectangleList: return "cairo_rectangle_list_t";
    case PointerKind::SizedBuffer: return "byte or double buffer";
    case PointerKind::Matrix: return "matrix";
    case PointerKind::Region: return "region";
    case PointerKind::Payload: return "userdata payload";
    case PointerKind::Pixels: return "pixel buffer";
    case PointerKind::HeldAddress: return "pointer's own payload";
    }
    // Reached when a tag's kind byte holds a value outside the enumeration, since readPointer
    // takes any 8-bit value.
    return "pointer";
}

void pushPointer(HSQUIRRELVM v, const void* address) {
    pushPointer(v, address, PointerKind::Unknown);
}

void pushPointer(HSQUIRRELVM v, const void* address, PointerKind kind) {
    pushTagged(v, address, makeTag(kind, 0));
}

void pushPointer(HSQUIRRELVM v, const void* address, PointerKind kind, uint32_t length) {
    pushTagged(v, address, makeTag(kind, length));
}

void pushPayloadPointer(HSQUIRRELVM v, const void* address, uint32_t length) {
    pushTagged(v, address, makeTag(PointerKind::Payload, length));
}

bool readPointer(HSQUIRRELVM v, SQInteger index, PointerArg* arg) {
    // The type is tested before sq_getuserdata, so a non-userdata answers false without a script
    // error.
    if (sq_gettype(v, index) != OT_USERDATA)
        return false;
    SQUserPointer payload = nullptr;
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_getuserdata(v, index, &payload, &tag)))
        return false;
    const uint64_t bits = reinterpret_cast<uint64_t>(tag);
    if ((bits & kSignatureMask) != kSignature)
        return false;
    std::memcpy(&arg->address, payload, sizeof(void*));
    arg->kind = static_cast<PointerKind>((bits >> kKindShift) & 0xFF);
    // Keeps the low 32 bits of the tag, which is 0 for every kind pushed without a length.
    arg->payloadLength = static_cast<uint32_t>(bits);
    return true;
}

SQRESULT getPointerArg(HSQUIRRELVM v, SQInteger index, PointerArg* arg) {
    if (!readPointer(v, index, arg)) {
        // Turns readPointer's quiet false into a script error naming argument index.
        return raiseArgError(v, index, "is not a pointer made by the graphics natives");
    }
    return SQ_OK;
}

SQRESULT getPointerArg(HSQUIRRELVM v, SQInteger index, void** address) {
    PointerArg arg;
    if (SQ_FAILED(getPointerArg(v, index, &arg)))
        return SQ_ERROR;
    *address = arg.address;
    return SQ_OK;
}

} // namespace tinelo
