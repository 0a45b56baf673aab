/*
 * Opens a GUI with its ToolkitViewX11, shows it in the host's window, ends it, and forwards the
 * window services while it is open. attachToolkitView uses toolkitView unchecked, so it needs a
 * successful openToolkitView first.
 */
#include "views/ToolkitViewHolder.h"

#include <cstdint>

#include "editor/PluginGuiInterface.h"
#include "views/ToolkitViewX11.h"
#include "views/ViewGui.h"

namespace tinelo {

bool ToolkitViewHolder::openToolkitView(PluginInterface* plugin, DirtyFlag dirtyFlag) {
    try {
        gui = createViewGui();
        toolkitView = new ToolkitViewX11(gui, plugin);
    } catch (...) {
        if (gui)
            gui->release();
        gui = nullptr;
        return false;
    }
    // Through ownerSlot the view nulls this holder's pointer when it is deleted or its destruction
    // is put off.
    toolkitView->ownerSlot = &toolkitView;
    toolkitView->dirtyFlag = dirtyFlag;
    // The holder releases the GUI with the toolkit view (closeToolkitView).
    toolkitView->ownsGui = false;
    updatePending = 1;
    wheelX = 0;
    wheelY = 0;
    return true;
}

void ToolkitViewHolder::attachToolkitView(void* parent, x11::RunLoop* loop) {
    toolkitView->setRunLoop(loop);
    toolkitView->attach(static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent)));
}

void ToolkitViewHolder::closeToolkitView(ToolkitViewX11* view, PluginGuiInterface* gui) {
    if (view)
        view->destroy(gui);
    else if (gui)
        gui->release();
}

void ToolkitViewHolder::flushPendingUpdate() {
    if (!updatePending)
        return;
    updatePending = 0;
    if (toolkitView) {
        // The flag is forced because the view's own needsUpdate may already have been cleared by
        // an earlier flush.
        toolkitView->needsUpdate = true;
        toolkitView->flush();
    }
}

void ToolkitViewHolder::windowUpdate() {
    updatePending = 1;
    if (toolkitView)
        toolkitView->windowUpdate();
}

void ToolkitViewHolder::setCursor(std::int32_t code) {
    if (toolkitView)
        toolkitView->setCursor(code);
}

void ToolkitViewHolder::setCursorImage(const std::uint32_t* pixels, std::int32_t width,
                                       std::int32_t height, std::int32_t hotX, std::int32_t hotY) {
    if (toolkitView)
        toolkitView->setCursorImage(pixels, width, height, hotX, hotY);
}

} // namespace tinelo
