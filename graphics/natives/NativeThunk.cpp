// The checks every pointer argument of a graphics native passes.
#include "graphics/natives/NativeThunk.h"

#include <cstdio>

namespace tinelo::thunk {

namespace {

bool isLibraryObject(PointerKind kind) {
    switch (kind) {
    case PointerKind::Context:
    case PointerKind::Surface:
    case PointerKind::Pattern:
    case PointerKind::FontFace:
    case PointerKind::ScaledFont:
    case PointerKind::FontOptions:
    case PointerKind::Path:
    case PointerKind::RectangleList: return true;
    default: return false;
    }
}

// Whether an address of `kind` may stand where `spec` asks for one. An address of unknown kind
// (what cairo hands back as user data) may be anything: it is passed through where it is never
// read, and refused wherever the operation would use it as an object, a function or memory.
bool kindFits(const ArgSpec& spec, PointerKind kind) {
    switch (spec.cls) {
    case ArgClass::Object: return kind == spec.kind;
    // cairo writes into buffers: never into a library object or a live region, nor over the
    // address a pointer userdata holds (userdata_ptr of one), which its kind would then belie.
    case ArgClass::Buffer:
    case ArgClass::Array:
        return !isLibraryObject(kind) && kind != PointerKind::Region &&
               kind != PointerKind::Unknown && !(kind == PointerKind::HeldAddress && spec.writes);
    case ArgClass::Block: return kind == spec.kind;
    // Nothing a script holds is a function: only null (where the table allows it) passes.
    case ArgClass::Callback: return false;
    default: return true;
    }
}

const char* expectedName(const ArgSpec& spec) {
    switch (spec.cls) {
    case ArgClass::Object: return pointerKindName(spec.kind);
    case ArgClass::Buffer:
    case ArgClass::Array: return "buffer";
    case ArgClass::Block: return pointerKindName(spec.kind);
    case ArgClass::Callback: return "function";
    default: return "pointer";
    }
}

} // namespace

bool raiseNotFinite(HSQUIRRELVM v, SQInteger index) {
    raiseArgError(v, index, "is not a finite number");
    return false;
}

bool raiseEnumError(HSQUIRRELVM v, SQInteger index, SQInteger value) {
    char text[96];
    std::snprintf(text, sizeof text, "holds %d, which is no value of its cairo enumeration",
                  static_cast<int>(value));
    raiseArgError(v, index, text);
    return false;
}

bool readPointerArg(HSQUIRRELVM v, SQInteger index, const ArgSpec& spec, PointerArg* arg) {
    if (SQ_FAILED(getPointerArg(v, index, arg)))
        return false;
    if (!arg->address) {
        // Refused where the operation would use it; some accept null with a meaning.
        if (spec.nullable)
            return true;
        raiseArgError(v, index, "holds a null address");
        return false;
    }
    char text[128];
    if (!kindFits(spec, arg->kind)) {
        std::snprintf(text, sizeof text, "is a %s, not a %s", pointerKindName(arg->kind),
                      expectedName(spec));
        raiseArgError(v, index, text);
        return false;
    }
    if (spec.cls == ArgClass::Buffer) {
        const int64_t length = knownLength(*arg);
        if (length >= 0 && length < spec.bytes) {
            std::snprintf(text, sizeof text, "holds %lld bytes where %u are needed",
                          static_cast<long long>(length), spec.bytes);
            raiseArgError(v, index, text);
            return false;
        }
    }
    return true;
}

} // namespace tinelo::thunk
