// The Audio Unit's own editor view and its view factory, on the X11 window layer: the factory
// named in the unit's CocoaUI property makes a QuarvexTinelCocoaView, which opens a GUI object
// on the instrument, ticks it at most one 60 Hz step per timer fire, feeds it input, blits its
// image and serves its window requests through an OSInterfaceBridge. The host puts the view in
// its window (addToParent) with the run loop that serves it, and lets it go with release.
#pragma once

#include <cstdint>
#include <mutex>

#include "adapters/au/AUOpenViews.h"
#include "editor/OSInterface.h"
#include "platform/au/AudioUnitTypes.h"
#include "platform/x11/NativeView.h"
#include "views/MouseRoutingView.h"

namespace tinelo {

class AUWrapper;
class PluginGuiInterface;
class PluginInterface;
class QuarvexTinelCocoaView;

// The protocol Audio Unit view factories answer.
class AUCocoaUIBase {
public:
    virtual ~AUCocoaUIBase() = default;
    virtual std::uint32_t interfaceVersion() = 0;
    // A new view for the unit (the caller owns one reference), or null.
    virtual x11::NativeView* uiViewForAudioUnit(ComponentInstance unit, int width, int height) = 0;
};

class QuarvexTinelCocoaViewFactory : public AUCocoaUIBase {
public:
    std::uint32_t interfaceVersion() override { return 0; }
    x11::NativeView* uiViewForAudioUnit(ComponentInstance unit, int width, int height) override;
    // "Quarve Tinelo (Cocoa)"
    static const char* description();
};

// The factory class of this name, as a host finds it from the CocoaUI property; null for
// other names. The caller deletes it.
AUCocoaUIBase* makeCocoaViewFactory(const char* className);

// Serves the editor's window requests by passing them to the view.
class OSInterfaceBridge final : public OSInterface {
public:
    explicit OSInterfaceBridge(QuarvexTinelCocoaView* view) : view(view) {}
    std::int32_t setModal(bool modal) override;
    void windowUpdate() override;
    void setCursor(std::int32_t code) override;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override;

private:
    QuarvexTinelCocoaView* view;
};

class QuarvexTinelCocoaView : public MouseRoutingView, public AUWrapperView {
public:
    QuarvexTinelCocoaView(PluginInterface* plugin, AUWrapper* wrapper);

    void wrapperDeleted(AUWrapper* deleted) override;

    std::int32_t setModal(bool modal);
    void windowUpdate();
    void setCursor(std::int32_t code);
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY);

    AUWrapper* wrapper;
    PluginGuiInterface* gui = nullptr;
    PluginInterface* thisdsp;
    OSInterfaceBridge* osi = nullptr;
    bool needsUpdate = true;
    bool needsRepaint = true;
    double previousClock = 0.0;
    double tickRemainder = 0.0;
    std::recursive_mutex mutex;

protected:
    ~QuarvexTinelCocoaView() override;

    void viewDidMoveToWindow() override;
    void viewableChanged() override;
    void timerFired() override;
    void drawRect() override;
    void flagsChanged(const x11::Event& event) override;
    void routeMouse(const x11::Event& event, const EditorMouseEvent& input) override;
    void keyDown(const x11::Event& event) override;
    void keyUp(const x11::Event& event) override;

private:
    // Under mutex: the editor to close, out of the view.
    PluginGuiInterface* takeEditor();
    void forwardChanges();
    void step();
};

} // namespace tinelo
