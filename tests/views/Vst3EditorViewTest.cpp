// The VST 3 editor view in a real X server: our own host opens it through createView, attached
// to an X11 parent, with a run loop of its own; input goes in through XTest and the window is
// read back with XGetImage.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

#include "adapters/vst3/VST3WrapperEffect.h"
#include "adapters/vst3/VST3WrapperView.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

using vst3::VST3WrapperEffect;
using vst3::VST3WrapperView;

void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

class Vst3EditorView : public testing::Test {
protected:
    void SetUp() override {
        VST3WrapperEffect::setEditorViewFactory(&vst3::createVST3WrapperView);
        effect = makeEffect();
    }
    void TearDown() override {
        closeEffect(effect);
        VST3WrapperEffect::setEditorViewFactory(nullptr);
        EXPECT_EQ(X11TestDisplay::errors(), 0);
    }

    VST3WrapperEffect* makeEffect() {
        auto* made = new VST3WrapperEffect();
        EXPECT_EQ(made->initialize(&host), kResultOk);
        made->setComponentHandler(&handler);
        return made;
    }
    static void closeEffect(VST3WrapperEffect* done) {
        done->terminate();
        done->release();
    }

    // createView, setFrame and attached as a host does them.
    IPlugView* openEditor(VST3WrapperEffect* owner, Window parent, TestPlugFrame& plugFrame) {
        IPlugView* view = owner->createView(Vst::ViewType::kEditor);
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        view->setFrame(&plugFrame);
        EXPECT_EQ(view->attached(asParent(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
        return view;
    }
    static void closeEditor(IPlugView* view) {
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
    }
    static ToolkitViewX11* toolkitOf(IPlugView* view) {
        return static_cast<VST3WrapperView*>(view)->getToolkitView();
    }

    // One 60 Hz period: the clock moves 16 ms, the timers fire, pending X events are served.
    void tick() {
        ManualClock::advance(16);
        loop.fireTimers();
        loop.serveEvents();
    }
    void serve() { loop.serveEvents(); }
    // Presses on the editor's slider and drags, holding the button, until the host has heard
    // the gesture begin and one edit (`edits`, its handler's record).
    bool holdDrag(Window window, const std::string& edits) {
        tick();
        x.moveTo(window, 50, 30);
        x.press(1);
        x.moveTo(window, 80, 30);
        return pumpUntil([&] { serve(); }, [&] { return edits == "b0 p0"; });
    }

    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
    TestRunLoop loop;
    TestPlugFrame frame{&loop};
    vst3test::HostApplication host{"Tinelo View Tests"};
    vst3test::RecordingHandler handler;
    VST3WrapperEffect* effect = nullptr;
};

TEST_F(Vst3EditorView, AttachedShowsTheHeadlessPictureAndRemovedLeavesNothing) {
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    ASSERT_NE(view, nullptr);

    ASSERT_EQ(frame.resized.size(), 1u);
    EXPECT_EQ(frame.resized[0].getWidth(), 200);
    EXPECT_EQ(frame.resized[0].getHeight(), 60);
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 200);
    const std::vector<Window> windows = x.children(parent);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(x.sizeOf(windows[0]), std::make_pair(200, 60));
    EXPECT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.handlers.size(), 1u);

    const float value = static_cast<float>(effect->getParamNormalized(0));
    const HeadlessImage expected = headlessImage(kSliderScript, value);
    EXPECT_TRUE(
        pumpUntil([&] { tick(); }, [&] { return x.showsFramebuffer(windows[0], expected.image); }));

    closeEditor(view);
    EXPECT_TRUE(x.children(parent).empty());
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
}

TEST_F(Vst3EditorView, DragSetsTheParameterAndHostChangesShowWithinFourTicks) {
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    ASSERT_NE(view, nullptr);
    const Window window = x.children(parent).at(0);
    tick();

    // Press at x 20 and drag to x 150 (the editor sees x - 1).
    x.moveTo(window, 20, 30);
    x.press(1);
    for (int at = 40; at <= 150; at += 22)
        x.moveTo(window, at, 30);
    x.moveTo(window, 150, 30);
    x.releaseButton(1);
    const double dragged = 149.0 / 199.0;
    // The whole drag is one gesture: its edits lie between a begin and an end.
    ASSERT_TRUE(pumpUntil([&] { serve(); }, [&] { return handler.edits == "b0 p0 e0"; }))
        << handler.edits;
    EXPECT_NEAR(handler.performed.back().second, dragged, 1e-4);
    EXPECT_NEAR(effect->getParamNormalized(0), dragged, 1e-4);
    EXPECT_TRUE(pumpUntil([&] { tick(); },
                          [&] {
                              return x.showsFramebuffer(
                                  window, headlessImage(kSliderScript, float(dragged)).image);
                          }));

    // The host sets the parameter: the window follows within four ticks.
    ASSERT_EQ(effect->setParamNormalized(0, 0.25), kResultOk);
    const HeadlessImage quarter = headlessImage(kSliderScript, 0.25f);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(x.showsFramebuffer(window, quarter.image));
    closeEditor(view);
}

// A gesture the host cuts short still ends, at once: when it closes the editor, and when it
// hides the editor's window (as some hosts close a VST 3 editor), which takes a drag's hold on
// the pointer with it and stops the ticks that would end a wheel burst.
TEST_F(Vst3EditorView, AGestureTheHostCutsShortStillEnds) {
    const std::string script = std::string(kSliderScript) + kSliderWheel;
    ScriptedViewGuis wheelToo{script.c_str()};
    for (const bool wheel : {false, true}) {
        for (const bool hide : {false, true}) {
            SCOPED_TRACE(std::string(wheel ? "wheel, " : "drag, ") +
                         (hide ? "window hidden" : "editor closed"));
            handler.edits.clear();
            const Window parent = x.makeHostWindow();
            IPlugView* view = openEditor(effect, parent, frame);
            ASSERT_NE(view, nullptr);
            const Window window = x.children(parent).at(0);
            tick();
            x.moveTo(window, 50, 30);
            if (wheel) {
                x.press(4);
                x.releaseButton(4);
            } else {
                x.press(1);
                x.moveTo(window, 80, 30);
            }
            ASSERT_TRUE(pumpUntil([&] { serve(); }, [&] { return handler.edits == "b0 p0"; }))
                << handler.edits;
            if (hide) {
                // No tick runs: the end comes with the window's going out of sight.
                x.hideWindow(parent);
                EXPECT_TRUE(
                    pumpUntil([&] { serve(); }, [&] { return handler.edits == "b0 p0 e0"; }))
                    << handler.edits;
            } else {
                closeEditor(view);
                view = nullptr;
                EXPECT_EQ(handler.edits, "b0 p0 e0");
            }
            if (!wheel)
                x.releaseButton(1);
            serve();
            if (view)
                closeEditor(view);
            EXPECT_EQ(handler.edits, "b0 p0 e0");
            x.destroyWindow(parent);
        }
    }
}

// A host that terminates the component while its editor is still attached, and may release the
// component before it removes the view: terminate closes the editor, and a gesture the user holds
// ends toward the host once, while its handler is still set. The view then shows and ticks
// nothing, opens no editor on the instrument that is gone, and lets go safely in any order.
TEST_F(Vst3EditorView, TerminateClosesTheAttachedEditor) {
    struct Order {
        const char* name;
        bool handlerCleared;    // the host clears its handler before terminate
        bool terminatedTwice;   // and calls terminate again
        bool viewOnOtherThread; // the view released on a thread of its own
    };
    for (const Order& order : {Order{"component released before the view", false, false, false},
                               Order{"handler cleared first", true, false, false},
                               Order{"terminated twice", false, true, false},
                               Order{"view released on another thread", false, false, true}}) {
        SCOPED_TRACE(order.name);
        handler.edits.clear();
        VST3WrapperEffect* owner = makeEffect();
        const Window parent = x.makeHostWindow();
        IPlugView* view = openEditor(owner, parent, frame);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(holdDrag(x.children(parent).at(0), handler.edits)) << handler.edits;

        if (order.handlerCleared)
            owner->setComponentHandler(nullptr);
        EXPECT_EQ(owner->terminate(), kResultOk);
        const std::string ended = order.handlerCleared ? "b0 p0" : "b0 p0 e0";
        EXPECT_EQ(handler.edits, ended);
        EXPECT_EQ(toolkitOf(view), nullptr);
        EXPECT_TRUE(x.children(parent).empty());
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_TRUE(loop.handlers.empty());
        if (order.terminatedTwice) {
            EXPECT_EQ(owner->terminate(), kResultOk);
            EXPECT_EQ(handler.edits, ended);
        }
        owner->release();

        x.releaseButton(1);
        for (int i = 0; i < 5; ++i)
            tick();
        EXPECT_EQ(view->attached(asParent(parent), kPlatformTypeX11EmbedWindowID), kResultFalse);
        EXPECT_TRUE(x.children(parent).empty());
        EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        if (order.viewOnOtherThread)
            std::thread([view] { view->release(); }).join();
        else
            view->release();
        EXPECT_EQ(handler.edits, ended);
        x.destroyWindow(parent);
    }
}

// A host that lets the view go as it hears of the gesture's end at terminate: the view goes from
// inside the close that terminate asked of it.
TEST_F(Vst3EditorView, AViewLetGoOnHearingTheGestureEndAtTerminate) {
    struct LettingGo : vst3test::RecordingHandler {
        IPlugView* view = nullptr;
        tresult PLUGIN_API endEdit(Vst::ParamID id) override {
            const tresult result = RecordingHandler::endEdit(id);
            if (IPlugView* going = std::exchange(view, nullptr)) {
                going->removed();
                going->setFrame(nullptr);
                going->release();
            }
            return result;
        }
    } lettingGo;
    VST3WrapperEffect* owner = makeEffect();
    owner->setComponentHandler(&lettingGo);
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(owner, parent, frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(holdDrag(x.children(parent).at(0), lettingGo.edits)) << lettingGo.edits;
    lettingGo.view = view;
    EXPECT_EQ(owner->terminate(), kResultOk);
    EXPECT_EQ(lettingGo.view, nullptr);
    EXPECT_EQ(lettingGo.edits, "b0 p0 e0");
    EXPECT_TRUE(x.children(parent).empty());
    EXPECT_TRUE(loop.timers.empty());
    owner->release();
    x.releaseButton(1);
    x.destroyWindow(parent);
}

// A host that releases the component without terminate while the editor is attached: the
// view holds the component, so the editor runs on until the host removes it.
TEST_F(Vst3EditorView, AComponentReleasedWithoutTerminateStaysUntilItsViewGoes) {
    handler.edits.clear();
    VST3WrapperEffect* owner = makeEffect();
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(owner, parent, frame);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(holdDrag(x.children(parent).at(0), handler.edits)) << handler.edits;
    owner->release();
    for (int i = 0; i < 5; ++i)
        tick();
    ASSERT_NE(toolkitOf(view), nullptr);
    EXPECT_GE(scriptInteger(toolkitOf(view)->gui, "ticks"), 5);
    closeEditor(view);
    EXPECT_EQ(handler.edits, "b0 p0 e0");
    x.releaseButton(1);
    x.destroyWindow(parent);
}

TEST_F(Vst3EditorView, TheFirstPictureComesFromEventsAlone) {
    // No timer fires: the exposure Xlib read while the view was being set up must still be
    // served, although the connection's descriptor never turns readable for it.
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    ASSERT_NE(view, nullptr);
    const Window window = x.children(parent).at(0);
    const HeadlessImage expected =
        headlessImage(kSliderScript, float(effect->getParamNormalized(0)));
    EXPECT_TRUE(
        pumpUntil([&] { serve(); }, [&] { return x.showsFramebufferNow(window, expected.image); }));
    EXPECT_GE(toolkitOf(view)->nativeView->blitCount(), 1u);
    closeEditor(view);
}

TEST_F(Vst3EditorView, AHostWithoutARunLoopStillSeesTheEditorOnce) {
    TestPlugFrame plainFrame{nullptr};
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, plainFrame);
    const Window window = x.children(parent).at(0);
    EXPECT_TRUE(x.showsFramebuffer(
        window, headlessImage(kSliderScript, float(effect->getParamNormalized(0))).image));
    EXPECT_TRUE(loop.timers.empty());
    closeEditor(view);
    EXPECT_TRUE(x.children(parent).empty());
}

TEST_F(Vst3EditorView, PlatformTypes) {
    const Window parent = x.makeHostWindow();
    IPlugView* view = effect->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(effect->createView("other"), nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHIView), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeNSView), kResultFalse);
    EXPECT_EQ(view->isPlatformTypeSupported("Fancy"), kNotImplemented);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(asParent(parent), kPlatformTypeNSView), kResultFalse);
    EXPECT_TRUE(x.children(parent).empty());
    EXPECT_TRUE(loop.timers.empty());
    // Events without a GUI are refused.
    EXPECT_EQ(view->onWheel(1.0f), kResultFalse);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    view->setFrame(nullptr);
    view->release();
}

TEST_F(Vst3EditorView, AParentThatDoesNotExistGivesNoWindowAndNoError) {
    IPlugView* view = effect->createView(Vst::ViewType::kEditor);
    view->setFrame(&frame);
    const Window gone = x.makeHostWindow();
    x.destroyWindow(gone);
    view->attached(asParent(gone), kPlatformTypeX11EmbedWindowID);
    EXPECT_EQ(toolkitOf(view)->nativeView, nullptr);
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    closeEditor(view);
}

TEST_F(Vst3EditorView, TheHostsWindowGoingFirstLeavesARemoveWithoutErrors) {
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    tick();
    x.destroyWindow(parent);
    tick();
    // The editor lives on without a window for a while: what it draws goes nowhere.
    ASSERT_EQ(effect->setParamNormalized(0, 0.75), kResultOk);
    for (int i = 0; i < 4; ++i)
        tick();
    toolkitOf(view)->setCursor(2);
    for (int i = 0; i < 2; ++i)
        tick();
    closeEditor(view);
    EXPECT_TRUE(loop.timers.empty());
}

TEST_F(Vst3EditorView, RemovedFromInsideItsOwnEventDispatch) {
    // A host that closes the editor when it hears of an edit: the view goes away while its
    // window is still dispatching the press that made the edit.
    struct ClosingHandler : vst3test::RecordingHandler {
        IPlugView* view = nullptr;
        tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue value) override {
            if (view) {
                view->removed();
                view = nullptr;
            }
            return RecordingHandler::performEdit(id, value);
        }
    } closing;
    effect->setComponentHandler(&closing);
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    const Window window = x.children(parent).at(0);
    tick();
    closing.view = view;
    x.moveTo(window, 50, 30);
    x.press(1);
    x.moveTo(window, 80, 30);
    x.releaseButton(1);
    ASSERT_TRUE(pumpUntil([&] { serve(); }, [&] { return !closing.performed.empty(); }));
    EXPECT_EQ(closing.view, nullptr);
    EXPECT_TRUE(x.children(parent).empty());
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
    view->setFrame(nullptr);
    view->release();
    effect->setComponentHandler(&handler);
}

TEST_F(Vst3EditorView, TwoInstancesHaveTheirOwnWindowsAndTicks) {
    VST3WrapperEffect* second = makeEffect();
    TestPlugFrame otherFrame{&loop};
    const Window parentA = x.makeHostWindow();
    const Window parentB = x.makeHostWindow();
    IPlugView* a = openEditor(effect, parentA, frame);
    IPlugView* b = openEditor(second, parentB, otherFrame);
    EXPECT_EQ(loop.timers.size(), 2u);
    EXPECT_EQ(loop.handlers.size(), 2u);
    const Window windowA = x.children(parentA).at(0);
    const Window windowB = x.children(parentB).at(0);
    EXPECT_NE(windowA, windowB);

    for (int i = 0; i < 3; ++i)
        tick();
    PluginGuiInterface* guiA = toolkitOf(a)->gui;
    PluginGuiInterface* guiB = toolkitOf(b)->gui;
    EXPECT_NE(guiA, guiB);
    EXPECT_GE(scriptInteger(guiA, "ticks"), 3);
    EXPECT_GE(scriptInteger(guiB, "ticks"), 3);

    // A change in one instance shows in its own window only.
    second->setParamNormalized(0, 0.9);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(x.showsFramebuffer(windowB, headlessImage(kSliderScript, 0.9f).image));
    const float aValue = static_cast<float>(effect->getParamNormalized(0));
    EXPECT_TRUE(x.showsFramebuffer(windowA, headlessImage(kSliderScript, aValue).image));

    closeEditor(a);
    EXPECT_EQ(loop.timers.size(), 1u);
    closeEditor(b);
    EXPECT_TRUE(loop.timers.empty());
    closeEffect(second);
}

TEST_F(Vst3EditorView, OpenAndCloseFiftyTimes) {
    const Window parent = x.makeHostWindow();
    for (int i = 0; i < 50; ++i) {
        IPlugView* view = openEditor(effect, parent, frame);
        ASSERT_NE(view, nullptr);
        tick();
        tick();
        closeEditor(view);
        ASSERT_TRUE(x.children(parent).empty()) << i;
    }
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
}

// Hosts hide a closed editor's window instead of detaching it. While its window or any window
// above it is unmapped, the editor neither ticks nor draws and its timer fires at most twice a
// second; when it can be seen again it shows the instrument's values at once, with one paint
// and before any timer fires.
TEST_F(Vst3EditorView, AHiddenEditorSleepsAndCatchesUpWithOnePaint) {
    enum Hidden {
        HostsWindow,
        WindowAbove,
        OwnWindow,
        WindowMovedInto
    };
    for (Hidden hidden : {HostsWindow, WindowAbove, OwnWindow, WindowMovedInto}) {
        SCOPED_TRACE(hidden);
        Display* host = x.display();
        const Window top = x.makeHostWindow();
        const Window inner = XCreateSimpleWindow(host, top, 10, 10, 220, 80, 0, 0, 0);
        XMapWindow(host, inner);
        XSync(host, False);
        IPlugView* view = openEditor(effect, inner, frame);
        const Window window = x.children(inner).at(0);
        PluginGuiInterface* gui = toolkitOf(view)->gui;
        tick();
        Window toHide = hidden == HostsWindow ? inner : hidden == OwnWindow ? window : top;
        if (hidden == WindowMovedInto) {
            toHide = x.makeHostWindow();
            XReparentWindow(host, inner, toHide, 0, 0);
            XSync(host, False);
            tick();
        }

        XUnmapWindow(host, toHide);
        XSync(host, False);
        ASSERT_TRUE(pumpUntil([&] { serve(); }, [&] { return loop.timers.at(0).interval >= 500; }));
        const int ticks = scriptInteger(gui, "ticks");
        const int paints = scriptInteger(gui, "paints");
        const float value = 0.15f + 0.2f * static_cast<float>(hidden);
        ASSERT_EQ(effect->setParamNormalized(0, value), kResultOk);
        for (int i = 0; i < 8; ++i)
            tick();
        EXPECT_EQ(scriptInteger(gui, "ticks"), ticks);
        EXPECT_EQ(scriptInteger(gui, "paints"), paints);

        XMapWindow(host, toHide);
        XSync(host, False);
        EXPECT_TRUE(pumpUntil([&] { serve(); },
                              [&] {
                                  return x.showsFramebufferNow(
                                      window, headlessImage(kSliderScript, value).image);
                              }));
        EXPECT_EQ(scriptInteger(gui, "paints"), paints + 1);
        EXPECT_EQ(loop.timers.at(0).interval, 16u);
        closeEditor(view);
        x.destroyWindow(top);
        if (toHide != top && toHide != inner && toHide != window)
            x.destroyWindow(toHide);
    }
}

// An editor nobody uses costs its host little. Quiet, it fires every 32 ms and runs two ticks a
// fire, so its script keeps time. Quiet for two seconds with the pointer elsewhere, it rests:
// a fire every 64 ms and no ticks; a change of the instrument wakes it and shows within four
// ticks, and so does the pointer coming in. A field being typed into keeps it from resting.
TEST_F(Vst3EditorView, AnEditorNobodyUsesFiresLessAndRests) {
    const Window elsewhere = x.makeHostWindow();
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    const Window window = x.children(parent).at(0);
    ToolkitViewX11* toolkit = toolkitOf(view);
    PluginGuiInterface* gui = toolkit->gui;
    x.moveTo(elsewhere, 10, 10);
    auto interval = [&] { return loop.timers.at(0).interval; };
    auto fire = [&] {
        ManualClock::advance(interval());
        loop.fireTimers();
        serve();
    };
    ASSERT_TRUE(pumpUntil(fire, [&] { return interval() == 32; }));
    int ticks = scriptInteger(gui, "ticks");
    fire();
    fire();
    EXPECT_EQ(scriptInteger(gui, "ticks"), ticks + 4);

    ASSERT_TRUE(pumpUntil(fire, [&] { return interval() == 64; }));
    ticks = scriptInteger(gui, "ticks");
    for (int i = 0; i < 10; ++i)
        fire();
    EXPECT_EQ(scriptInteger(gui, "ticks"), ticks);
    ASSERT_EQ(effect->setParamNormalized(0, 0.7), kResultOk);
    fire();
    EXPECT_EQ(interval(), 16u);
    for (int i = 0; i < 4; ++i)
        fire();
    EXPECT_TRUE(x.showsFramebufferNow(window, headlessImage(kSliderScript, 0.7f).image));

    ASSERT_TRUE(pumpUntil(fire, [&] { return interval() == 64; }));
    x.moveTo(window, 30, 30);
    ASSERT_TRUE(pumpUntil([&] { serve(); }, [&] { return interval() == 16; }));

    x.moveTo(elsewhere, 10, 10);
    toolkit->setModal(true);
    for (int i = 0; i < 100; ++i)
        fire();
    EXPECT_EQ(interval(), 32u);
    toolkit->setModal(false);
    closeEditor(view);
}

TEST_F(Vst3EditorView, KeysAndWheelFromTheHost) {
    ScriptedViewGuis recording{kRecordingScript};
    const Window parent = x.makeHostWindow();
    IPlugView* view = openEditor(effect, parent, frame);
    PluginGuiInterface* gui = toolkitOf(view)->gui;
    EXPECT_EQ(view->onKeyDown('5', 29, 0), kResultOk); // VKEY_NUMPAD5
    EXPECT_EQ(view->onKeyDown(0x1B, 6, 0), kResultOk); // VKEY_ESCAPE
    EXPECT_EQ(view->onKeyDown('x', 11, 0), kResultOk); // VKEY_LEFT: the host's character
    EXPECT_EQ(view->onKeyUp(0, 57, 0), kResultOk);     // VKEY_EQUALS
    EXPECT_EQ(view->onWheel(2.0f), kResultOk);
    // Letters beyond ASCII arrive as UTF-16 units and go on as UTF-8; a lone surrogate half
    // has no text.
    EXPECT_EQ(view->onKeyDown(u'\u00e9', 0, 0), kResultOk);
    EXPECT_EQ(view->onKeyDown(u'\u0451', 0, 0), kResultOk);
    EXPECT_EQ(view->onKeyDown(u'\u20ac', 0, 0), kResultOk);
    EXPECT_EQ(view->onKeyDown(char16(0xD83D), 0, 0), kResultOk);
    EXPECT_EQ(scriptCalls(gui), "key numpad5|text 5|key escape|text \x1b|key left|text x|"
                                "keyup oem_plus|wheel 1 2|key |text \u00e9|key |text \u0451|key |"
                                "text \u20ac|key ");
    closeEditor(view);
}

} // namespace
} // namespace tinelo::viewtest
