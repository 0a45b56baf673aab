// VST2WrapperView: the VST 2 effect's editor. It answers the host's size query, opens a GUI
// object inside the host's X11 window through a ToolkitViewX11 and passes the host's key and
// wheel events on. VST 2 hosts on Linux offer no run loop: their effEditIdle calls drive the
// window's timer and X connection (and the latency timer of the hosts that want one).
#pragma once

#include <cstdint>

#include "editor/OSInterface.h"
#include "platform/vst2/AudioEffectX.h"
#include "platform/x11/RunLoop.h"

namespace tinelo {

class PluginGuiInterface;
class ToolkitViewX11;
class VST2WrapperEffect;

class VST2WrapperView : public AEffEditor, public OSInterface {
public:
    explicit VST2WrapperView(VST2WrapperEffect* effect);
    ~VST2WrapperView() override;

    bool getRect(Rect** rect) override;
    bool open(void* window) override;
    void close() override;
    bool isOpen() const override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool onWheel(float distance) override;
    bool setKnobMode(VstInt32 mode) override;

    void windowUpdate() override;
    void setCursor(std::int32_t code) override;
    void setCursorImage(const std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t hotX, std::int32_t hotY) override;

    // For tests: the toolkit view while open, and the loop the idle calls drive.
    ToolkitViewX11* getToolkitView() const { return toolkitView; }
    const x11::PolledRunLoop& idleLoop() const { return runLoop; }

private:
    VST2WrapperEffect* wrapper() const;
    void flushPendingUpdate();
    void sizeFrom(PluginGuiInterface* source);

    Rect rect{0, 0, 300, 400};
    PluginGuiInterface* gui = nullptr;
    std::uint8_t updatePending = 0;
    std::int32_t wheelX = 0;
    std::int32_t wheelY = 0;
    ToolkitViewX11* toolkitView = nullptr;
    x11::PolledRunLoop runLoop;
};

// A new editor for the effect, as the effect's constructor makes it.
AEffEditor* createVST2WrapperView(VST2WrapperEffect* effect);

} // namespace tinelo
