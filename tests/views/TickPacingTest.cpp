// The editor timer's pacing over a fake millisecond clock, without an X server: how often the
// timer fires by activity, rest after quiet, the view's 16 ms steps at most two a fire (ticks
// follow the clock), all of it across the clock's sign change and wrap; and the parameter
// changes and catch-up ticks a view hands the GUI when it is seen again.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/PluginGuiInterface.h"
#include "plugin/PluginInterface.h"
#include "tests/support/ManualClock.h"
#include "views/ParameterUpdates.h"
#include "views/TickPacer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo {
namespace {

using Pace = TickPacer::Pace;

const char* name(Pace pace) {
    switch (pace) {
    case Pace::Busy: return "busy";
    case Pace::Quiet: return "quiet";
    case Pace::Rest: return "rest";
    }
    return "?";
}

// A GUI that writes down what the view calls. Like the panel's controls, four controls each
// re-read their parameter every fourth tick, each at its own phase.
class RecordingGui final : public PluginGuiInterface {
public:
    void release() override {}
    void setHostContext(void*) override {}
    void* getHostContext() override { return nullptr; }
    std::int32_t open(PluginInterface* p, OSInterface*) override {
        plugin = p;
        return 1;
    }
    bool getImage(std::uint32_t**, std::int32_t*, std::int32_t*, std::int32_t*) override {
        return false;
    }
    void paint() override {}
    bool mouseDown(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    bool mouseUp(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    bool mouseMove(std::int32_t, std::int32_t) override { return false; }
    bool mouseWheel(std::int32_t, std::int32_t, float, float) override { return false; }
    bool keyDown(std::int32_t) override { return false; }
    bool keyUp(std::int32_t) override { return false; }
    bool textInput(const char*) override { return false; }
    bool setModifiers(std::int32_t) override { return false; }
    void tick() override {
        note("tick");
        const int control = ticks++ % 4;
        shown[control] = plugin->getParameter(control);
    }
    void updateParams() override { note("params"); }
    void updateSingleParam(std::int32_t index) override { note("single " + std::to_string(index)); }
    std::int32_t paramAt(std::int32_t, std::int32_t) override { return -1; }
    void endEditGestures() override {}

    // The calls since the last look, "|"-separated.
    std::string calls() {
        std::string seen;
        seen.swap(log);
        return seen;
    }

    int ticks = 0;
    float shown[4] = {};

private:
    void note(const std::string& call) { log += (log.empty() ? "" : "|") + call; }

    PluginInterface* plugin = nullptr;
    std::string log;
};

// A toolkit view, never attached to a window, on a new instrument and the recording GUI.
struct ViewFixture {
    explicit ViewFixture(std::uint32_t start) : clock(start), plugin(createPlugin()) {
        view = new ToolkitViewX11(&gui, plugin);
        view->ownsGui = false;
        view->dirtyFlag = DirtyFlag(&dirty);
        gui.calls();
    }
    ~ViewFixture() {
        delete view;
        releasePlugin(plugin);
    }
    ViewFixture(const ViewFixture&) = delete;
    ViewFixture& operator=(const ViewFixture&) = delete;

    ManualClock clock;
    PluginInterface* plugin;
    RecordingGui gui;
    ToolkitViewX11* view = nullptr;
    std::uint8_t dirty = 0;
};

// The clock's starts the pacing must not notice: an ordinary one, just before the sign change
// (where a signed difference turns negative) and just before the wrap to 0.
constexpr std::uint32_t kStarts[] = {1000, 0x7FFFFF00u, 0xFFFFFF00u};

TEST(TickPacer, IntervalsFollowActivityQuietAndRest) {
    enum Kind {
        Activity,
        Fire,       // a fire that may rest
        FireNoRest, // the pointer is inside or a modal state holds the keyboard
    };
    struct Step {
        Kind kind;
        std::uint32_t at; // milliseconds after the start
        Pace pace;        // after the step
        bool changed;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"busy for 128 ms after activity, then quiet",
         {{Activity, 0, Pace::Busy, false},
          {Fire, 16, Pace::Busy, false},
          {Fire, 127, Pace::Busy, false},
          {Fire, 128, Pace::Quiet, true},
          {Fire, 160, Pace::Quiet, false}}},
        {"rest after two quiet seconds",
         {{Activity, 0, Pace::Busy, false},
          {Fire, 128, Pace::Quiet, true},
          {Fire, 1999, Pace::Quiet, false},
          {Fire, 2000, Pace::Rest, true},
          {Fire, 60000, Pace::Rest, false}}},
        {"no rest while it is not allowed; quiet meanwhile",
         {{Activity, 0, Pace::Busy, false},
          {FireNoRest, 5000, Pace::Quiet, true},
          {FireNoRest, 5032, Pace::Quiet, false},
          {Fire, 5064, Pace::Rest, true},
          {FireNoRest, 5128, Pace::Quiet, true}}},
        {"activity wakes it from rest and from quiet; quiet counts from the last",
         {{Activity, 0, Pace::Busy, false},
          {Fire, 3000, Pace::Rest, true},
          {Activity, 3010, Pace::Busy, true},
          {Activity, 3100, Pace::Busy, false},
          {Fire, 3200, Pace::Busy, false},
          {Fire, 3228, Pace::Quiet, true},
          {Activity, 3240, Pace::Busy, true},
          {Fire, 3256, Pace::Busy, false}}},
        {"a quiet spell longer than the clock's half range still rests",
         {{Activity, 0, Pace::Busy, false}, {Fire, 0x90000000u, Pace::Rest, true}}},
    };
    const std::uint32_t intervals[] = {16, 32, 64};
    for (std::uint32_t start : kStarts) {
        for (const Case& c : cases) {
            TickPacer pacer;
            for (const Step& s : c.steps) {
                const std::uint32_t now = start + s.at;
                const bool changed =
                    s.kind == Activity ? pacer.activity(now) : pacer.afterFire(now, s.kind == Fire);
                EXPECT_STREQ(name(pacer.pace()), name(s.pace))
                    << c.what << ", at " << s.at << ", from " << start;
                EXPECT_EQ(changed, s.changed) << c.what << ", at " << s.at << ", from " << start;
                EXPECT_EQ(TickPacer::interval(pacer.pace()), intervals[int(s.pace)]);
            }
        }
    }
}

// The view's steps: 16 ms each, at most two a call, the rest of a stall dropped; over many
// calls the ticks follow the clock, whatever the calls' spacing.
TEST(TickPacing, StepsFollowTheClockAtMostTwoACall) {
    struct Case {
        std::uint32_t every; // milliseconds between calls
        int calls;
        std::vector<int> firstTicks; // the ticks of the first calls
        int ticks;                   // of all calls
    };
    const Case cases[] = {
        {16, 100, {1, 1, 1}, 100},    {32, 100, {2, 2, 2}, 200}, // the quiet pace: two steps a fire
        {24, 100, {1, 2, 1, 2}, 150}, {5, 96, {0, 0, 0, 1}, 30},
        {64, 10, {2, 2}, 20}, // a stall: two steps, the rest dropped
        {1000, 3, {2, 2}, 6},
    };
    for (std::uint32_t start : kStarts) {
        for (const Case& c : cases) {
            ViewFixture f(start);
            std::vector<int> perCall;
            for (int i = 0; i < c.calls; ++i) {
                const int before = f.gui.ticks;
                ManualClock::advance(c.every);
                f.view->idle();
                perCall.push_back(f.gui.ticks - before);
                // Never more than a step behind the clock, and never ahead of it.
                const std::uint32_t behind = ManualClock::now() - f.view->lastTime;
                ASSERT_LT(behind, 16u) << "every " << c.every << " ms from " << start;
            }
            perCall.resize(c.firstTicks.size());
            EXPECT_EQ(perCall, c.firstTicks) << "every " << c.every << " ms from " << start;
            EXPECT_EQ(f.gui.ticks, c.ticks) << "every " << c.every << " ms from " << start;
        }
    }
}

// A timer paced by the pacer over the view, as the window runs it: busy fires every 16 ms with
// one step each, quiet ones every 32 ms with two, and at rest every 64 ms with none; until
// then the ticks follow the clock.
TEST(TickPacing, ATimerOnThePacerKeepsTheTicksWithTheClockUntilItRests) {
    for (std::uint32_t start : kStarts) {
        ViewFixture f(start);
        TickPacer pacer;
        pacer.activity(ManualClock::now());
        std::uint32_t elapsed = 0;
        std::string fires; // per fire: the pace's initial and the ticks it ran
        while (elapsed < 2300) {
            const std::uint32_t interval = TickPacer::interval(pacer.pace());
            ManualClock::advance(interval);
            elapsed += interval;
            const int before = f.gui.ticks;
            const char letter = name(pacer.pace())[0];
            if (pacer.pace() != Pace::Rest)
                f.view->idle();
            pacer.afterFire(ManualClock::now(), true);
            fires += letter + std::to_string(f.gui.ticks - before);
        }
        // Busy for 128 ms, quiet up to the fire past two seconds, then at rest.
        std::string expected;
        for (int i = 0; i < 8; ++i)
            expected += "b1";
        for (int i = 0; i < 59; ++i)
            expected += "q2";
        for (int i = 0; i < 5; ++i)
            expected += "r0";
        EXPECT_EQ(fires, expected) << "from " << start;
        EXPECT_EQ(f.gui.ticks, 2016 / 16) << "from " << start;
    }
}

TEST(ParameterUpdates, UpdateParamsThenEachChangedIndexOnceThenTheListIsEmpty) {
    ViewFixture f(1000);
    f.plugin->setParameter(2, 0.5f);
    f.plugin->setParameter(1, 0.5f);
    forwardParameterChanges(&f.gui, f.plugin);
    EXPECT_EQ(f.gui.calls(), "params|single 2|single 1");
    forwardParameterChanges(&f.gui, f.plugin);
    EXPECT_EQ(f.gui.calls(), "params");
}

// Seen again after a time hidden: the changes meanwhile, then enough ticks that every control
// has polled its parameter, then a repaint; the time hidden is no stall to make up for.
TEST(ParameterUpdates, ShownAgainTheViewCatchesUp) {
    struct Case {
        const char* what;
        bool flagged;
        const char* calls;
    };
    const Case cases[] = {
        {"flagged", true, "params|single 3|single 0|tick|tick|tick|tick"},
        {"not flagged", false, "tick|tick|tick|tick"},
    };
    for (std::uint32_t start : kStarts) {
        for (const Case& c : cases) {
            ViewFixture f(start);
            ManualClock::advance(16);
            f.view->idle();
            f.gui.calls();
            f.view->needsRepaint = false;
            // Hidden for a minute while the instrument changed.
            ManualClock::advance(60000);
            f.plugin->setParameter(3, 0.25f);
            f.plugin->setParameter(0, 0.75f);
            f.dirty = c.flagged;
            f.view->catchUp();
            EXPECT_EQ(f.gui.calls(), c.calls) << c.what << " from " << start;
            EXPECT_EQ(f.dirty, 0) << c.what;
            EXPECT_TRUE(f.view->needsRepaint) << c.what;
            for (int control = 0; control < 4; ++control)
                EXPECT_EQ(f.gui.shown[control], f.plugin->getParameter(control))
                    << c.what << ": control " << control << " from " << start;
            ManualClock::advance(16);
            f.view->idle();
            EXPECT_EQ(f.gui.calls(), "tick") << c.what << " from " << start;
        }
    }
}

} // namespace
} // namespace tinelo
