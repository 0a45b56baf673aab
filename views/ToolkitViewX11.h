// ToolkitViewX11: the toolkit view on X11, and ToolkitViewWindow, the child window it shows
// the editor in. Together they open the GUI object on the instrument, tick it in fixed 16 ms
// steps, forward input, blit its image and serve its window requests.
//
// The window starts its timer on the run loop it is given when it enters the host's window
// and stops it when it leaves; while the window cannot be seen (the host hid it) the editor
// neither ticks nor draws, and catches up when it is seen again. Going out of sight ends the
// edit gestures held in it: no release or tick would come to end them. The toolkit view can be
// deleted at any time, also from inside one of the window's handlers (the window forgets it
// first and lives until the handler ends).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/x11/NativeView.h"
#include "views/DirtyFlag.h"
#include "views/MouseRoutingView.h"
#include "views/TickPacer.h"
#include "views/ToolkitView.h"

namespace tinelo {

class PluginGuiInterface;
class PluginInterface;
class ToolkitViewWindow;

class ToolkitViewX11 : public ToolkitView {
public:
    // Opens gui on plugin with this object as its window services and paints once.
    ToolkitViewX11(PluginGuiInterface* gui, PluginInterface* plugin);
    virtual ~ToolkitViewX11();
    ToolkitViewX11(const ToolkitViewX11&) = delete;
    ToolkitViewX11& operator=(const ToolkitViewX11&) = delete;

    std::int32_t setModal(bool modal) override;
    void windowUpdate() override;
    void setCursor(std::int32_t code) override;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override;
    bool attach(unsigned long parent) override;
    void setPosition(std::int32_t x, std::int32_t y) override;
    void detach() override;
    std::int32_t getWidth() override;
    std::int32_t getHeight() override;
    void flush() override;
    void idle() override;
    // Seen again after a time hidden: the parameter changes meanwhile, the ticks that bring
    // every control up to date, and one repaint.
    void catchUp();

    void focusIn();
    void focusOut();
    void beginModal();
    std::int32_t endModal();
    void emptyHook() {}

    // Where the window's timer and its connection are served; set before attach. Without
    // one, the editor is drawn when attached and redrawn only through flush.
    void setRunLoop(x11::RunLoop* loop) { runLoop = loop; }
    // Called by the window when it goes away while this object still knows it.
    void viewDeleted();

    // Ends this toolkit view and releases gui (may be null) — at once, or, when a call into
    // the GUI is under way further up the stack (a host that closes the editor from inside
    // a parameter change the script made), when that call returns. The window leaves the
    // screen and the run loop at once either way, and the owner's slot is cleared now.
    void destroy(PluginGuiInterface* alsoRelease);

    // Held around every call into the GUI: a destroy asked for inside it waits for the
    // outermost one to end, and so do the window's drawing and the X events read meanwhile
    // (serving them inside would call the GUI again from within its own call).
    class GuiCall {
    public:
        explicit GuiCall(ToolkitViewX11* view);
        ~GuiCall();
        GuiCall(const GuiCall&) = delete;
        GuiCall& operator=(const GuiCall&) = delete;

    private:
        ToolkitViewX11* view;
        std::optional<x11::NativeView::DispatchScope> windowScope;
    };

    bool deleteWithView = false;
    bool ownsGui = true;
    ToolkitViewX11** ownerSlot = nullptr;
    DirtyFlag dirtyFlag;
    PluginGuiInterface* gui;
    PluginInterface* plugin;
    ToolkitViewWindow* nativeView = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t modalCount = 0;
    bool needsRepaint = true;
    bool needsUpdate = true;
    // The millisecond clock up to which ticks have run; compared by unsigned difference, so
    // the clock's wrap does not stop the ticks.
    std::uint32_t lastTime;
    x11::RunLoop* runLoop = nullptr;

private:
    std::int32_t guiCallDepth = 0;
    bool destroyPending = false;
    PluginGuiInterface* releaseAfterCall = nullptr;
};

class ToolkitViewWindow : public MouseRoutingView {
public:
    explicit ToolkitViewWindow(ToolkitViewX11* pview);

    void checkUpdateModifiers(const x11::Event* event);
    std::int32_t setFocus1(bool focus);
    void pviewDeleted(ToolkitViewX11* p);
    void setCursor(std::int32_t code);
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY);

    ToolkitViewX11* pview;
    std::recursive_mutex mutex;

protected:
    ~ToolkitViewWindow() override;

    void viewDidMoveToWindow() override;
    void viewableChanged() override;
    void timerFired() override;
    void drawRect() override;
    void routeMouse(const x11::Event& event, const EditorMouseEvent& input) override;
    void keyDown(const x11::Event& event) override;
    void keyUp(const x11::Event& event) override;
    void flagsChanged(const x11::Event& event) override { checkUpdateModifiers(&event); }

    void mouseEntered(const x11::Event&) override { noteActivity(); }

private:
    // Input, drawing or a change of the instrument: the timer fires every 16 ms again.
    void noteActivity();

    // The modifier mask the GUI was given last (-1 before the first).
    std::int32_t lastModifierMask = -1;
    TickPacer pacer;
};

} // namespace tinelo
