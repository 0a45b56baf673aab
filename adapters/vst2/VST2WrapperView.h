// VST2WrapperView: the VST 2 effect's editor. It answers the host's size query, opens a GUI
// object inside the host's X11 window through a ToolkitViewX11 and passes the host's key and
// wheel events on. VST 2 hosts on Linux offer no run loop: their effEditIdle calls drive the
// window's timer and X connection (and the latency timer of the hosts that want one).
#pragma once

#include <cstdint>

#include "platform/vst2/AudioEffectX.h"
#include "platform/x11/RunLoop.h"
#include "views/ToolkitViewHolder.h"

namespace tinelo {

class PluginGuiInterface;
class VST2WrapperEffect;

class VST2WrapperView : public AEffEditor, public ToolkitViewHolder {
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

    // For tests: the loop the idle calls drive.
    const x11::PolledRunLoop& idleLoop() const { return runLoop; }

private:
    VST2WrapperEffect* wrapper() const;
    void sizeFrom(PluginGuiInterface* source);

    Rect rect{0, 0, 300, 400};
    x11::PolledRunLoop runLoop;
};

// A new editor for the effect, as the effect's constructor makes it.
AEffEditor* createVST2WrapperView(VST2WrapperEffect* effect);

} // namespace tinelo
