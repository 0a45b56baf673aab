// ToolkitViewHolder: the part the VST editor views share of showing the editor through a
// ToolkitViewX11 in the host's window: the GUI object and its toolkit view while open, the
// wheel position the host's wheel turns go to, and the window services (repaint and cursors)
// forwarded to the toolkit view. A repaint asked of the holder is also kept pending until the
// next host key or wheel event flushes it. Each view still decides when to open and close,
// how to size, which run loop serves it and which of its host's events reach the GUI.
#pragma once

#include <cstdint>

#include "editor/OSInterface.h"
#include "views/DirtyFlag.h"

namespace tinelo {

class PluginGuiInterface;
class PluginInterface;
class ToolkitViewX11;

namespace x11 {
class RunLoop;
}

class ToolkitViewHolder : public OSInterface {
public:
    void windowUpdate() override;
    void setCursor(std::int32_t code) override;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override;

    // For tests: the toolkit view while open.
    ToolkitViewX11* getToolkitView() const { return toolkitView; }

protected:
    ToolkitViewHolder() = default;
    ~ToolkitViewHolder() = default;
    ToolkitViewHolder(const ToolkitViewHolder&) = delete;
    ToolkitViewHolder& operator=(const ToolkitViewHolder&) = delete;

    // Makes a GUI and its toolkit view on plugin, which reads the adapter's flag at its ticks,
    // with a repaint pending and the wheel at the origin. An editor that cannot start (a
    // damaged stored script throws from its inflate) is no editor: false, and nothing is kept.
    bool openToolkitView(PluginInterface* plugin, DirtyFlag dirtyFlag);
    // Shows the open toolkit view in the host's window, whose X id the host handed over as a
    // pointer's value, with loop serving its timer and X connection.
    void attachToolkitView(void* parent, x11::RunLoop* loop);
    // Ends a toolkit view taken out of the holder and releases gui with it: at once, or, when
    // a call into the GUI is under way (a host that closes from inside a parameter change the
    // script made), when that call returns. Without a toolkit view, gui goes now.
    static void closeToolkitView(ToolkitViewX11* view, PluginGuiInterface* gui);
    // Shows a repaint asked of the holder since the last flush.
    void flushPendingUpdate();

    PluginGuiInterface* gui = nullptr;
    ToolkitViewX11* toolkitView = nullptr;
    std::int32_t wheelX = 0;
    std::int32_t wheelY = 0;

private:
    std::uint8_t updatePending = 0;
};

} // namespace tinelo
