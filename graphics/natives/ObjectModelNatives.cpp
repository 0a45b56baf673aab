// Release hooks by kind name, userdata payloads and the buffer natives.
#include "graphics/natives/ObjectModelNatives.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/natives/Buffers.h"
#include "graphics/natives/NativeError.h"

namespace tinelo::natives {

namespace {

// Copies the address out of the 8-byte payload byte by byte, so the payload is never read through
// a cast pointer; a payload holding null yields null, which every release hook below skips.
void* heldAddress(SQUserPointer payload) {
    void* address = nullptr;
    std::memcpy(&address, payload, sizeof address);
    return address;
}

// The release hooks destroy only a non-null held address; the table below decides which hook a
// userdata may get, so each cast here relies on hookFits having matched the kind.
SQInteger releaseContext(SQUserPointer payload, SQInteger) {
    if (void* address = heldAddress(payload))
        cairo_destroy(static_cast<cairo_t*>(address));
    return 1;
}

SQInteger releaseSurface(SQUserPointer payload, SQInteger) {
    if (void* address = heldAddress(payload))
        cairo_surface_destroy(static_cast<cairo_surface_t*>(address));
    return 1;
}

SQInteger releaseDevice(SQUserPointer payload, SQInteger) {
    if (void* address = heldAddress(payload))
        cairo_device_destroy(static_cast<cairo_device_t*>(address));
    return 1;
}

SQInteger releasePattern(SQUserPointer payload, SQInteger) {
    if (void* address = heldAddress(payload))
        cairo_pattern_destroy(static_cast<cairo_pattern_t*>(address));
    return 1;
}

// One row per kind name that autodelete accepts; the name must match the script's string exactly,
// and several names share one hook, as the matrix, double and byte rows show.
struct ReleaseKind {
    const char* name;
    SQRELEASEHOOK hook;
    PointerKind kind; // what the hook releases; Unknown: nothing made here (devices)
};

// In the order autodelete compares them.
constexpr ReleaseKind kReleaseKinds[] = {
    {"cairo_t", releaseContext, PointerKind::Context},
    {"cairo_surface_t", releaseSurface, PointerKind::Surface},
    {"cairo_device_t", releaseDevice, PointerKind::Unknown},
    {"cairo_pattern_t", releasePattern, PointerKind::Pattern},
    {"cairo_matrixptr", release_matrixptr, PointerKind::Matrix},
    {"cairo_matrix_t", release_matrixptr, PointerKind::Matrix},
    {"pixman_region32_t", release_region, PointerKind::Region},
    {"doubleptr", release_doubleptr, PointerKind::SizedBuffer},
    {"double*", release_doubleptr, PointerKind::SizedBuffer},
    {"byteptr", release_byteptr, PointerKind::SizedBuffer},
    {"byte*", release_byteptr, PointerKind::SizedBuffer},
    {"charptr", release_byteptr, PointerKind::SizedBuffer},
    {"char*", release_byteptr, PointerKind::SizedBuffer},
};

// A hook releases only what its kind names: nothing made here is a device, and an address of
// unknown kind (user data) may be anything. A null address is released by no hook at all.
bool hookFits(const ReleaseKind& release, const PointerArg& arg) {
    // Null passes any hook because the hooks then do nothing. A kind of Unknown never fits, so the
    // device row, whose kind is Unknown, accepts only null. A Surface pointer offered the
    // "cairo_t" hook differs in kind and is refused.
    return !arg.address || (arg.kind == release.kind && arg.kind != PointerKind::Unknown);
}

// The length comes from cairo_doubleptr_length, not from the tag, so the bound is the buffer's own
// element count: with 4 elements, indices 0 to 3 pass and 4 or -1 raise.
void checkIndex(SizedArg<double> p, int32_t i) {
    const int32_t length = cairo_doubleptr_length(p.data);
    if (i < 0 || i >= length) {
        char text[96];
        std::snprintf(text, sizeof text, "index %d outside the double buffer of %d elements", i,
                      length);
        throw NativeError(text);
    }
}

} // namespace

SQInteger autodelete(HSQUIRRELVM v) {
    // Starts as an empty string, so a kind argument that sq_getstring cannot read leaves "" and
    // clears the hook, the same as passing "".
    const char* kind = "";
    sq_getstring(v, 3, &kind);
    if (kind[0] == '\0') {
        // Clearing checks nothing about the userdata at 2, so any userdata may lose its hook this
        // way.
        sq_setreleasehook(v, 2, nullptr);
        return 0;
    }
    // The first row whose name matches wins; the userdata is checked only after a match, so an
    // unknown kind name reaches the standard-error line whatever the first argument is.
    for (const ReleaseKind& release : kReleaseKinds) {
        if (std::strcmp(kind, release.name) != 0)
            continue;
        PointerArg arg;
        if (SQ_FAILED(getPointerArg(v, 2, &arg)))
            return SQ_ERROR;
        if (!hookFits(release, arg)) {
            const std::string text = std::string("is a ") + pointerKindName(arg.kind) +
                                     ", which a \"" + kind + "\" hook cannot release";
            return raiseArgError(v, 2, text.c_str());
        }
        // Replaces any hook set earlier on the same userdata.
        sq_setreleasehook(v, 2, release.hook);
        return 0;
    }
    // An unknown kind is not a script error: the call returns no value and the hook stays as it
    // was.
    std::fprintf(stderr, "autodelete(id,kind) call: Unknown destructor kind: %s\n", kind);
    return 0;
}

SQInteger userdataPtr(HSQUIRRELVM v) {
    SQUserPointer payload = nullptr;
    sq_getuserdata(v, 2, &payload, nullptr);
    PointerArg held;
    // A pointer userdata of ours gets its 8-byte payload reported as HeldAddress with no length.
    // Any other userdata gets a Payload pointer carrying sq_getsize as its length.
    if (readPointer(v, 2, &held))
        pushPointer(v, payload, PointerKind::HeldAddress);
    else
        pushPayloadPointer(v, payload, static_cast<uint32_t>(sq_getsize(v, 2)));
    return 1;
}

SQInteger userdataSize(HSQUIRRELVM v) {
    sq_pushinteger(v, sq_getsize(v, 2));
    return 1;
}

NewPointer byteptrCreate(int32_t n) {
    if (n < 0)
        throw NativeError("a byte buffer cannot have a negative size");
    // Null from the allocator, including a request the allocator cannot meet, becomes a script
    // error rather than a null pointer userdata.
    void* p = cairo_byteptr_create(n);
    if (!p)
        throw NativeError("out of memory");
    return {p, PointerKind::SizedBuffer};
}

int32_t byteptrSize(SizedArg<void> p) {
    return cairo_byteptr_size(p.data);
}

void byteptrDestroy(SizedArg<void> p) {
    cairo_byteptr_destroy(p.data);
}

NewPointer doubleptrCreate(int32_t n) {
    if (n < 0)
        throw NativeError("a double buffer cannot have a negative length");
    // Counts n + 1 doubles: n = 536870910 gives 4294967288 bytes and passes, while n = 536870911
    // gives 4294967296 and is refused.
    if ((uint64_t{static_cast<uint32_t>(n)} + 1) * sizeof(double) > UINT32_MAX)
        throw NativeError("a double buffer's size must fit in 32 bits");
    double* p = cairo_doubleptr_create(n);
    if (!p)
        throw NativeError("out of memory");
    return {p, PointerKind::SizedBuffer};
}

int32_t doubleptrLength(SizedArg<double> p) {
    return cairo_doubleptr_length(p.data);
}

double doubleptrGetValue(SizedArg<double> p, int32_t i) {
    checkIndex(p, i);
    return p.data[i];
}

void doubleptrSetValue(SizedArg<double> p, int32_t i, double value) {
    checkIndex(p, i);
    p.data[i] = value;
}

void doubleptrDestroy(SizedArg<double> p) {
    cairo_doubleptr_destroy(p.data);
}

NewPointer matrixptrCreate() {
    cairo_matrix_t* m = cairo_matrixptr_create();
    if (!m)
        throw NativeError("out of memory");
    return {m, PointerKind::Matrix};
}

void matrixptrDestroy(MatrixBlockArg m) {
    cairo_matrixptr_destroy(m.data);
}

double matrixptrGetXx(const cairo_matrix_t* m) {
    return m->xx;
}
double matrixptrGetYx(const cairo_matrix_t* m) {
    return m->yx;
}
double matrixptrGetXy(const cairo_matrix_t* m) {
    return m->xy;
}
double matrixptrGetYy(const cairo_matrix_t* m) {
    return m->yy;
}
double matrixptrGetX0(const cairo_matrix_t* m) {
    return m->x0;
}
double matrixptrGetY0(const cairo_matrix_t* m) {
    return m->y0;
}
void matrixptrSetXx(cairo_matrix_t* m, double value) {
    m->xx = value;
}
void matrixptrSetYx(cairo_matrix_t* m, double value) {
    m->yx = value;
}
void matrixptrSetXy(cairo_matrix_t* m, double value) {
    m->xy = value;
}
void matrixptrSetYy(cairo_matrix_t* m, double value) {
    m->yy = value;
}
void matrixptrSetX0(cairo_matrix_t* m, double value) {
    m->x0 = value;
}
void matrixptrSetY0(cairo_matrix_t* m, double value) {
    m->y0 = value;
}

} // namespace tinelo::natives
