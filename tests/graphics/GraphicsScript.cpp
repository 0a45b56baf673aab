/*
 * Builds the graphics test VM and moves values between C++ and a script's root table. Every setter
 * goes through setSlot: it pushes the root table, the name, and a value made by a capture-less
 * callback from a context pointer, then adds the slot. pointer reads a slot back the same way.
 * Slots set before a run are globals to that script.
 */
#include "tests/graphics/GraphicsScript.h"

#include <cstring>

#include "graphics/natives/Buffers.h"
#include "graphics/natives/GraphicsNatives.h"

namespace tinelo::test {

GraphicsScript::GraphicsScript() {
    registerGraphicsNatives(vm());
}

// An absent slot, or one readPointer cannot read, leaves the default PointerArg.
PointerArg GraphicsScript::pointer(const char* name) {
    PointerArg arg;
    sq_pushroottable(vm());
    sq_pushstring(vm(), name, -1);
    if (SQ_SUCCEEDED(sq_get(vm(), -2)))
        readPointer(vm(), -1, &arg);
    // Clears the root table and the value alike, also when sq_get failed and pushed nothing.
    sq_settop(vm(), 0);
    return arg;
}

namespace {

// push is a plain function pointer, so the callers' lambdas capture nothing and receive their data
// through context; -3 addresses the root table below the name and the value.
void setSlot(HSQUIRRELVM v, const char* name, void (*push)(HSQUIRRELVM, const void*),
             const void* context) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    push(v, context);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

} // namespace

void GraphicsScript::setBytes(const char* name, const std::vector<unsigned char>& bytes) {
    setSlot(
        vm(), name,
        [](HSQUIRRELVM v, const void* context) {
            const auto& data = *static_cast<const std::vector<unsigned char>*>(context);
            // The bytes are copied into a fresh byteptr whose release hook frees it when the
            // script drops the slot; an empty vector makes a zero-size buffer and skips the copy.
            void* buffer = cairo_byteptr_create(static_cast<int32_t>(data.size()));
            if (!data.empty())
                std::memcpy(buffer, data.data(), data.size());
            pushBufferPointer(v, buffer);
            sq_setreleasehook(v, -1, release_byteptr);
        },
        &bytes);
}

void GraphicsScript::setForeignUserdata(const char* name, uint32_t size) {
    setSlot(
        vm(), name,
        [](HSQUIRRELVM v, const void* context) {
            const uint32_t n = *static_cast<const uint32_t*>(context);
            // A nonzero fill of exactly n bytes, so a script that reads it sees n bytes that no
            // native made.
            std::memset(sq_newuserdata(v, n), 0x5A, n);
        },
        &size);
}

void GraphicsScript::setLiteral(const char* name, const std::vector<unsigned char>& bytes) {
    setSlot(
        vm(), name,
        [](HSQUIRRELVM v, const void* context) {
            const auto& data = *static_cast<const std::vector<unsigned char>*>(context);
            // A bare userdata whose payload is the bytes, with no pointer kind and no hook.
            void* payload = sq_newuserdata(v, static_cast<SQUnsignedInteger>(data.size()));
            if (!data.empty())
                std::memcpy(payload, data.data(), data.size());
        },
        &bytes);
}

void GraphicsScript::setNullPointer(const char* name) {
    setPointer(name, nullptr);
}

void GraphicsScript::setPointer(const char* name, const void* address) {
    setSlot(
        vm(), name, [](HSQUIRRELVM v, const void* context) { pushPointer(v, context); }, address);
}

// No release hook is set, so the caller keeps the surface and must destroy it.
void GraphicsScript::setSurface(const char* name, cairo_surface_t* surface) {
    setSlot(
        vm(), name,
        [](HSQUIRRELVM v, const void* context) { pushPointer(v, context, PointerKind::Surface); },
        surface);
}

} // namespace tinelo::test
