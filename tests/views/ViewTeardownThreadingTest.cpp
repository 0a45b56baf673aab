// Editors torn down from two threads at once, while the user holds a control: the unit or the
// component goes on one thread while its view is let go on another, or while the view's timer
// fires. Either way the editor closes once, before the instrument goes, and its gesture ends
// toward the host exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/au/AUCocoaView.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "adapters/vst3/VST3WrapperView.h"
#include "platform/cf/CoreFoundation.h"
#include "platform/x11/RunLoop.h"
#include "tests/support/AUHost.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"

namespace tinelo::viewtest {
namespace {

const bool xvfb = installXvfbEnvironment();

// Rounds of each race: enough that the threads meet in every order.
constexpr int kRounds = 20;

// Runs first and second on two threads of their own, let go at the same moment, and while they
// run calls meanwhile on this thread until both are done.
void race(const std::function<void()>& first, const std::function<void()>& second,
          const std::function<void()>& meanwhile = {}) {
    std::atomic<bool> go{false};
    std::atomic<int> done{0};
    auto run = [&](const std::function<void()>& work) {
        return std::thread([&go, &done, &work] {
            while (!go.load())
                std::this_thread::yield();
            if (work)
                work();
            done.fetch_add(1);
        });
    };
    std::thread a = run(first);
    std::thread b = run(second);
    go.store(true);
    while (done.load() < 2) {
        if (meanwhile)
            meanwhile();
        else
            std::this_thread::yield();
    }
    a.join();
    b.join();
}

// ---- Audio Unit: the unit closed on one thread, its view let go or firing its timer on another

class AUViewTeardown : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(X11TestDisplay::errors(), 0); }

    // The host's unit opened and initialized, and a view on it with the user's press held on its
    // slider (the gesture begun).
    QuarvexTinelCocoaView* openHeld(AUHost& host, Window parent) {
        if (host.open() != noErr || host.initialize() != noErr)
            return nullptr;
        AudioUnitCocoaViewInfo info{};
        EXPECT_EQ(host.get(kAudioUnitProperty_CocoaUI, info), noErr);
        char name[128] = {};
        CFStringGetCString(info.mCocoaAUViewClass[0], name, sizeof name, kCFStringEncodingUTF8);
        CFRelease(info.mCocoaAUViewClass[0]);
        CFRelease(info.mCocoaAUViewBundleLocation);
        AUCocoaUIBase* factory = makeCocoaViewFactory(name);
        auto* view =
            static_cast<QuarvexTinelCocoaView*>(factory->uiViewForAudioUnit(&host.record, 0, 0));
        delete factory;
        if (!view)
            return nullptr;
        EXPECT_TRUE(
            view->addToParent(parent, &loop, 0, 0, view->frameWidth(), view->frameHeight()));
        const Window window = x.children(parent).at(0);
        tick();
        x.moveTo(window, 100, 30);
        x.press(1);
        EXPECT_TRUE(pumpUntil([&] { tick(); }, [&] { return !host.events.empty(); }));
        return view;
    }
    static int gestureEnds(const AUHost& host) {
        int ends = 0;
        for (const AudioUnitEvent& event : host.events)
            ends += event.mEventType == kAudioUnitEvent_EndParameterChangeGesture;
        return ends;
    }
    void tick() {
        ManualClock::advance(17);
        loop.runOnce();
    }

    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
    x11::PolledRunLoop loop;
};

TEST_F(AUViewTeardown, TheUnitClosedWhileItsViewIsLetGoOnAnotherThread) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        AUHost host;
        const Window parent = x.makeHostWindow();
        QuarvexTinelCocoaView* view = openHeld(host, parent);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(gestureEnds(host), 0);

        race([&] { EXPECT_EQ(host.close(), noErr); }, [&] { view->release(); });
        EXPECT_EQ(gestureEnds(host), 1);
        x.releaseButton(1);
        x.destroyWindow(parent);
    }
}

TEST_F(AUViewTeardown, TheUnitClosedWhileItsViewsTimerFires) {
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        AUHost host;
        const Window parent = x.makeHostWindow();
        QuarvexTinelCocoaView* view = openHeld(host, parent);
        ASSERT_NE(view, nullptr);

        race([&] { EXPECT_EQ(host.close(), noErr); }, {}, [&] { tick(); });
        EXPECT_EQ(view->gui, nullptr);
        EXPECT_EQ(gestureEnds(host), 1);
        x.releaseButton(1);
        for (int i = 0; i < 3; ++i)
            tick();
        view->release();
        EXPECT_EQ(gestureEnds(host), 1);
        x.destroyWindow(parent);
    }
}

// ---- VST 3: terminate on one thread while the view is removed and released on another

TEST(Vst3ViewTeardown, TerminateWhileTheViewIsLetGoOnAnotherThread) {
    using vst3::VST3WrapperEffect;
    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
    TestRunLoop loop;
    TestPlugFrame frame{&loop};
    vst3test::HostApplication application{"Tinelo View Tests"};
    VST3WrapperEffect::setEditorViewFactory(&vst3::createVST3WrapperView);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        vst3test::RecordingHandler handler;
        auto* effect = new VST3WrapperEffect();
        ASSERT_EQ(effect->initialize(&application), kResultOk);
        effect->setComponentHandler(&handler);
        const Window parent = x.makeHostWindow();
        IPlugView* view = effect->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                                 kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        const Window window = x.children(parent).at(0);
        x.moveTo(window, 50, 30);
        x.press(1);
        x.moveTo(window, 80, 30);
        ASSERT_TRUE(
            pumpUntil([&] { loop.serveEvents(); }, [&] { return handler.edits == "b0 p0"; }))
            << handler.edits;

        race([&] { EXPECT_EQ(effect->terminate(), kResultOk); },
             [&] {
                 EXPECT_EQ(view->removed(), kResultOk);
                 view->setFrame(nullptr);
                 view->release();
             });
        EXPECT_EQ(handler.edits, "b0 p0 e0");
        EXPECT_TRUE(loop.timers.empty());
        EXPECT_TRUE(loop.handlers.empty());
        effect->release();
        x.releaseButton(1);
        x.destroyWindow(parent);
    }
    VST3WrapperEffect::setEditorViewFactory(nullptr);
    EXPECT_EQ(X11TestDisplay::errors(), 0);
}

} // namespace
} // namespace tinelo::viewtest
