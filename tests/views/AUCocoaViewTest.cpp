// The Audio Unit editor view, driven by our Audio Unit test host: the view factory named in the
// CocoaUI property, the private properties it reads, the view in a host window of a real X
// server, its 60 Hz steps, input, and the wrapper going first.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapters/au/AUCocoaView.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/clock/Clock.h"
#include "platform/x11/RunLoop.h"
#include "tests/support/AUHost.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

std::atomic<double> seconds{100.0};
double readSeconds() {
    return seconds.load();
}

class AUCocoaViewTest : public testing::Test {
protected:
    void SetUp() override {
        setSecondSource(&readSeconds);
        ASSERT_EQ(host.open(), noErr);
        ASSERT_EQ(host.initialize(), noErr);
    }
    void TearDown() override {
        setSecondSource(nullptr);
        EXPECT_EQ(X11TestDisplay::errors(), 0);
    }

    // The factory as a host finds it: by the class name in the CocoaUI property.
    std::unique_ptr<AUCocoaUIBase> factory() {
        AudioUnitCocoaViewInfo info{};
        EXPECT_EQ(host.get(kAudioUnitProperty_CocoaUI, info), noErr);
        char name[128] = {};
        CFStringGetCString(info.mCocoaAUViewClass[0], name, sizeof name, kCFStringEncodingUTF8);
        CFRelease(info.mCocoaAUViewClass[0]);
        CFRelease(info.mCocoaAUViewBundleLocation);
        return std::unique_ptr<AUCocoaUIBase>(makeCocoaViewFactory(name));
    }
    QuarvexTinelCocoaView* openView(Window parent) {
        auto* view = static_cast<QuarvexTinelCocoaView*>(
            factory()->uiViewForAudioUnit(&host.record, 400, 300));
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(
            view->addToParent(parent, &loop, 0, 0, view->frameWidth(), view->frameHeight()));
        return view;
    }
    std::vector<UInt32> eventTypes() const {
        std::vector<UInt32> types;
        for (const AudioUnitEvent& event : host.events)
            types.push_back(event.mEventType);
        return types;
    }
    // Presses on the editor's slider, holding the button, until the unit has told of the
    // gesture's start.
    bool holdPress(Window window) {
        tick();
        x.moveTo(window, 100, 30);
        x.press(1);
        return pumpUntil([&] { tick(); }, [&] { return !host.events.empty(); });
    }
    // One timer period on both clocks.
    void tick(double period = 1.0 / 60.0) {
        seconds.store(seconds.load() + period);
        ManualClock::advance(17);
        loop.runOnce();
    }

    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
    x11::PolledRunLoop loop;
    AUHost host;
};

TEST_F(AUCocoaViewTest, FactoryAnswersOnlyForAUnitWithItsProperties) {
    std::unique_ptr<AUCocoaUIBase> made = factory();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->interfaceVersion(), 0u);
    EXPECT_STREQ(QuarvexTinelCocoaViewFactory::description(), "Quarve Tinelo (Cocoa)");
    EXPECT_EQ(makeCocoaViewFactory("SomeOtherFactory"), nullptr);
    ComponentInstanceRecord empty{};
    EXPECT_EQ(made->uiViewForAudioUnit(&empty, 400, 300), nullptr);
    EXPECT_EQ(made->uiViewForAudioUnit(nullptr, 400, 300), nullptr);
}

TEST_F(AUCocoaViewTest, ShowsDragsFollowsAndStepsOncePerFire) {
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    ASSERT_EQ(view->frameWidth(), 200);
    const Window window = x.children(parent).at(0);
    EXPECT_TRUE(pumpUntil(
        [&] { tick(); },
        [&] {
            return x.showsFramebuffer(
                window, headlessImage(kSliderScript, host.plugin()->getParameter(0)).image);
        }));

    // A late fire still runs one step; an early one carries its fraction.
    const int before = scriptInteger(view->gui, "ticks");
    tick(0.1);
    EXPECT_EQ(scriptInteger(view->gui, "ticks"), before + 1);
    tick(0.1);
    EXPECT_EQ(scriptInteger(view->gui, "ticks"), before + 2);
    view->tickRemainder = 0.0;
    tick(0.005);
    EXPECT_EQ(scriptInteger(view->gui, "ticks"), before + 2);
    EXPECT_NEAR(view->tickRemainder, 0.3, 1e-6);

    // The drag reaches the host as one gesture: begin, the value's changes, end.
    host.events.clear();
    x.moveTo(window, 100, 30);
    x.press(1);
    x.moveTo(window, 41, 30);
    x.releaseButton(1);
    const float dragged = 40.0f / 199.0f;
    ASSERT_TRUE(pumpUntil([&] { tick(); },
                          [&] {
                              return !host.events.empty() &&
                                     host.events.back().mEventType ==
                                         kAudioUnitEvent_EndParameterChangeGesture;
                          }));
    EXPECT_NEAR(host.plugin()->getParameter(0), dragged, 1e-5f);
    ASSERT_GE(host.events.size(), 3u);
    EXPECT_EQ(host.events.front().mEventType, kAudioUnitEvent_BeginParameterChangeGesture);
    for (std::size_t i = 1; i + 1 < host.events.size(); ++i)
        EXPECT_EQ(host.events[i].mEventType, kAudioUnitEvent_ParameterValueChange) << i;
    for (const AudioUnitEvent& event : host.events)
        EXPECT_EQ(event.mArgument.mParameterID, 0u);

    ASSERT_EQ(host.setParameter(0, 0.7f), noErr);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(x.showsFramebuffer(window, headlessImage(kSliderScript, 0.7f).image));

    view->removeFromSuperview();
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(loop.eventHandlerCount(), 0u);
    EXPECT_TRUE(x.children(parent).empty());
    view->release();
}

TEST_F(AUCocoaViewTest, KeysGoAsKeysOrAsText) {
    ScriptedViewGuis recording{kRecordingScript};
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    view->setModal(true); // takes the keyboard focus
    tick();
    for (unsigned long key : {XK_Help, XK_a, XK_Return}) {
        x.key(key, true);
        x.key(key, false);
    }
    const std::string expected = "key help|keyup help|text a|key return|keyup return";
    EXPECT_TRUE(pumpUntil([&] { tick(); }, [&] { return scriptCalls(view->gui) == expected; }))
        << scriptCalls(view->gui);
    view->release();
}

// The mouse goes as in the toolkit view: each button's code, both wheel axes, the modifiers
// first (Super, pressed outside the view, is heard of from the mouse), and a press with Super
// held as the secondary button up to its release, Super let go in between.
TEST_F(AUCocoaViewTest, MouseButtonsWheelAndSecondaryClick) {
    ScriptedViewGuis recording{kRecordingScript};
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    const Window window = x.children(parent).at(0);
    tick();
    x.moveTo(window, 11, 12);
    for (int button : {1, 2, 3, 4, 7}) {
        x.press(button);
        x.releaseButton(button);
    }
    x.moveTo(parent, 200, 200);
    x.key(XK_Super_L, true);
    x.moveTo(window, 11, 12);
    x.press(1);
    x.key(XK_Super_L, false);
    x.releaseButton(1);
    const std::string expected = "down 10 10 1|up 10 10 1|down 10 10 4|up 10 10 4|"
                                 "down 10 10 2|up 10 10 2|wheel 1 1|wheel 0 -1|"
                                 "mods 4|down 10 10 2|mods 0|up 10 10 2";
    EXPECT_TRUE(pumpUntil([&] { tick(); }, [&] { return scriptCalls(view->gui) == expected; }))
        << scriptCalls(view->gui);
    view->release();
}

// Hidden by its host, the view runs no steps, and the wheel burst under way ends at once (no
// tick would end it); seen again, it shows the current value with one paint.
TEST_F(AUCocoaViewTest, AHiddenViewStepsNotAndCatchesUpWithOnePaint) {
    const std::string script = std::string(kSliderScript) + kSliderWheel;
    ScriptedViewGuis wheel{script.c_str()};
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    const Window window = x.children(parent).at(0);
    tick();
    host.events.clear();
    x.moveTo(window, 30, 30);
    x.press(4);
    x.releaseButton(4);
    // Events only: the clocks stand still, so no pause can end the burst.
    const auto serve = [&] { loop.runOnce(); };
    ASSERT_TRUE(pumpUntil(serve, [&] { return host.events.size() == 2; }));
    EXPECT_EQ(host.events.front().mEventType, kAudioUnitEvent_BeginParameterChangeGesture);
    XUnmapWindow(x.display(), parent);
    XSync(x.display(), False);
    ASSERT_TRUE(pumpUntil(serve, [&] { return !view->isViewable(); }));
    EXPECT_EQ(host.events.back().mEventType, kAudioUnitEvent_EndParameterChangeGesture);
    const int ticks = scriptInteger(view->gui, "ticks");
    const int paints = scriptInteger(view->gui, "paints");
    ASSERT_EQ(host.setParameter(0, 0.35f), noErr);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(scriptInteger(view->gui, "ticks"), ticks);

    XMapWindow(x.display(), parent);
    XSync(x.display(), False);
    EXPECT_TRUE(pumpUntil(
        [&] { tick(0.0); },
        [&] { return x.showsFramebufferNow(window, headlessImage(kSliderScript, 0.35f).image); }));
    EXPECT_EQ(scriptInteger(view->gui, "paints"), paints + 1);
    view->release();
}

// The unit goes first, while the user holds a control: the drag's gesture ends with the unit,
// and the view, which keeps nothing of it, does nothing until its host lets it go.
TEST_F(AUCocoaViewTest, TheWrapperGoingFirstLeavesAViewThatDoesNothing) {
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    const Window window = x.children(parent).at(0);
    ASSERT_TRUE(holdPress(window));
    EXPECT_EQ(host.events.front().mEventType, kAudioUnitEvent_BeginParameterChangeGesture);
    host.events.clear();

    ASSERT_EQ(host.close(), noErr);
    EXPECT_EQ(view->wrapper, nullptr);
    EXPECT_EQ(view->gui, nullptr);
    EXPECT_EQ(view->thisdsp, nullptr);
    EXPECT_EQ(eventTypes(), (std::vector<UInt32>{kAudioUnitEvent_EndParameterChangeGesture}));
    host.events.clear();

    x.moveTo(window, 30, 30);
    x.releaseButton(1);
    for (int i = 0; i < 5; ++i)
        tick();
    view->release();
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_EQ(eventTypes(), std::vector<UInt32>{});
}

// A host that lets the view go as it hears of the gesture's end while the unit closes: the view
// goes from inside the close that the unit asked of it.
TEST_F(AUCocoaViewTest, AViewLetGoOnHearingTheGestureEndAsTheUnitCloses) {
    const Window parent = x.makeHostWindow();
    QuarvexTinelCocoaView* view = openView(parent);
    const Window window = x.children(parent).at(0);
    ASSERT_TRUE(holdPress(window));
    host.events.clear();
    struct LettingGo {
        QuarvexTinelCocoaView* view;
        static void heard(void* self, void*, const AudioUnitEvent* event) {
            auto* lettingGo = static_cast<LettingGo*>(self);
            if (event->mEventType == kAudioUnitEvent_EndParameterChangeGesture && lettingGo->view)
                std::exchange(lettingGo->view, nullptr)->release();
        }
    } lettingGo{view};
    ASSERT_EQ(AUEventListenerAdd(&LettingGo::heard, &lettingGo), noErr);
    ASSERT_EQ(host.close(), noErr);
    AUEventListenerRemove(&LettingGo::heard, &lettingGo);
    EXPECT_EQ(lettingGo.view, nullptr);
    EXPECT_EQ(eventTypes(), (std::vector<UInt32>{kAudioUnitEvent_EndParameterChangeGesture}));
    EXPECT_EQ(loop.timerCount(), 0u);
    EXPECT_TRUE(x.children(parent).empty());
    x.releaseButton(1);
}

} // namespace
} // namespace tinelo::viewtest
