// AudioPluginEditor: one open editor. It owns the script VM in which the GUI script runs, calls
// the script's root functions under one call convention, and keeps the framebuffer geometry
// fixed by its first paint.
//
// Call convention (every event call, init and paint): the function is looked up in the root
// table and skipped when missing; the root table is the receiver; the instrument's parameter
// lock is held around the call; a script error is reported by the VM's handler and gives the
// default result; the VM stack is set back to its height before the call. Event calls other
// than paint and paramAt end with flushUpdate.
#pragma once

#include <cairo.h>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/EditGestures.h"
#include "script/include/squirrel.h"

namespace tinelo {

class OSInterface;
class PluginInterface;
class PluginInterfaceExt;

class AudioPluginEditor {
public:
    AudioPluginEditor(PluginInterface* plugin, OSInterface* os);
    virtual ~AudioPluginEditor();
    AudioPluginEditor(const AudioPluginEditor&) = delete;
    AudioPluginEditor& operator=(const AudioPluginEditor&) = delete;

    // Asks the view to redraw when the script requested it; clears the request either way.
    virtual void flushUpdate();
    // Calls the script's paint and takes its image as the framebuffer (or the blank image).
    virtual void paint();
    virtual void tick();
    virtual void updateParams();
    virtual void updateSingleParam(std::int32_t index);

    void mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons);
    void mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons);
    void mouseMove(std::int32_t x, std::int32_t y);
    bool mouseWheel(std::int32_t x, std::int32_t y, std::int32_t axis, float delta);
    bool keyDown(const std::string& keyName);
    bool keyUp(const std::string& keyName);
    bool textInput(const char* text);
    bool setModifiers(std::int32_t mask);
    std::int32_t paramAt(std::int32_t x, std::int32_t y);
    // The root function of this name without arguments, then flushUpdate.
    void callScriptFunction(const char* name);
    // init: no arguments, no result, no flush (the set-up's step).
    void callInit();

    // Sets up a VM when none exists, paints, closes that VM again; answers the size.
    void getSize(std::int32_t* width, std::int32_t* height);
    // The framebuffer pixels, painting first when none exist yet.
    std::uint32_t* getPixels();
    std::uint32_t* currentPixels() const { return pixels; }
    std::int32_t getWidth() const { return width; }
    std::int32_t getHeight() const { return height; }
    std::int32_t getStride() const { return stride; }
    // OSInterface::setModal's answer as a boolean; false without window services.
    bool setModal(bool modal);
    void closeScript();

    HSQUIRRELVM getVM() const { return vm; }
    void setVM(HSQUIRRELVM v) { vm = v; }
    PluginInterface* getPlugin() const { return plugin; }
    // The instrument's extended contract (parameter lock, ids), or null.
    PluginInterfaceExt* getPluginExt() const { return pluginExt; }
    OSInterface* getOSInterface() const { return osInterface; }
    void requestUpdate() { updateRequested = true; }
    // The edit gestures this editor holds toward the host; they end when it closes.
    EditGestures& gestures() { return editGestures; }
    bool isUpdateRequested() const { return updateRequested; }

    // Script bytes (source text or a compiled stream) loaded in place of the stored GUI script;
    // empty for the stored one.
    void setScriptOverride(std::string bytes) { scriptOverride = std::move(bytes); }
    const std::string& getScriptOverride() const { return scriptOverride; }

    // How many levels of the parameter lock the running script calls hold. The state natives
    // leave exactly these levels around getState and setState.
    std::int32_t heldParameterLocks() const { return parameterLocksHeld; }
    void leaveParameterLocks(std::int32_t levels);
    void enterParameterLocks(std::int32_t levels);

private:
    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    using SurfaceRef = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

    struct ScriptArg;
    template <class ReadResult>
    void callScript(const char* name, const ScriptArg* args, int count, bool withResult,
                    ReadResult&& read);
    bool callBoolean(const char* name, const ScriptArg* args, int count);

    HSQUIRRELVM vm = nullptr;
    bool updateRequested = true;
    PluginInterface* plugin;
    PluginInterfaceExt* pluginExt;
    OSInterface* osInterface;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::unique_ptr<std::uint32_t[]> blankPixels;
    std::uint32_t* pixels = nullptr;
    // The script image that `pixels` points into, held so that its memory stays valid until
    // the next paint even when the script lets go of it (or its VM closes) meanwhile.
    SurfaceRef shownImage;
    std::string scriptOverride;
    std::int32_t parameterLocksHeld = 0;
    // Ends what is open when the editor closes, also a drag under the user's hand.
    EditGestures editGestures;
};

} // namespace tinelo
