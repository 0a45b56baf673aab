// An editor that cannot start never throws into the host. A damaged module's stored script
// fails to inflate and opening its GUI throws "Error"; each adapter catches it where the host
// called, shows no editor and leaves nothing behind, and the host goes on: once the module is
// whole again, the editor opens.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapters/au/AUCocoaView.h"
#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "adapters/vst3/VST3WrapperView.h"
#include "editor/GuiScriptContainer.h"
#include "platform/cf/CoreFoundation.h"
#include "tests/support/AUHost.h"
#include "tests/support/FakeVstHost.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

// While it lives, the stored script's container asks to be inflated again and its stream has
// no zlib header, so every GUI that opens throws from the inflate. zlib stops at the header:
// the script already inflated at load stays as it is (and is put back anyway).
class DamagedModule {
public:
    DamagedModule()
        : header(guiScriptContainer, guiScriptContainer + GUI_SCRIPT_HEADER_SIZE + 2),
          script(guiScriptBuffer, guiScriptBuffer + guiScriptInflatedSize) {
        guiScriptContainer[4] = 1;                      // pending
        guiScriptContainer[GUI_SCRIPT_HEADER_SIZE] = 0; // no deflate stream
    }
    ~DamagedModule() {
        std::memcpy(guiScriptContainer, header.data(), header.size());
        std::memcpy(guiScriptBuffer, script.data(), script.size());
    }

private:
    std::vector<unsigned char> header;
    std::vector<unsigned char> script;
};

class EditorStartFailure : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(X11TestDisplay::errors(), 0); }

    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
};

TEST_F(EditorStartFailure, Vst3AttachedAnswersFalse) {
    vst3::VST3WrapperEffect::setEditorViewFactory(&vst3::createVST3WrapperView);
    vst3test::HostApplication host{"Tinelo View Tests"};
    auto* effect = new vst3::VST3WrapperEffect();
    ASSERT_EQ(effect->initialize(&host), kResultOk);
    TestRunLoop loop;
    TestPlugFrame frame{&loop};
    const Window parent = x.makeHostWindow();
    IPlugView* view = effect->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    {
        DamagedModule damaged;
        EXPECT_EQ(view->attached(asParent(parent), kPlatformTypeX11EmbedWindowID), kResultFalse);
        EXPECT_TRUE(x.children(parent).empty());
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_TRUE(loop.handlers.empty());
        EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse) << "no editor to take it";
        EXPECT_EQ(view->removed(), kResultOk);
    }
    EXPECT_EQ(view->attached(asParent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(x.children(parent).size(), 1u);
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
    effect->terminate();
    effect->release();
    vst3::VST3WrapperEffect::setEditorViewFactory(nullptr);
}

TEST_F(EditorStartFailure, Vst2EditOpenAnswersZero) {
    VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
    FakeVstHost host;
    AEffect* effect =
        (new VST2WrapperEffect(&FakeVstHost::audioMaster, createPlugin()))->getAeffect();
    const Window parent = x.makeHostWindow();
    {
        DamagedModule damaged;
        AEffEditor::Rect* rect = nullptr;
        EXPECT_EQ(dispatch(effect, effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 400) << "the size it had";
        EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, asParent(parent)), 0);
        EXPECT_TRUE(x.children(parent).empty());
        EXPECT_EQ(dispatch(effect, effEditIdle), 0);
        EXPECT_EQ(dispatch(effect, effEditKeyDown, 'a', 0), 0) << "no editor to take it";
        dispatch(effect, effEditClose);
    }
    EXPECT_EQ(dispatch(effect, effEditOpen, 0, 0, asParent(parent)), 1);
    EXPECT_EQ(x.children(parent).size(), 1u);
    dispatch(effect, effEditClose);
    dispatch(effect, effClose);
    VST2WrapperEffect::setEditorFactory(nullptr);
}

TEST_F(EditorStartFailure, AudioUnitFactoryMakesNoView) {
    AUHost host;
    ASSERT_EQ(host.open(), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    std::unique_ptr<AUCocoaUIBase> factory(makeCocoaViewFactory("QuarvexTinelCocoaViewFactory"));
    ASSERT_NE(factory, nullptr);
    {
        DamagedModule damaged;
        EXPECT_EQ(factory->uiViewForAudioUnit(&host.record, 400, 300), nullptr);
    }
    x11::NativeView* view = factory->uiViewForAudioUnit(&host.record, 400, 300);
    ASSERT_NE(view, nullptr);
    view->release();
}

} // namespace
} // namespace tinelo::viewtest
