// The VST 3 latency timer: which hosts get it, that it runs on the run loop the host context
// offers, reports a change once from there, and leaves the calls that change latency silent
// while it runs.
#include <gtest/gtest.h>

#include "adapters/vst3/VST3LatencyTimer.h"
#include "adapters/vst3/VST3RunLoopBridge.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "tests/support/Vst3HostStubs.h"
#include "tests/views/Vst3TestHost.h"
#include "tests/vst3/FakeInstrument.h"

namespace tinelo::viewtest {
namespace {

using namespace Steinberg::Vst;
using vst3::VST3WrapperEffect;
using vst3test::FakeInstrument;

// A host context with a name that may also offer its run loop.
class HostContext final : public vst3test::HostApplication {
public:
    // loop may be null. The context then answers only what HostApplication answers, which stands
    // for a host without a run loop.
    HostContext(const char* name, TestRunLoop* loop) : HostApplication(name), loop(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // The effect finds the run loop through this query on the context passed to initialize. No
        // reference is added, so the fixture's loop member must outlive the effect.
        if (loop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(loop);
            return kResultOk;
        }
        return HostApplication::queryInterface(iid, obj);
    }
    TestRunLoop* loop;
};

// The expected results show matching that ignores case (NUENDO, Cubase). An unmatched name, an
// empty name and null all get no timer.
TEST(LatencyTimer, HostNames) {
    struct Case {
        const char* name;
        bool timer;
    };
    for (const Case& c : {Case{"Ableton Live 11", true}, Case{"Steinberg Media", true},
                          Case{"Cubase", true}, Case{"NUENDO", true}, Case{"Oliver's Host", true},
                          Case{"Digital Performer", false}, Case{"", false}})
        EXPECT_EQ(vst3::vst3HostWantsLatencyTimer(c.name), c.timer) << c.name;
    EXPECT_FALSE(vst3::vst3HostWantsLatencyTimer(nullptr));
    // Only the first 128 bytes count.
    EXPECT_FALSE(vst3::vst3HostWantsLatencyTimer((std::string(128, 'x') + "live").c_str()));
}

class Vst3Latency : public testing::Test {
protected:
    // Each call builds a fresh context, creates and initializes the effect against it, and takes
    // the instrument FakeInstrument last made. Because of that, instrument is valid only after
    // start. The handler is set after initialize, so it records only restarts asked for later.
    VST3WrapperEffect* start(const char* hostName, bool offerLoop) {
        context = std::make_unique<HostContext>(hostName, offerLoop ? &loop : nullptr);
        effect = new VST3WrapperEffect(&FakeInstrument::create);
        EXPECT_EQ(effect->initialize(context.get()), kResultOk);
        instrument = FakeInstrument::last;
        effect->setComponentHandler(&handler);
        return effect;
    }
    // These are the calls that can notice the instrument's new latency: one setup with a
    // 256-sample block at 48 kHz, then one activate and deactivate.
    void configure() {
        ProcessSetup processSetup{kRealtime, kSample32, 256, 48000.0};
        effect->setupProcessing(processSetup);
        effect->setActive(true);
        effect->setActive(false);
    }
    // Every test using this fixture must call start first, because effect is used here without a
    // check. The timer list is checked between terminate and release.
    void TearDown() override {
        effect->terminate();
        EXPECT_TRUE(loop.timers.empty()) << "terminate stops the timer";
        effect->release();
    }

    TestRunLoop loop;
    std::unique_ptr<HostContext> context;
    vst3test::RecordingHandler handler;
    VST3WrapperEffect* effect = nullptr;
    FakeInstrument* instrument = nullptr;
};

// The timer is registered during initialize at 100 ms. Two firings give one restart, because the
// second firing sees no further change. After the latency turns to -5, a third firing adds none.
TEST_F(Vst3Latency, TheTimerReportsOnceAndTheCallsStaySilent) {
    start("Ableton Live", true);
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers[0].interval, 100u);
    instrument->latency = 64;
    configure();
    EXPECT_TRUE(handler.restarts.empty()) << "the timer reports, not the calls";
    loop.fireTimers();
    loop.fireTimers();
    EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged});
    instrument->latency = -5;
    loop.fireTimers();
    EXPECT_EQ(handler.restarts.size(), 1u) << "a negative latency is never reported";
}

// Each round terminates and releases the previous round's effect and clears the restarts before
// start replaces them; TearDown handles the last one. Digital Performer offers a loop yet gets no
// timer. Live gets none because no loop is offered, so configure itself must bring exactly one
// restart.
TEST_F(Vst3Latency, OtherHostsAndHostsWithoutARunLoopHearFromTheCalls) {
    for (const auto& [name, offer] :
         {std::pair{"Digital Performer", true}, std::pair{"Ableton Live", false}}) {
        if (effect) {
            effect->terminate();
            effect->release();
        }
        handler.restarts.clear();
        start(name, offer);
        EXPECT_TRUE(loop.timers.empty()) << name;
        instrument->latency = 64;
        configure();
        EXPECT_EQ(handler.restarts, std::vector<int32>{kLatencyChanged}) << name;
    }
}

// A host loop that keeps its own reference to each handler and may call one more time after
// it was unregistered (a call already on its way when the view went).
class LateCallingLoop : public TestRunLoop {
public:
    // The extra reference keeps the handler object alive after unregistering, so callLate can
    // still call it.
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        handler->addRef();
        lateTimers.push_back(handler);
        return TestRunLoop::unregisterTimer(handler);
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        handler->addRef();
        lateHandlers.push_back(handler);
        return TestRunLoop::unregisterEventHandler(handler);
    }
    // Each kept handler is called once, then the reference taken at unregistering is dropped. The
    // descriptor passed is 0, the one registered in the test.
    void callLate() {
        for (Linux::ITimerHandler* t : lateTimers) {
            t->onTimer();
            t->release();
        }
        for (Linux::IEventHandler* h : lateHandlers) {
            h->onFDIsSet(0);
            h->release();
        }
        lateTimers.clear();
        lateHandlers.clear();
    }
    std::vector<Linux::ITimerHandler*> lateTimers;
    std::vector<Linux::IEventHandler*> lateHandlers;
};

// target is registered through the bridge as both a timer and an event handler. The bridge is
// deleted and target destroyed before callLate. The test therefore holds only if the handlers the
// loop kept no longer forward to target.
TEST(RunLoopBridge, ACallAfterUnregisteringReachesNothing) {
    struct Counting final : x11::TimerHandler, x11::EventHandler {
        void onTimer() override { ++timers; }
        void onFdIsSet(int) override { ++events; }
        int timers = 0;
        int events = 0;
    };
    LateCallingLoop loop;
    auto target = std::make_unique<Counting>();
    auto* bridge = vst3::VST3RunLoopBridge::from(&loop);
    ASSERT_NE(bridge, nullptr);
    ASSERT_TRUE(bridge->registerTimer(target.get(), 16));
    ASSERT_TRUE(bridge->registerEventHandler(target.get(), 0));
    loop.fireTimers();
    EXPECT_EQ(target->timers, 1);
    bridge->unregisterTimer(target.get());
    bridge->unregisterEventHandler(target.get());
    // After both unregisters, the bridge reports nothing still registered.
    EXPECT_EQ(bridge->registrations(), 0u);
    delete bridge;
    target.reset(); // the view is gone
    loop.callLate();
    EXPECT_TRUE(loop.timers.empty());
    EXPECT_TRUE(loop.handlers.empty());
}

} // namespace
} // namespace tinelo::viewtest
