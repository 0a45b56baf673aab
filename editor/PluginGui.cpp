// The GUI object: forwards the views' calls to its editor.
#include "editor/PluginGui.h"

#include <cmath>

#include "editor/AudioPluginEditor.h"
#include "editor/KeyCodes.h"
#include "editor/ScriptSetup.h"

namespace tinelo {

// The new object holds no editor, so every event method answers false, -1 or does nothing until
// open() has made one.
PluginGuiInterface* createPluginGui() {
    return new PluginGui();
}

// The destructor is private and reached through release(), which has already closed the editor;
// this second closeEditor finds editor null, and deleting null does nothing.
PluginGui::~PluginGui() {
    closeEditor();
}

// Nulling the pointer is what lets open(), release() and the destructor each call this again
// without a double delete.
void PluginGui::closeEditor() {
    delete editor; // closes the VM, frees the blank image
    editor = nullptr;
}

void PluginGui::release() {
    closeEditor();
    plugin = nullptr;
    osInterface = nullptr;
    // Nothing may touch a member after this line, because the object is gone.
    delete this;
}

void PluginGui::setHostContext(void* context) {
    hostContext = context;
}

void* PluginGui::getHostContext() {
    return hostContext;
}

// Only stored: open() copies it into the next editor it makes, so an editor that already runs
// keeps its script.
void PluginGui::useScript(std::string bytes) {
    scriptOverride = std::move(bytes);
}

std::int32_t PluginGui::open(PluginInterface* newPlugin, OSInterface* os) {
    plugin = newPlugin;
    osInterface = os;
    // The old editor (and its VM and image) goes before the new one is made, so at most one
    // exists.
    closeEditor();
    editor = new AudioPluginEditor(plugin, osInterface);
    // Must come before setupScript, which reads the override from the editor to choose what to
    // load.
    editor->setScriptOverride(scriptOverride);
    setupScript(*editor);
    return 1;
}

// An editor whose VM is null gets no events; in this file only endEditGestures reaches the editor
// without this test.
AudioPluginEditor* PluginGui::runningEditor() const {
    return editor && editor->getVM() ? editor : nullptr;
}

bool PluginGui::getImage(std::uint32_t** pixels, std::int32_t* width, std::int32_t* height,
                         std::int32_t* stride) {
    AudioPluginEditor* e = runningEditor();
    if (!e)
        return false;
    // Width, height and stride are written before pixels is tested, so a false answer for missing
    // memory still leaves them filled in.
    if (width)
        *width = e->getWidth();
    if (height)
        *height = e->getHeight();
    if (stride)
        *stride = e->getStride();
    if (pixels) {
        *pixels = e->getPixels();
        // No image memory (the blank image could not be made) is a failure, not a picture.
        if (!*pixels)
            return false;
    }
    return true;
}

void PluginGui::paint() {
    if (AudioPluginEditor* e = runningEditor())
        e->paint();
}

bool PluginGui::mouseDown(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    AudioPluginEditor* e = runningEditor();
    if (!e)
        return false;
    // True means the editor received the event, not that the script did anything with it.
    e->mouseDown(x, y, buttons);
    return true;
}

bool PluginGui::mouseUp(std::int32_t x, std::int32_t y, std::int32_t buttons) {
    AudioPluginEditor* e = runningEditor();
    if (!e)
        return false;
    e->mouseUp(x, y, buttons);
    return true;
}

bool PluginGui::mouseMove(std::int32_t x, std::int32_t y) {
    AudioPluginEditor* e = runningEditor();
    if (!e)
        return false;
    e->mouseMove(x, y);
    return true;
}

bool PluginGui::mouseWheel(std::int32_t x, std::int32_t y, float deltaX, float deltaY) {
    AudioPluginEditor* e = runningEditor();
    // Both deltas zero still answers true. Example: deltaX 0.5, deltaY -1 gives two calls, axis 1
    // with -1 first, then axis 0 with 0.5.
    if (!e)
        return false;
    // Vertical first; a delta that is zero or not a number makes no call.
    if (std::fabs(deltaY) > 0.0f)
        e->mouseWheel(x, y, 1, deltaY);
    if (std::fabs(deltaX) > 0.0f)
        e->mouseWheel(x, y, 0, deltaX);
    return true;
}

bool PluginGui::keyDown(std::int32_t virtualKey) {
    AudioPluginEditor* e = runningEditor();
    // The virtual key is turned into a key name here; the answer is the editor's own.
    return e && e->keyDown(keyNameForVirtualKey(virtualKey));
}

bool PluginGui::keyUp(std::int32_t virtualKey) {
    AudioPluginEditor* e = runningEditor();
    return e && e->keyUp(keyNameForVirtualKey(virtualKey));
}

bool PluginGui::textInput(const char* text) {
    AudioPluginEditor* e = runningEditor();
    return e && text && e->textInput(text);
}

bool PluginGui::setModifiers(std::int32_t mask) {
    // The mask is kept even while no editor runs, so getModifiers reports the last mask whatever
    // the answer.
    modifiers = mask;
    AudioPluginEditor* e = runningEditor();
    return e && e->setModifiers(mask);
}

void PluginGui::tick() {
    if (AudioPluginEditor* e = runningEditor())
        e->tick();
}

void PluginGui::updateParams() {
    if (AudioPluginEditor* e = runningEditor())
        e->updateParams();
}

void PluginGui::updateSingleParam(std::int32_t index) {
    if (AudioPluginEditor* e = runningEditor())
        e->updateSingleParam(index);
}

std::int32_t PluginGui::paramAt(std::int32_t x, std::int32_t y) {
    AudioPluginEditor* e = runningEditor();
    return e ? e->paramAt(x, y) : -1;
}

void PluginGui::endEditGestures() {
    // Goes through editor rather than runningEditor, so gestures are ended even when the VM is
    // null.
    if (editor)
        editor->gestures().endAll();
}

void PluginGui::callScriptFunction(const char* name) {
    if (AudioPluginEditor* e = runningEditor())
        e->callScriptFunction(name);
}

} // namespace tinelo
