#include "tests/graphics/GraphicsScript.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/natives/Buffers.h"
#include "graphics/natives/GraphicsNatives.h"
#include "script/stdlib/include/sqstdaux.h"
#include "script/stdlib/include/sqstdblob.h"
#include "script/stdlib/include/sqstdio.h"
#include "script/stdlib/include/sqstdmath.h"
#include "script/stdlib/include/sqstdstring.h"
#include "script/stdlib/include/sqstdsystem.h"

namespace tinelo::test {

GraphicsScript::GraphicsScript() : vm_(sq_open(1024)) {
    sq_setforeignptr(vm_, this);
    sq_setprintfunc(vm_, print);
    sq_pushroottable(vm_);
    sqstd_register_bloblib(vm_);
    sqstd_register_iolib(vm_);
    sqstd_register_systemlib(vm_);
    sqstd_register_mathlib(vm_);
    sqstd_register_stringlib(vm_);
    sq_pop(vm_, 1);
    registerGraphicsNatives(vm_);
}

GraphicsScript::~GraphicsScript() {
    close();
}

void GraphicsScript::close() {
    if (vm_)
        sq_close(vm_);
    vm_ = nullptr;
}

void GraphicsScript::print(HSQUIRRELVM v, const SQChar* format, ...) {
    auto* self = static_cast<GraphicsScript*>(sq_getforeignptr(v));
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        self->printed_.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string GraphicsScript::lastError() {
    sq_getlasterror(vm_);
    const SQChar* text = nullptr;
    std::string error;
    if (SQ_SUCCEEDED(sq_getstring(vm_, -1, &text)))
        error.assign(text, static_cast<size_t>(sq_getsize(vm_, -1)));
    sq_pop(vm_, 1);
    return error;
}

std::string GraphicsScript::run(const std::string& source) {
    printed_.clear();
    const SQInteger top = sq_gettop(vm_);
    std::string result;
    if (SQ_FAILED(sq_compilebuffer(vm_, source.c_str(), static_cast<SQInteger>(source.size()),
                                   "test", SQTrue))) {
        result = "ERROR: " + lastError();
    } else {
        sq_pushroottable(vm_);
        if (SQ_FAILED(sq_call(vm_, 1, SQFalse, SQFalse)))
            result = "ERROR: " + lastError();
        else
            result = printed_;
    }
    sq_settop(vm_, top);
    return result;
}

PointerArg GraphicsScript::pointer(const char* name) {
    PointerArg arg;
    sq_pushroottable(vm_);
    sq_pushstring(vm_, name, -1);
    if (SQ_SUCCEEDED(sq_get(vm_, -2)))
        readPointer(vm_, -1, &arg);
    sq_settop(vm_, 0);
    return arg;
}

namespace {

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
        vm_, name,
        [](HSQUIRRELVM v, const void* context) {
            const auto& data = *static_cast<const std::vector<unsigned char>*>(context);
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
        vm_, name,
        [](HSQUIRRELVM v, const void* context) {
            const uint32_t n = *static_cast<const uint32_t*>(context);
            std::memset(sq_newuserdata(v, n), 0x5A, n);
        },
        &size);
}

void GraphicsScript::setLiteral(const char* name, const std::vector<unsigned char>& bytes) {
    setSlot(
        vm_, name,
        [](HSQUIRRELVM v, const void* context) {
            const auto& data = *static_cast<const std::vector<unsigned char>*>(context);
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
        vm_, name, [](HSQUIRRELVM v, const void* context) { pushPointer(v, context); }, address);
}

void GraphicsScript::setSurface(const char* name, cairo_surface_t* surface) {
    setSlot(
        vm_, name,
        [](HSQUIRRELVM v, const void* context) { pushPointer(v, context, PointerKind::Surface); },
        surface);
}

} // namespace tinelo::test
