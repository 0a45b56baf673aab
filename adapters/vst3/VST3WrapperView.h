// VST3WrapperView: the editor view a VST 3 host gets from createView("editor"). It accepts an
// X11 parent window, makes a GUI object and shows it through a ToolkitViewX11 inside the
// host's window, with the timer and the X connection served by the host's run loop (reached
// through the IPlugFrame given to setFrame); it passes the host's wheel and key events on.
// The view holds a reference to its effect, whose terminate closes the editor (the view then
// stays empty and refuses to attach until the effect has an instrument again).
#pragma once

#include <cstdint>
#include <mutex>

#include "adapters/vst3/VST3WrapperEffect.h"
#include "public.sdk/source/common/pluginview.h"
#include "views/ToolkitViewHolder.h"

namespace tinelo {
class PluginGuiInterface;
class ToolkitViewX11;
} // namespace tinelo

namespace tinelo::vst3 {

class VST3RunLoopBridge;

class VST3WrapperView : public Steinberg::CPluginView,
                        public ToolkitViewHolder,
                        private VST3WrapperEffect::EditorView {
public:
    explicit VST3WrapperView(VST3WrapperEffect* effect);
    ~VST3WrapperView() override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;

    std::int32_t setModal(bool modal) override;

private:
    // What an open editor is made of, taken out of the view to be closed.
    struct OpenEditor {
        ToolkitViewX11* toolkitView = nullptr;
        PluginGuiInterface* gui = nullptr;
        VST3RunLoopBridge* runLoop = nullptr;
    };

    void instrumentGoing() override;
    void cleanUp();
    OpenEditor takeEditor();
    static void closeEditor(OpenEditor editor);

    VST3WrapperEffect* effect;
    // Held where the editor opens, closes or is taken out to be closed: terminate may close it
    // on another thread than the one the host removes or releases the view on.
    std::recursive_mutex editorLock;
    VST3RunLoopBridge* runLoop = nullptr;
};

// A new view for the effect, as createView answers it.
Steinberg::IPlugView* createVST3WrapperView(VST3WrapperEffect* effect);

} // namespace tinelo::vst3
