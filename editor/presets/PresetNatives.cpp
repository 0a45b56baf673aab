// PluginPresets as a script class: names and byte buffers in, arrays and byte buffers out.
#include "editor/presets/PresetNatives.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "editor/presets/PluginPresets.h"
#include "graphics/natives/Buffers.h"
#include "graphics/natives/PointerUserdata.h"

namespace tinelo {

namespace {

// The class's type tag: only instances of PluginPresets (or of a script class derived from it)
// carry a library object; the pointer that any other native class keeps in its instances is
// something else.
const char kPresetsTypeTag = 0;

PluginPresets* presetsOf(HSQUIRRELVM v) {
    SQUserPointer object = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &object, SQUserPointer(&kPresetsTypeTag))))
        return nullptr;
    return static_cast<PluginPresets*>(object);
}

// The whole string argument, NUL bytes included, so that a name with a NUL inside is seen
// (and refused) rather than cut short.
std::string nameArg(HSQUIRRELVM v, SQInteger index) {
    const SQChar* text = "";
    sq_getstring(v, index, &text);
    return std::string(text, std::size_t(sq_getsize(v, index)));
}

SQInteger pushNames(HSQUIRRELVM v, const std::vector<std::string>& names) {
    sq_newarray(v, 0);
    for (const std::string& name : names) {
        sq_pushstring(v, name.data(), SQInteger(name.size()));
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger pushBytes(HSQUIRRELVM v, const std::vector<unsigned char>& bytes) {
    void* buffer =
        bytes.size() <= 0x7FFFFFFF ? cairo_byteptr_create(std::int32_t(bytes.size())) : nullptr;
    if (!buffer)
        return sq_throwerror(v, "PluginPresets: out of memory");
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    pushBufferPointer(v, buffer);
    sq_setreleasehook(v, -1, release_byteptr);
    return 1;
}

SQInteger constructor(HSQUIRRELVM v) {
    PointerArg archive;
    if (SQ_FAILED(getPointerArg(v, 3, &archive)))
        return SQ_ERROR;
    SQInteger size = 0;
    sq_getinteger(v, 4, &size);
    // The archive is copied from where the userdata points: never past the bytes it is known
    // to hold, and only from memory whose length is known.
    const std::int64_t known = knownLength(archive);
    if (size < 0 || known < 0 || size > known)
        return sq_throwerror(v, "PluginPresets: the archive size exceeds its buffer");
    SQUserPointer previous = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &previous, SQUserPointer(&kPresetsTypeTag))))
        return sq_throwerror(v, "cannot create presets");
    auto* presets =
        new (std::nothrow) PluginPresets(nameArg(v, 2), archive.address, std::uint32_t(size));
    if (!presets || SQ_FAILED(sq_setinstanceup(v, 1, presets))) {
        delete presets;
        return sq_throwerror(v, "cannot create presets");
    }
    // Constructed again: the new object replaces the one the instance held.
    delete static_cast<PluginPresets*>(previous);
    sq_setreleasehook(v, 1, releasePluginPresets);
    return 0;
}

SQInteger systemPresets(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    return presets ? pushNames(v, presets->listSystemPresets()) : 0;
}

SQInteger userPresets(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    return presets ? pushNames(v, presets->listUserPresets()) : 0;
}

SQInteger savePreset(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    if (!presets)
        return 0;
    PointerArg buffer;
    if (SQ_FAILED(getPointerArg(v, 3, &buffer)))
        return SQ_ERROR;
    const std::int64_t length = knownLength(buffer);
    if (buffer.kind != PointerKind::SizedBuffer || length < 0 || length > 0x7FFFFFFF)
        return sq_throwerror(v, "savePreset: a byte buffer expected");
    sq_pushbool(v, presets->writeUserPreset(nameArg(v, 2), buffer.address, std::uint32_t(length))
                       ? SQTrue
                       : SQFalse);
    return 1;
}

SQInteger deletePreset(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    if (!presets)
        return 0;
    sq_pushbool(v, presets->deleteUserPreset(nameArg(v, 2)) ? SQTrue : SQFalse);
    return 1;
}

SQInteger loadUserPreset(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    return presets ? pushBytes(v, presets->readUserPreset(nameArg(v, 2), false)) : 0;
}

SQInteger loadSystemPreset(HSQUIRRELVM v) {
    PluginPresets* presets = presetsOf(v);
    return presets ? pushBytes(v, presets->readSystemPreset(nameArg(v, 2))) : 0;
}

struct Method {
    const char* name;
    SQFUNCTION function;
    const char* mask;
};

const Method kMethods[] = {
    {"constructor", constructor, "xsun"},
    {"systemPresets", systemPresets, "x"},
    {"userPresets", userPresets, "x"},
    {"savePreset", savePreset, "xsu"},
    {"deletePreset", deletePreset, "xs"},
    {"loadUserPreset", loadUserPreset, "xs"},
    {"loadSystemPreset", loadSystemPreset, "xs"},
};

} // namespace

SQInteger releasePluginPresets(SQUserPointer object, SQInteger) {
    delete static_cast<PluginPresets*>(object);
    return 1;
}

void registerPresetClass(HSQUIRRELVM v) {
    sq_pushroottable(v);
    sq_pushstring(v, "PluginPresets", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, SQUserPointer(&kPresetsTypeTag));
    for (const Method& method : kMethods) {
        sq_pushstring(v, method.name, -1);
        sq_newclosure(v, method.function, 0);
        sq_setparamscheck(v, SQInteger(std::strlen(method.mask)), method.mask);
        sq_setnativeclosurename(v, -1, method.name);
        sq_newslot(v, -3, SQFalse);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

} // namespace tinelo
