#include "adapters/vst2/VST2WrapperView.h"

#include <cstdint>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "editor/PluginGuiInterface.h"
#include "views/ToolkitViewX11.h"
#include "views/ViewGui.h"
#include "views/VstKeyTable.h"

namespace tinelo {

namespace {

// The effect's GUI-dirty flag as the toolkit view takes it at its ticks.
bool takeGuiDirty(void* owner) {
    auto* effect = static_cast<VST2WrapperEffect*>(owner);
    if (!effect->isGuiDirty())
        return false;
    effect->clearGuiDirty();
    return true;
}

} // namespace

VST2WrapperView::VST2WrapperView(VST2WrapperEffect* effect) : AEffEditor(effect) {}

VST2WrapperView::~VST2WrapperView() {
    close();
}

AEffEditor* createVST2WrapperView(VST2WrapperEffect* effect) {
    return new VST2WrapperView(effect);
}

VST2WrapperEffect* VST2WrapperView::wrapper() const {
    return static_cast<VST2WrapperEffect*>(effect);
}

void VST2WrapperView::sizeFrom(PluginGuiInterface* source) {
    std::int32_t width = 0, height = 0;
    // The rectangle's fields are 16-bit: a size beyond them is no size.
    if (source->getImage(nullptr, &width, &height, nullptr) && width > 0 && height > 0 &&
        width <= INT16_MAX && height <= INT16_MAX)
        rect = {0, 0, static_cast<VstInt16>(height), static_cast<VstInt16>(width)};
}

bool VST2WrapperView::getRect(Rect** answer) {
    if (gui) {
        sizeFrom(gui);
    } else if (PluginGuiInterface* measure = createViewGui()) {
        // Closed: a GUI of its own runs once to learn the size. One that cannot start leaves
        // the size as it was.
        try {
            measure->open(wrapper()->getPlugin(), this);
            measure->paint();
            sizeFrom(measure);
        } catch (...) {
        }
        measure->release();
    }
    if (!answer)
        return false;
    *answer = &rect;
    return true;
}

bool VST2WrapperView::open(void* window) {
    if (isOpen())
        close();
    // The host goes on without an editor that cannot start.
    if (!openToolkitView(wrapper()->getPlugin(), DirtyFlag(wrapper(), &takeGuiDirty)))
        return false;
    systemWindow = window;
    getRect(nullptr);
    attachToolkitView(window, &runLoop);
    wrapper()->setLatencyTimerRunning(true);
    return true;
}

void VST2WrapperView::close() {
    wrapper()->setLatencyTimerRunning(false);
    // A host may close from inside a call into the GUI; the GUI then goes when it returns.
    ToolkitViewX11* view = toolkitView;
    toolkitView = nullptr;
    closeToolkitView(view, gui);
    gui = nullptr;
    systemWindow = nullptr;
}

bool VST2WrapperView::isOpen() const {
    return systemWindow != nullptr && gui != nullptr;
}

void VST2WrapperView::idle() {
    runLoop.runOnce();
    if (isOpen())
        wrapper()->latencyTimerTick();
}

bool VST2WrapperView::onKeyDown(VstKeyCode& keyCode) {
    if (!gui)
        return false;
    ToolkitViewX11::GuiCall call(toolkitView);
    PluginGuiInterface* current = gui;
    const std::int32_t vk = vstToVirtualKey(keyCode.virt);
    bool handled = current->keyDown(vk);
    // Named keys type only what their name says; the others type the host's character.
    const char character =
        hasLongKeyName(vk) ? namedKeyCharacter(vk) : static_cast<char>(keyCode.character & 0xFF);
    if (character != 0) {
        const char text[2] = {character, 0};
        if (current->textInput(text))
            handled = true;
    }
    flushPendingUpdate();
    return handled;
}

bool VST2WrapperView::onKeyUp(VstKeyCode& keyCode) {
    if (!gui)
        return false;
    ToolkitViewX11::GuiCall call(toolkitView);
    const bool handled = gui->keyUp(vstToVirtualKey(keyCode.virt));
    flushPendingUpdate();
    return handled;
}

bool VST2WrapperView::onWheel(float distance) {
    if (!gui)
        return false;
    ToolkitViewX11::GuiCall call(toolkitView);
    const bool handled = gui->mouseWheel(wheelX, wheelY, 0.0f, distance);
    flushPendingUpdate();
    return handled;
}

bool VST2WrapperView::setKnobMode(VstInt32) {
    return false;
}

} // namespace tinelo
