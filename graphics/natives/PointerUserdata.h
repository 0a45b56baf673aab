// Pointer userdata: how every address a graphics native hands out reaches a script.
//
// A pointer userdata is a script userdata with an 8-byte payload holding one machine address,
// no delegate and no release hook. Its type tag marks it as ours, so that a native refuses
// anything else in a pointer argument (an embed literal, another library's userdata) with a
// script error instead of reading its bytes as an address. The tag also records what the
// address designates when the natives know it (a context, a byte buffer, a region, ...): natives
// refuse an object of the wrong kind and check buffer lengths. An address pushed with the kind
// Unknown (what cairo hands back as user data) passes only where it is never read.
#pragma once

#include <cstdint>

#include <squirrel.h>

namespace tinelo {

enum class PointerKind : uint8_t {
    Unknown, // whatever the pusher did not say
    Context,
    Surface,
    Pattern,
    FontFace,
    ScaledFont,
    FontOptions,
    Path,
    RectangleList,
    SizedBuffer, // a byteptr or doubleptr: its length sits in the size word before it
    Matrix,      // a matrixptr: 48 bytes
    Region,      // the region inside a region block
    Payload,     // a userdata's payload (userdata_ptr): its length travels in the tag
    Pixels,      // an image surface's pixel memory: its length (stride x height) travels in the tag
    HeldAddress, // userdata_ptr of a pointer userdata: the 8 bytes holding its address
};

// The kind's name in error texts ("cairo_t", "byte buffer", ...).
const char* pointerKindName(PointerKind kind);

// Pushes a new pointer userdata (8-byte payload holding `address`, our type tag, no hook).
void pushPointer(HSQUIRRELVM v, const void* address);
void pushPointer(HSQUIRRELVM v, const void* address, PointerKind kind);
// For memory whose length the natives then check reads and writes against.
void pushPointer(HSQUIRRELVM v, const void* address, PointerKind kind, uint32_t length);
// For the payload of a userdata, whose length the natives then check reads against.
void pushPayloadPointer(HSQUIRRELVM v, const void* address, uint32_t length);

// What a pointer userdata holds.
struct PointerArg {
    void* address = nullptr;
    PointerKind kind = PointerKind::Unknown;
    uint32_t payloadLength = 0; // PointerKind::Payload and PointerKind::Pixels only
};

// Reads the userdata at `index` when it is a pointer userdata of ours; false (and nothing
// raised) for any other value.
bool readPointer(HSQUIRRELVM v, SQInteger index, PointerArg* arg);

// Reads argument `index` as a pointer userdata made by the natives. On anything else
// (another userdata kind, an embed literal, a blob) raises a script error and answers
// SQ_ERROR, so a native does: if (SQ_FAILED(getPointerArg(v, 2, &p))) return SQ_ERROR;
SQRESULT getPointerArg(HSQUIRRELVM v, SQInteger index, void** address);
SQRESULT getPointerArg(HSQUIRRELVM v, SQInteger index, PointerArg* arg);

} // namespace tinelo
