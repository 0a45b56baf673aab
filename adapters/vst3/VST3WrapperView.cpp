#include "adapters/vst3/VST3WrapperView.h"

#include <cstring>
#include <string>
#include <utility>

#include "adapters/vst3/VST3RunLoopBridge.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "editor/PluginGuiInterface.h"
#include "views/ToolkitViewX11.h"
#include "views/VstKeyTable.h"

namespace tinelo::vst3 {

using namespace Steinberg;

namespace {
constexpr int32 kFallbackWidth = 400;
constexpr int32 kFallbackHeight = 300;
} // namespace

VST3WrapperView::VST3WrapperView(VST3WrapperEffect* effect) : CPluginView(nullptr), effect(effect) {
    // Hosts release the component and the view in either order.
    effect->addRef();
    effect->editorViews.add(this);
}

VST3WrapperView::~VST3WrapperView() {
    // Closed before the view leaves the effect's list: a terminate on another thread meanwhile
    // finds the editor closed or waits for its close (adapters/common/OpenEditorViews.h).
    {
        std::lock_guard<std::recursive_mutex> hold(editorLock);
        cleanUp();
    }
    effect->editorViews.remove(this);
    effect->release();
}

void VST3WrapperView::instrumentGoing() {
    // Taken under the lock and closed outside it, without touching the view again: the close
    // ends a gesture toward the host, which may let the view go on hearing of it. A view going
    // on another thread waits for this call to end (OpenEditorViews).
    OpenEditor editor;
    {
        std::lock_guard<std::recursive_mutex> hold(editorLock);
        editor = takeEditor();
    }
    closeEditor(editor);
}

tresult PLUGIN_API VST3WrapperView::isPlatformTypeSupported(FIDString type) {
    if (!type)
        return kNotImplemented;
    if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0)
        return kResultOk;
    // The other platforms' windows: known, not shown here.
    for (FIDString other :
         {kPlatformTypeHWND, kPlatformTypeHIView, kPlatformTypeNSView, kPlatformTypeUIView}) {
        if (std::strcmp(type, other) == 0)
            return kResultFalse;
    }
    return kNotImplemented;
}

tresult PLUGIN_API VST3WrapperView::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultOk)
        return kResultFalse;
    std::lock_guard<std::recursive_mutex> hold(editorLock);
    removed();
    // Terminated: no instrument to show. The host goes on without an editor that cannot start.
    if (!effect->instrument() ||
        !openToolkitView(effect->instrument(), DirtyFlag(&effect->guiDirty)))
        return kResultFalse;

    int32 width = 0, height = 0;
    if (!gui->getImage(nullptr, &width, &height, nullptr) || width < 1 || height < 1) {
        width = kFallbackWidth;
        height = kFallbackHeight;
    }
    ViewRect size(0, 0, width, height);
    setRect(size);
    if (plugFrame)
        plugFrame->resizeView(this, &size);

    // The host's run loop serves the window's timer and X connection.
    runLoop = VST3RunLoopBridge::from(plugFrame);
    attachToolkitView(parent, runLoop);
    return CPluginView::attached(parent, type);
}

void VST3WrapperView::cleanUp() {
    closeEditor(takeEditor());
}

VST3WrapperView::OpenEditor VST3WrapperView::takeEditor() {
    // The toolkit view no longer clears the view's pointer when it goes: it is cleared now.
    if (toolkitView)
        toolkitView->ownerSlot = nullptr;
    return {std::exchange(toolkitView, nullptr), std::exchange(gui, nullptr),
            std::exchange(runLoop, nullptr)};
}

void VST3WrapperView::closeEditor(OpenEditor editor) {
    // The toolkit view first: its window unregisters from the run loop before the bridge
    // lets the host's loop go. A host may do this from inside a call into the GUI (from a
    // parameter change the script made); the GUI then goes when that call returns.
    closeToolkitView(editor.toolkitView, editor.gui);
    delete editor.runLoop;
}

tresult PLUGIN_API VST3WrapperView::removed() {
    std::lock_guard<std::recursive_mutex> hold(editorLock);
    cleanUp();
    return CPluginView::removed();
}

tresult PLUGIN_API VST3WrapperView::onWheel(float distance) {
    if (!gui)
        return kResultFalse;
    ToolkitViewX11::GuiCall call(toolkitView);
    if (!gui->mouseWheel(wheelX, wheelY, 0.0f, distance))
        return kResultFalse;
    if (toolkitView)
        toolkitView->windowUpdate();
    flushPendingUpdate();
    return kResultOk;
}

namespace {

// The host's key as text: one UTF-16 unit in UTF-8 (its low byte alone would make é invalid
// text and other letters wrong ones). A lone surrogate half carries no character: no text.
std::string utf8FromUtf16Unit(char16 unit) {
    const unsigned code = static_cast<std::uint16_t>(unit);
    std::string text;
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF))
        return text;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
    return text;
}

} // namespace

tresult PLUGIN_API VST3WrapperView::onKeyDown(char16 key, int16 keyCode, int16) {
    if (!gui)
        return kResultFalse;
    ToolkitViewX11::GuiCall call(toolkitView);
    // The script may close the editor; the GUI stays until the call ends.
    PluginGuiInterface* current = gui;
    const std::int32_t vk = vstToVirtualKey(keyCode & 0xFF);
    bool handled = current->keyDown(vk);
    std::string text = utf8FromUtf16Unit(key);
    if (hasLongKeyName(vk)) {
        if (const char named = namedKeyCharacter(vk))
            text.assign(1, named);
    }
    if (!text.empty() && current->textInput(text.c_str()))
        handled = true;
    if (toolkitView)
        toolkitView->windowUpdate();
    flushPendingUpdate();
    return handled ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapperView::onKeyUp(char16, int16 keyCode, int16) {
    if (!gui)
        return kResultFalse;
    ToolkitViewX11::GuiCall call(toolkitView);
    const bool handled = gui->keyUp(vstToVirtualKey(keyCode & 0xFF));
    if (toolkitView)
        toolkitView->windowUpdate();
    flushPendingUpdate();
    return handled ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapperView::onFocus(TBool) {
    return kResultFalse;
}

std::int32_t VST3WrapperView::setModal(bool modal) {
    if (toolkitView)
        toolkitView->setModal(modal);
    return 0;
}

IPlugView* createVST3WrapperView(VST3WrapperEffect* effect) {
    return new VST3WrapperView(effect);
}

} // namespace tinelo::vst3
