// The host natives and their request buffers.
#include "editor/HostNatives.h"

#include <cairo.h>
#include <cstring>
#include <iterator>

#include "editor/AudioPluginEditor.h"
#include "editor/OSInterface.h"
#include "graphics/natives/Buffers.h"
#include "graphics/natives/FinishedSurfaces.h"
#include "graphics/natives/PointerUserdata.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

namespace {

// Request buffers handed to PluginInterface::extension, made on the stack for one call.
constexpr std::int32_t kRequestFlags = EXT_READ | EXT_WRITE;
// Parameter text is written into a zero-filled buffer of this size, so an instrument that writes
// nothing yields "", and pushBoundedText stops at 256 bytes even when no NUL was written.
constexpr std::int32_t kTextBufferSize = 256;
constexpr std::int32_t kExtensionStringSize = 1024;

// The instrument reads the index and writes its float answer over the same four bytes; getMeter
// copies those bytes out with memcpy instead of reading the int as a float.
struct MeterRequest {
    std::int32_t index; // in; the same four bytes come back as a float
};
// Both fields go in; only value is read back, and only when the request succeeds.
struct CustomRequest {
    std::int32_t index;
    float value;
};
// Two integers, then the script's own buffer pointer, which the instrument fills in place; 4 + 4 +
// 8 bytes.
struct GraphRequest {
    std::int32_t a;
    std::int32_t b;
    void* buffer;
};
// Pointer first, then the answer: 8 + 4 bytes, padded to 16.
struct KeyboardRequest {
    void* buffer;
    std::int32_t answer;
};
// All four fields go in; only x is read back.
struct ExtensionRequest {
    std::int32_t a;
    std::int32_t b;
    float x;
    float y;
};
// These pin the byte layouts the instrument sees; the two structs with a pointer reach 16 bytes
// only where pointers are 8 bytes.
static_assert(sizeof(MeterRequest) == 4 && sizeof(CustomRequest) == 8);
static_assert(sizeof(GraphRequest) == 16 && sizeof(KeyboardRequest) == 16);
static_assert(sizeof(ExtensionRequest) == 16);

// Every native relies on the VM's foreign pointer being this VM's AudioPluginEditor; nothing here
// checks it for null.
AudioPluginEditor& editorOf(HSQUIRRELVM v) {
    return *static_cast<AudioPluginEditor*>(sq_getforeignptr(v));
}

// May be null; each native that uses the plugin checks before calling it.
PluginInterface* pluginOf(HSQUIRRELVM v) {
    return editorOf(v).getPlugin();
}

// The registered mask has already checked the type; if the read still fails, 0 is returned. The
// value is narrowed to 32 bits.
std::int32_t intArg(HSQUIRRELVM v, SQInteger index) {
    SQInteger value = 0;
    sq_getinteger(v, index, &value);
    return value;
}

float floatArg(HSQUIRRELVM v, SQInteger index) {
    SQFloat value = 0.0f;
    sq_getfloat(v, index, &value);
    return value;
}

// "" when the read fails; otherwise the text belongs to the VM.
const char* stringArg(HSQUIRRELVM v, SQInteger index) {
    const SQChar* value = "";
    sq_getstring(v, index, &value);
    return value;
}

// Pushes the text in `buffer` up to its first NUL, never past the buffer's end.
void pushBoundedText(HSQUIRRELVM v, const char* buffer, std::size_t size) {
    sq_pushstring(v, buffer, SQInteger(strnlen(buffer, size)));
}

// The instrument's state natives must not hold the parameter lock while they wait for a
// state lock: the instrument takes a state lock first. This leaves what the script calls hold
// and enters it again when the instrument has answered.
class ParameterLockLeft {
public:
    // Records how many levels are held and leaves all of them; the destructor enters the same
    // number again, including when the guarded call throws.
    explicit ParameterLockLeft(AudioPluginEditor& editor)
        : editor(editor), levels(editor.heldParameterLocks()) {
        editor.leaveParameterLocks(levels);
    }
    ~ParameterLockLeft() { editor.enterParameterLocks(levels); }
    ParameterLockLeft(const ParameterLockLeft&) = delete;
    ParameterLockLeft& operator=(const ParameterLockLeft&) = delete;

private:
    AudioPluginEditor& editor;
    std::int32_t levels;
};

// ---- The natives, in registration order.

SQInteger platformId(HSQUIRRELVM v) {
    sq_pushstring(v, "mac", -1);
    return 1;
}

SQInteger platformBits(HSQUIRRELVM v) {
    sq_pushinteger(v, 64);
    return 1;
}

// A parameter change the script makes reaches the host inside an edit gesture.
void setInGesture(HSQUIRRELVM v, PluginInterface& plugin, std::int32_t index, float value) {
    // The lambda captures by reference, so change must run it before returning; the value is set
    // between the gesture's start and end.
    editorOf(v).gestures().change(index, [&] { plugin.setParameter(index, value); });
}

// Argument 1 is the closure's environment, so the script's first argument is index 2. Returning 0
// gives the script no value.
SQInteger setParameter(HSQUIRRELVM v) {
    if (PluginInterface* plugin = pluginOf(v))
        setInGesture(v, *plugin, intArg(v, 2), floatArg(v, 3));
    return 0;
}

SQInteger setParamFromEdit(HSQUIRRELVM v) {
    if (PluginInterface* plugin = pluginOf(v)) {
        const std::int32_t index = intArg(v, 2);
        const float value = plugin->parseParameter(index, stringArg(v, 3));
        // A negative result means the instrument rejected the text (e.g. -1); 0.0 is accepted.
        if (value >= 0.0f)
            setInGesture(v, *plugin, index, value);
    }
    return 0;
}

SQInteger getParameter(HSQUIRRELVM v) {
    PluginInterface* plugin = pluginOf(v);
    sq_pushfloat(v, plugin ? plugin->getParameter(intArg(v, 2)) : 0.0f);
    return 1;
}

SQInteger getParameterDefault(HSQUIRRELVM v) {
    PluginInterface* plugin = pluginOf(v);
    sq_pushfloat(v, plugin ? plugin->getParameterDefault(intArg(v, 2)) : 0.0f);
    return 1;
}

// One body serves both getParamToEdit and getParamString: the member pointer picks which text call
// fills the buffer with the parameter's current value.
template <void (PluginInterface::*Text)(std::int32_t, char*, float)>
SQInteger parameterText(HSQUIRRELVM v) {
    char text[kTextBufferSize] = {};
    if (PluginInterface* plugin = pluginOf(v)) {
        const std::int32_t index = intArg(v, 2);
        (plugin->*Text)(index, text, plugin->getParameter(index));
    }
    pushBoundedText(v, text, sizeof text);
    return 1;
}

// -1 only when the editor has no extended plugin; otherwise findParameterById's answer is returned
// as it is.
std::int32_t parameterIndexOf(HSQUIRRELVM v, const char* id) {
    PluginInterfaceExt* plugin = editorOf(v).getPluginExt();
    return plugin ? plugin->findParameterById(id) : -1;
}

SQInteger getParamIndexFromId(HSQUIRRELVM v) {
    sq_pushinteger(v, parameterIndexOf(v, stringArg(v, 2)));
    return 1;
}

SQInteger getParamFromId(HSQUIRRELVM v) {
    PluginInterface* plugin = pluginOf(v);
    // The index from parameterIndexOf goes straight to getParameter, unchecked.
    sq_pushfloat(v, plugin ? plugin->getParameter(parameterIndexOf(v, stringArg(v, 2))) : 0.0f);
    return 1;
}

// True only when a plugin exists and its extension answers non-zero; every named request is sent
// readable and writable.
bool request(HSQUIRRELVM v, const char* name, void* buffer, std::int32_t size) {
    PluginInterface* plugin = pluginOf(v);
    return plugin && plugin->extension(name, buffer, size, kRequestFlags) != 0;
}

// With no plugin or a refused request the index bits are not read, and 0.0 is pushed.
SQInteger getMeter(HSQUIRRELVM v) {
    MeterRequest meter{intArg(v, 2)};
    float value = 0.0f;
    if (request(v, "meter", &meter, sizeof meter))
        std::memcpy(&value, &meter, sizeof value);
    sq_pushfloat(v, value);
    return 1;
}

SQInteger getCustom(HSQUIRRELVM v) {
    CustomRequest custom{intArg(v, 2), floatArg(v, 3)};
    sq_pushfloat(v, request(v, "custom", &custom, sizeof custom) ? custom.value : 0.0f);
    return 1;
}

// The pointer userdata must come first: without it the native fails before any request is made.
// The request's result is ignored and nothing is returned, since the answer is whatever the
// instrument wrote into the buffer.
SQInteger getGraph(HSQUIRRELVM v) {
    void* buffer = nullptr;
    if (SQ_FAILED(getPointerArg(v, 4, &buffer)))
        return SQ_ERROR;
    GraphRequest graph{intArg(v, 2), intArg(v, 3), buffer};
    request(v, "graph", &graph, sizeof graph);
    return 0;
}

SQInteger getKeyboard(HSQUIRRELVM v) {
    void* buffer = nullptr;
    if (SQ_FAILED(getPointerArg(v, 2, &buffer)))
        return SQ_ERROR;
    // answer starts at 0, and 0 is also pushed when the request is refused.
    KeyboardRequest keyboard{buffer, 0};
    sq_pushinteger(v, request(v, "keyboard", &keyboard, sizeof keyboard) ? keyboard.answer : 0);
    return 1;
}

SQInteger getRate(HSQUIRRELVM v) {
    PluginInterface* plugin = pluginOf(v);
    sq_pushfloat(v, plugin ? plugin->getSampleRate() : 0.0f);
    return 1;
}

// Without an OS interface the call changes nothing.
SQInteger setCursor(HSQUIRRELVM v) {
    if (OSInterface* os = editorOf(v).getOSInterface())
        os->setCursor(intArg(v, 2));
    return 0;
}

SQInteger setCursorImage(HSQUIRRELVM v) {
    PointerArg image;
    if (SQ_FAILED(getPointerArg(v, 2, &image)))
        return SQ_ERROR;
    auto* surface = static_cast<cairo_surface_t*>(image.address);
    // The views read width * 4 bytes a row: only a 32-bit image surface has that layout, and
    // only while it is not finished (finishing frees the pixels).
    if (!surface || image.kind != PointerKind::Surface ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 &&
         cairo_image_surface_get_format(surface) != CAIRO_FORMAT_RGB24) ||
        isSurfaceFinished(surface))
        return sq_throwerror(v, "setCursorImage: a 32-bit image surface expected");
    // The flush makes pending drawing reach the pixel memory before the view copies it; a null
    // data pointer skips the call.
    if (OSInterface* os = editorOf(v).getOSInterface()) {
        cairo_surface_flush(surface);
        const auto* pixels =
            reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
        if (pixels)
            os->setCursorImage(pixels, cairo_image_surface_get_width(surface),
                               cairo_image_surface_get_height(surface), intArg(v, 3), intArg(v, 4));
    }
    return 0;
}

SQInteger extension(HSQUIRRELVM v) {
    // Argument 2 is the request name; arguments 3 to 6 fill the request, and only x comes back.
    ExtensionRequest ext{intArg(v, 3), intArg(v, 4), floatArg(v, 5), floatArg(v, 6)};
    sq_pushfloat(v, request(v, stringArg(v, 2), &ext, sizeof ext) ? ext.x : 0.0f);
    return 1;
}

// The buffer itself is the request; a refused request clears the first byte, so "" is pushed.
SQInteger extensionString(HSQUIRRELVM v) {
    char text[kExtensionStringSize] = {};
    if (!request(v, stringArg(v, 2), text, sizeof text))
        text[0] = '\0';
    pushBoundedText(v, text, sizeof text);
    return 1;
}

SQInteger hasCustomGui(HSQUIRRELVM v) {
    PluginInterface* plugin = pluginOf(v);
    // No buffer and no flags; the instrument's raw answer is pushed as an integer, 0 without a
    // plugin.
    sq_pushinteger(v, plugin ? plugin->extension("hasCustomGui", nullptr, 0, 0) : 0);
    return 1;
}

SQInteger update(HSQUIRRELVM v) {
    editorOf(v).requestUpdate();
    return 0;
}

// Entering modality ends every open gesture before the view is told; leaving it ends none.
SQInteger setModal(HSQUIRRELVM v) {
    SQBool modal = SQFalse;
    sq_getbool(v, 2, &modal);
    // What the user held before the modal state began is let go.
    if (modal != SQFalse)
        editorOf(v).gestures().endAll();
    if (OSInterface* os = editorOf(v).getOSInterface())
        os->setModal(modal != SQFalse);
    return 0;
}

SQInteger loadState(HSQUIRRELVM v) {
    PointerArg buffer;
    if (SQ_FAILED(getPointerArg(v, 2, &buffer)))
        return SQ_ERROR;
    const std::int64_t length = knownLength(buffer);
    // The bounds make the int32 cast exact: a length of 5000000000 or -1 is rejected before any
    // call.
    if (buffer.kind != PointerKind::SizedBuffer || !buffer.address || length < 0 ||
        length > 0x7FFFFFFF)
        return sq_throwerror(v, "loadState: a byte buffer expected");
    AudioPluginEditor& editor = editorOf(v);
    bool accepted = false;
    if (PluginInterface* plugin = editor.getPlugin()) {
        // A loaded state is no edit of the user's: it stays outside every gesture.
        editor.gestures().endAll();
        ParameterLockLeft unlocked(editor);
        accepted = plugin->setState(buffer.address, std::int32_t(length));
    }
    sq_pushbool(v, accepted ? SQTrue : SQFalse);
    return 1;
}

SQInteger saveState(HSQUIRRELVM v) {
    AudioPluginEditor& editor = editorOf(v);
    void* state = nullptr;
    std::int32_t size = 0;
    PluginInterface* plugin = editor.getPlugin();
    if (plugin) {
        ParameterLockLeft unlocked(editor);
        // The sizing call's result is discarded; the second call hands back both the pointer and
        // the size.
        plugin->getState(nullptr); // the size, as the instrument's contract asks first
        size = plugin->getState(&state);
    }
    // With no state a zero-length buffer is still made, so the script always gets a buffer.
    void* bytes = cairo_byteptr_create(state ? size : 0);
    if (bytes && state)
        std::memcpy(bytes, state, std::size_t(size));
    // The instrument's copy is released before the out-of-memory check, so a failure keeps
    // nothing.
    if (state)
        plugin->freeState(state);
    if (!bytes)
        return sq_throwerror(v, "saveState: out of memory");
    pushBufferPointer(v, bytes);
    // The byte buffer is released by release_byteptr when the script's value is collected.
    sq_setreleasehook(v, -1, release_byteptr);
    return 1;
}

SQInteger automateStart(HSQUIRRELVM v) {
    editorOf(v).gestures().start(intArg(v, 2));
    return 0;
}

SQInteger automateEnd(HSQUIRRELVM v) {
    editorOf(v).gestures().end(intArg(v, 2));
    return 0;
}

// mask is a Squirrel type mask: '.' for the implicit first argument, then n number, s string, u
// userdata, b bool.
struct HostNative {
    const char* name;
    SQFUNCTION function;
    const char* mask;
};

// Registered in this order by registerHostNatives before the instrument's own natives.
const HostNative kBeforeInstrument[] = {
    {"platformId", platformId, "."},
    {"platformBits", platformBits, "."},
    {"setParameter", setParameter, ".nn"},
    {"setParamFromEdit", setParamFromEdit, ".ns"},
    {"getParameter", getParameter, ".n"},
    {"getParameterDefault", getParameterDefault, ".n"},
    {"getParamToEdit", parameterText<&PluginInterface::getParameterEditText>, ".n"},
    {"getParamString", parameterText<&PluginInterface::getParameterDisplay>, ".n"},
    {"getParamIndexFromId", getParamIndexFromId, ".s"},
    {"getParamFromId", getParamFromId, ".s"},
    {"getMeter", getMeter, ".n"},
    {"getCustom", getCustom, ".nn"},
    {"getGraph", getGraph, ".nnu"},
    {"getKeyboard", getKeyboard, ".u"},
    {"getRate", getRate, "."},
    {"setCursor", setCursor, ".n"},
    {"setCursorImage", setCursorImage, ".unn"},
    {"extension", extension, ".snnnn"},
    {"extensionString", extensionString, ".s"},
};

// Registered after the instrument's hook, in this order.
const HostNative kAfterInstrument[] = {
    {"hasCustomGui", hasCustomGui, "."}, {"update", update, "."},
    {"setModal", setModal, ".b"},        {"loadState", loadState, ".u"},
    {"saveState", saveState, "."},       {"automateStart", automateStart, ".n"},
    {"automateEnd", automateEnd, ".n"},
};

} // namespace

// Stack after the closure is made: root, name, closure. The parameter count is the mask's length,
// so ".nn" means exactly three, the first being the environment.
void registerRootNative(HSQUIRRELVM v, const char* name, SQFUNCTION function, const char* mask) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    sq_setparamscheck(v, SQInteger(std::strlen(mask)), mask);
    sq_setnativeclosurename(v, -1, name);
    // sq_newslot sets root[name] to the closure and pops both; sq_pop then removes the root table,
    // leaving the stack as it was.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

void registerHostNatives(HSQUIRRELVM v, HostNativeGroup group) {
    const bool before = group == HostNativeGroup::BeforeInstrument;
    // Both pointers come from the same table, chosen once by group.
    const HostNative* first = before ? std::begin(kBeforeInstrument) : std::begin(kAfterInstrument);
    const HostNative* last = before ? std::end(kBeforeInstrument) : std::end(kAfterInstrument);
    for (const HostNative* native = first; native != last; ++native)
        registerRootNative(v, native->name, native->function, native->mask);
}

} // namespace tinelo
