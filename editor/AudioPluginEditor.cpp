// The editor: the call convention, the event calls and the framebuffer.
#include "editor/AudioPluginEditor.h"

#include <cairo.h>
#include <cstring>
#include <new>

#include "editor/OSInterface.h"
#include "editor/ScriptSetup.h"
#include "graphics/natives/FinishedSurfaces.h"
#include "graphics/natives/PointerUserdata.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

// A tagged argument: only the field matching type is read when it is pushed; of() fills the rest
// with defaults.
struct AudioPluginEditor::ScriptArg {
    enum Type {
        Integer,
        Float,
        String
    } type;
    std::int32_t integer = 0;
    float number = 0.0f;
    const char* text = nullptr;
    std::size_t length = 0;

    static ScriptArg of(std::int32_t i) { return {Integer, i}; }
    static ScriptArg of(float f) { return {Float, 0, f}; }
    static ScriptArg of(const char* s, std::size_t n) { return {String, 0, 0.0f, s, n}; }
};

namespace {

// The parameter lock around one script call, left also when the call is left by an exception.
class ScriptCallLock {
public:
    // held counts the levels this editor's script calls hold, for heldParameterLocks; with a null
    // plugin nothing is locked and nothing is counted.
    ScriptCallLock(PluginInterfaceExt* plugin, std::int32_t& held) : plugin(plugin), held(held) {
        if (plugin) {
            plugin->lockParameters(true);
            ++held;
        }
    }
    // Released in reverse of taking: the count drops before the unlock.
    ~ScriptCallLock() {
        if (plugin) {
            --held;
            plugin->lockParameters(false);
        }
    }
    ScriptCallLock(const ScriptCallLock&) = delete;
    ScriptCallLock& operator=(const ScriptCallLock&) = delete;

private:
    PluginInterfaceExt* plugin;
    std::int32_t& held;
};

// Records the stack height on entry and sets it back on every exit path: the missing function, the
// failed call and after the result is read.
class StackRestore {
public:
    explicit StackRestore(HSQUIRRELVM v) : v(v), top(sq_gettop(v)) {}
    ~StackRestore() { sq_settop(v, top); }
    StackRestore(const StackRestore&) = delete;
    StackRestore& operator=(const StackRestore&) = delete;

private:
    HSQUIRRELVM v;
    SQInteger top;
};

} // namespace

// pluginExt is null when the plugin lacks the extended interface or is null; calls then run
// without any parameter lock.
AudioPluginEditor::AudioPluginEditor(PluginInterface* plugin, OSInterface* os)
    : plugin(plugin), pluginExt(dynamic_cast<PluginInterfaceExt*>(plugin)), osInterface(os),
      editGestures(plugin) {}

AudioPluginEditor::~AudioPluginEditor() {
    closeScript();
}

// vm is cleared before sq_close, so anything reached while the VM closes finds no VM and
// callScript returns at once.
void AudioPluginEditor::closeScript() {
    if (vm) {
        HSQUIRRELVM closing = vm;
        vm = nullptr;
        sq_close(closing);
    }
}

// Stack before the call: root table, function, root table again as receiver, then the arguments,
// hence 1 + count parameters; with withResult the result sits at -1 while read runs, before
// StackRestore drops it. The last sq_call flag lets the VM's handler report a script error.
template <class ReadResult>
void AudioPluginEditor::callScript(const char* name, const ScriptArg* args, int count,
                                   bool withResult, ReadResult&& read) {
    if (!vm)
        return;
    HSQUIRRELVM v = vm;
    StackRestore restore(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    // The stack is left as it is; StackRestore trims it.
    if (SQ_FAILED(sq_rawget(v, -2)))
        return; // no such root function: skipped, default result
    sq_pushroottable(v);
    for (int i = 0; i < count; ++i) {
        const ScriptArg& a = args[i];
        switch (a.type) {
        case ScriptArg::Integer: sq_pushinteger(v, a.integer); break;
        case ScriptArg::Float: sq_pushfloat(v, a.number); break;
        case ScriptArg::String: sq_pushstring(v, a.text, SQInteger(a.length)); break;
        }
    }
    SQRESULT result;
    {
        // The lock spans only sq_call, not the lookup or the reading of the result.
        ScriptCallLock lock(pluginExt, parameterLocksHeld);
        result = sq_call(v, 1 + count, withResult ? SQTrue : SQFalse, SQTrue);
    }
    if (SQ_SUCCEEDED(result) && withResult)
        read(v);
}

// Only a real bool counts: an integer 1, a missing function or a failed call all give false. The
// flush comes in every case.
bool AudioPluginEditor::callBoolean(const char* name, const ScriptArg* args, int count) {
    bool answer = false;
    callScript(name, args, count, true, [&](HSQUIRRELVM v) {
        SQBool b;
        if (sq_gettype(v, -1) == OT_BOOL && SQ_SUCCEEDED(sq_getbool(v, -1, &b)))
            answer = b != SQFalse;
    });
    flushUpdate();
    return answer;
}

// updateRequested starts true, so the first flush with window services asks for a redraw.
void AudioPluginEditor::flushUpdate() {
    if (updateRequested && osInterface)
        osInterface->windowUpdate();
    updateRequested = false;
}

void AudioPluginEditor::callInit() {
    callScript("init", nullptr, 0, false, [](HSQUIRRELVM) {});
}

void AudioPluginEditor::callScriptFunction(const char* name) {
    callScript(name, nullptr, 0, false, [](HSQUIRRELVM) {});
    flushUpdate();
}

// Gestures tick after the script, so a wheel burst that paused ends on this same tick.
void AudioPluginEditor::tick() {
    callScriptFunction("tick");
    editGestures.tick();
}

void AudioPluginEditor::updateParams() {
    callScriptFunction("updateParams");
}

void AudioPluginEditor::updateSingleParam(std::int32_t index) {
    const ScriptArg args[] = {ScriptArg::of(index)};
    callScript("updateSingleParam", args, 1, false, [](HSQUIRRELVM) {});
    flushUpdate();
}

void AudioPluginEditor::mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    const ScriptArg args[] = {ScriptArg::of(x), ScriptArg::of(y), ScriptArg::of(buttons)};
    // The scope lives to the end of the method, so the gestures see the event end only after
    // flushUpdate.
    EditGestures::EventScope scope(editGestures, EditGestures::Source::Press, buttons);
    callScript("mouseDown", args, 3, false, [](HSQUIRRELVM) {});
    flushUpdate();
}

void AudioPluginEditor::mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    const ScriptArg args[] = {ScriptArg::of(x), ScriptArg::of(y), ScriptArg::of(buttons)};
    EditGestures::EventScope scope(editGestures, EditGestures::Source::Release, buttons);
    callScript("mouseUp", args, 3, false, [](HSQUIRRELVM) {});
    flushUpdate();
}

void AudioPluginEditor::mouseMove(std::int32_t x, std::int32_t y) {
    const ScriptArg args[] = {ScriptArg::of(x), ScriptArg::of(y)};
    callScript("mouseMove", args, 2, false, [](HSQUIRRELVM) {});
    flushUpdate();
}

bool AudioPluginEditor::mouseWheel(std::int32_t x, std::int32_t y, std::int32_t axis, float delta) {
    const ScriptArg args[] = {ScriptArg::of(x), ScriptArg::of(y), ScriptArg::of(axis),
                              ScriptArg::of(delta)};
    EditGestures::EventScope scope(editGestures, EditGestures::Source::Wheel);
    return callBoolean("mouseWheel", args, 4);
}

bool AudioPluginEditor::keyDown(const std::string& keyName) {
    const ScriptArg args[] = {ScriptArg::of(keyName.data(), keyName.size())};
    EditGestures::EventScope scope(editGestures, EditGestures::Source::Action);
    return callBoolean("keyDown", args, 1);
}

// No EventScope: the source stays the outer one, so a key release neither ends a wheel burst nor
// opens a press.
bool AudioPluginEditor::keyUp(const std::string& keyName) {
    const ScriptArg args[] = {ScriptArg::of(keyName.data(), keyName.size())};
    return callBoolean("keyUp", args, 1);
}

// text must be non-null; its length comes from strlen, so the script gets the bytes up to the
// first zero.
bool AudioPluginEditor::textInput(const char* text) {
    const ScriptArg args[] = {ScriptArg::of(text, std::strlen(text))};
    EditGestures::EventScope scope(editGestures, EditGestures::Source::Action);
    return callBoolean("textInput", args, 1);
}

bool AudioPluginEditor::setModifiers(std::int32_t mask) {
    const ScriptArg args[] = {ScriptArg::of(mask)};
    return callBoolean("setModifiers", args, 1);
}

// -1 when the function is missing, fails or answers neither an integer nor a float; sq_getinteger
// converts a float answer.
std::int32_t AudioPluginEditor::paramAt(std::int32_t x, std::int32_t y) {
    std::int32_t answer = -1;
    const ScriptArg args[] = {ScriptArg::of(x), ScriptArg::of(y)};
    callScript("paramAt", args, 2, true, [&](HSQUIRRELVM v) {
        SQInteger i;
        const SQObjectType type = sq_gettype(v, -1);
        if ((type == OT_INTEGER || type == OT_FLOAT) && SQ_SUCCEEDED(sq_getinteger(v, -1, &i)))
            answer = i;
    });
    return answer;
}

void AudioPluginEditor::paint() {
    // Our own reference from the moment the script answers: the image may be the script's
    // last one and go with the stack as the call ends.
    SurfaceRef image;
    callScript("paint", nullptr, 0, true, [&](HSQUIRRELVM v) {
        // Only a pointer userdata of the natives holds an address; an image of another kind
        // has no pixels for the views.
        PointerArg held;
        if (!readPointer(v, -1, &held) || !held.address || held.kind != PointerKind::Surface)
            return;
        auto* surface = static_cast<cairo_surface_t*>(held.address);
        if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
            return;
        const cairo_format_t format = cairo_image_surface_get_format(surface);
        if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24)
            return;
        // A finished surface has freed its pixels though cairo still answers their address.
        if (isSurfaceFinished(surface))
            return;
        image.reset(cairo_surface_reference(surface));
    });

    // Geometry is fixed only at the first paint; with no acceptable image then, it stays 0 x 0 and
    // every later image is refused. The blank buffer takes at least one word, so it is never null
    // after a successful allocation.
    if (!pixels && !blankPixels) {
        width = image ? cairo_image_surface_get_width(image.get()) : 0;
        height = image ? cairo_image_surface_get_height(image.get()) : 0;
        stride = 4 * width;
        const std::size_t words = std::size_t(width) * std::size_t(height);
        // On a failed allocation, pixels stays null and the next getPixels paints again.
        blankPixels.reset(new (std::nothrow) std::uint32_t[words ? words : 1]);
        if (!blankPixels)
            return;
    }
    // The views read height * stride bytes: an image of another size than the one fixed at the
    // first paint is not handed out.
    if (image && (cairo_image_surface_get_width(image.get()) != width ||
                  cairo_image_surface_get_height(image.get()) != height ||
                  cairo_image_surface_get_stride(image.get()) != stride))
        image.reset();
    if (image) {
        // Flushing lets cairo's pending drawing reach memory before the views read it.
        cairo_surface_flush(image.get());
        pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image.get()));
    }
    // Also covers an image whose data pointer came back null: the views get height * stride bytes,
    // each set to 0xFF, and no image is kept.
    if (!pixels || !image) {
        std::memset(blankPixels.get(), 0xFF, std::size_t(height) * std::size_t(stride));
        pixels = blankPixels.get();
        image.reset();
    }
    // The previous image's reference is released only here, after pixels has moved off it.
    shownImage = std::move(image);
}

std::uint32_t* AudioPluginEditor::getPixels() {
    if (!pixels)
        paint();
    return pixels;
}

// A VM set up here is closed again; one that already existed is kept. Once the first paint has
// fixed the size, this answers that size whatever the script paints now.
void AudioPluginEditor::getSize(std::int32_t* w, std::int32_t* h) {
    const bool hadScript = vm != nullptr;
    if (!hadScript)
        setupScript(*this);
    paint();
    if (!hadScript)
        closeScript();
    if (w)
        *w = width;
    if (h)
        *h = height;
}

bool AudioPluginEditor::setModal(bool modal) {
    return osInterface && osInterface->setModal(modal) != 0;
}

// These leave parameterLocksHeld as it is, so a leave must be matched by an enter of the same
// levels; both loops stop at once without pluginExt.
void AudioPluginEditor::leaveParameterLocks(std::int32_t levels) {
    for (std::int32_t i = 0; i < levels && pluginExt; ++i)
        pluginExt->lockParameters(false);
}

void AudioPluginEditor::enterParameterLocks(std::int32_t levels) {
    for (std::int32_t i = 0; i < levels && pluginExt; ++i)
        pluginExt->lockParameters(true);
}

} // namespace tinelo
