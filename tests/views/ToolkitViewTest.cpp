// The toolkit view: its 16 ms steps on the millisecond clock (across the clock's sign change
// and wrap), the adapter's dirty flag, modal counting, custom cursors, and X input through its
// window in a real X server.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <memory>

#include "editor/PluginGui.h"
#include "platform/x11/RunLoop.h"
#include "plugin/PluginInterface.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

// Evaluated during static initialization, so the Xvfb environment is installed before any test
// body in this file runs; the value itself is never read.
const bool xvfb = installXvfbEnvironment();

// Lets unique_ptr give the instrument back through releasePlugin instead of delete.
struct PluginDeleter {
    void operator()(PluginInterface* p) const { releasePlugin(p); }
};

// A toolkit view on a new instrument whose GUI runs script; the view owns the GUI.
struct ToolkitFixture {
    // start is the manual clock's first reading; the default 1000 sits away from the sign change
    // and the wrap. The GUI gets its script before the view is made on it, and nothing here
    // releases the GUI, since the view owns it.
    explicit ToolkitFixture(const char* script, std::uint32_t start = 1000)
        : clock(start), plugin(createPlugin()) {
        auto* gui = static_cast<PluginGui*>(createPluginGui());
        gui->useScript(script);
        view = std::make_unique<ToolkitViewX11>(gui, plugin.get());
    }
    // Drops the view first, while the instrument it was made on and the clock it reads are still
    // alive.
    ~ToolkitFixture() { view.reset(); }
    // The script's root `ticks`, or -1 when the GUI has no VM or no such value.
    int ticks() const { return scriptInteger(view->gui, "ticks"); }

    // Declared first, so the clock is set before the instrument and the view are made.
    ManualClock clock;
    std::unique_ptr<PluginInterface, PluginDeleter> plugin;
    std::unique_ptr<ToolkitViewX11> view;
};

// Each case is a fresh view and one idle call after elapsed ms. For 40 ms, two 16 ms steps run and
// lastTime ends at start + 32, with 8 ms left for the next call. For 200 ms, two steps run and the
// rest is dropped.
TEST(ToolkitViewIdle, StepsAreSixteenMillisecondsAndAtMostTwoACall) {
    struct Case {
        const char* what;
        std::uint32_t start;
        std::uint32_t elapsed;
        int ticks;
    };
    const Case cases[] = {
        {"5 ms", 1000, 5, 0},
        {"16 ms", 1000, 16, 1},
        {"40 ms", 1000, 40, 2},
        {"200 ms: two, the rest dropped", 1000, 200, 2},
        // A signed difference would see these as negative and stop ticking.
        {"across 2^31", 0x7FFFFFF0u, 40, 2},
        {"across the wrap", 0xFFFFFFF0u, 40, 2},
        {"just after 2^31", 0x80000005u, 32, 2},
    };
    for (const Case& c : cases) {
        ToolkitFixture f(kSliderScript, c.start);
        const int before = f.ticks();
        ManualClock::advance(c.elapsed);
        f.view->idle();
        EXPECT_EQ(f.ticks() - before, c.ticks) << c.what;
        // From 48 ms, three steps or more are due but only two run, so lastTime snaps to now.
        // Below that, it moves by exactly 16 a tick. The uint32 cast keeps the difference right
        // across the wrap: from 0xFFFFFFF0, two steps give 0x10, and 0x10 − 0xFFFFFFF0 is 32.
        if (c.elapsed >= 48)
            EXPECT_EQ(f.view->lastTime, ManualClock::now()) << c.what;
        else
            EXPECT_EQ(static_cast<std::uint32_t>(f.view->lastTime - c.start), 16u * c.ticks)
                << c.what;
    }
}

// The clock starts 256 ms below 2^31, and 64 calls of 16 ms carry it 1024 ms across the sign
// change; every call must still give exactly one tick.
TEST(ToolkitViewIdle, TicksKeepComingPastTheClocksSignChange) {
    ToolkitFixture f(kSliderScript, 0x7FFFFF00u);
    const int before = f.ticks();
    for (int i = 0; i < 64; ++i) { // about one second, crossing 2^31
        ManualClock::advance(16);
        f.view->idle();
    }
    EXPECT_EQ(f.ticks() - before, 64);
}

// The second idle finds the flag set, so it forwards updateParams and then each changed index in
// the order the changes were made, before its own tick. It also clears the flag.
TEST(ToolkitViewIdle, TheDirtyFlagBringsParameterUpdatesFirst) {
    const char* script = R"(
calls <- [];
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 10);
autodelete(image, "cairo_surface_t");
function paint() { return image; }
function tick() { calls.append("tick"); }
function updateParams() { calls.append("params"); }
function updateSingleParam(i) { calls.append("single " + i); }
)";
    ToolkitFixture f(script);
    std::uint8_t dirty = 0;
    f.view->dirtyFlag = DirtyFlag(&dirty);
    ManualClock::advance(16);
    f.view->idle();
    dirty = 1;
    f.plugin->setParameter(2, 0.5f);
    f.plugin->setParameter(1, 0.5f);
    ManualClock::advance(16);
    f.view->idle();
    EXPECT_EQ(dirty, 0);
    EXPECT_EQ(scriptCalls(f.view->gui), "tick|params|single 2|single 1|tick");
}

// A paint that returns no image falls back to 640×360, while the slider script's image gives
// 200×60. The modal count rises on each true and falls on each false.
TEST(ToolkitView, SizeModalAndOwnership) {
    {
        ToolkitFixture f("function paint() { return null; }");
        EXPECT_EQ(f.view->getWidth(), 640) << "no image";
        EXPECT_EQ(f.view->getHeight(), 360);
        f.view->detach(); // never attached: nothing happens
    }
    ToolkitFixture f(kSliderScript);
    EXPECT_EQ(f.view->getWidth(), 200);
    EXPECT_EQ(f.view->getHeight(), 60);
    EXPECT_EQ(f.view->setModal(true), 0);
    f.view->setModal(true);
    EXPECT_EQ(f.view->modalCount, 2);
    f.view->setModal(false);
    f.view->setModal(false);
    // The third false comes after two trues, and the count stays at 0 rather than going negative.
    f.view->setModal(false);
    EXPECT_EQ(f.view->modalCount, 0);
    EXPECT_EQ(f.view->endModal(), 0);

    // Without ownsGui the GUI outlives the view; the owner's slot is cleared.
    PluginGuiInterface* gui = f.view->gui;
    // The view must clear the slot through ownerSlot as it is destroyed.
    ToolkitViewX11* slot = f.view.get();
    f.view->ownerSlot = &slot;
    // Without ownsGui, destroying the view leaves the GUI and its VM alive, so the script can
    // still be read; the test releases the GUI itself afterwards.
    f.view->ownsGui = false;
    f.view.reset();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(scriptInteger(gui, "ticks"), 0) << "still running";
    gui->release();
}

// Attaches a view under a host window in a real X server and drives it through a polled run loop.
// TearDown requires that the view's destruction removed every timer and event handler it
// registered, and that the server reported no errors.
class ToolkitViewWindowTest : public testing::Test {
protected:
    void attach(const char* script) {
        f = std::make_unique<ToolkitFixture>(script);
        parent = x.makeHostWindow();
        f->view->setRunLoop(&loop);
        ASSERT_TRUE(f->view->attach(parent));
        // The view's own window is the host window's first child.
        window = x.children(parent).at(0);
    }
    // One step's worth of clock, then one pass of the loop, so each serve can run one tick.
    void serve() {
        ManualClock::advance(16);
        loop.runOnce();
    }
    void TearDown() override {
        // Reset before the checks, so the counts reflect the view's teardown.
        f.reset();
        EXPECT_EQ(loop.timerCount(), 0u);
        EXPECT_EQ(loop.eventHandlerCount(), 0u);
        EXPECT_EQ(X11TestDisplay::errors(), 0);
    }

    X11TestDisplay x;
    x11::PolledRunLoop loop;
    std::unique_ptr<ToolkitFixture> f;
    Window parent = 0;
    Window window = 0;
};

// A custom cursor is made anew only when the pixel pointer or the size changes. Null pixels or a
// zero width clears it. The cursor codes, including unusual ones, are then set and served, so any
// X error they cause is counted in TearDown.
TEST_F(ToolkitViewWindowTest, CustomCursorsAreKeptByPointerAndSize) {
    attach(kSliderScript);
    ToolkitViewWindow* native = f->view->nativeView;
    std::vector<std::uint32_t> pixels(16 * 16, 0xFF336699u);
    f->view->setCursorImage(pixels.data(), 8, 8, 2, 2);
    const x11::CursorId first = native->imageCursor();
    EXPECT_NE(first, 0u);
    f->view->setCursorImage(pixels.data(), 8, 8, 2, 2);
    EXPECT_EQ(native->imageCursor(), first) << "same pointer and size: kept";
    f->view->setCursorImage(pixels.data(), 16, 16, 40, -3);
    EXPECT_NE(native->imageCursor(), first) << "same pointer, other size: made anew";
    EXPECT_EQ(native->imageCursorWidth(), 16);
    f->view->setCursorImage(nullptr, 8, 8, 0, 0);
    EXPECT_EQ(native->imageCursor(), 0u);
    f->view->setCursorImage(pixels.data(), 0, 8, 0, 0);
    EXPECT_EQ(native->imageCursor(), 0u);
    for (std::int32_t code : {0, 4, 14, 17, 19, 21, 22, -1})
        f->view->setCursor(code);
    serve();
}

// Entering a modal state or attaching gives the focus to the view's window; leaving a modal state
// or detaching returns it to the host's window.
TEST_F(ToolkitViewWindowTest, FocusGoesToTheViewAndBackToTheHostsWindow) {
    attach(kSliderScript);
    auto focused = [&] {
        Window now = 0;
        int revert = 0;
        XGetInputFocus(x.display(), &now, &revert);
        return now;
    };
    EXPECT_EQ(focused(), window) << "attached";
    f->view->setModal(false);
    EXPECT_EQ(focused(), parent) << "a modal state left";
    f->view->setModal(true);
    EXPECT_EQ(focused(), window) << "a modal state entered";
    f->view->detach();
    EXPECT_EQ(focused(), parent) << "detached";
}

// Button 3 arrives as 2 and button 4 as a wheel step. Super shows as modifier 4 and Shift as 1. A
// key press gives key and text calls, and with Shift, 2 gives the text @. X events arrive
// asynchronously, so the test serves until the script's record matches.
TEST_F(ToolkitViewWindowTest, InputThroughTheWindow) {
    attach(kRecordingScript);
    serve();
    x.moveTo(window, 11, 12);
    x.press(1);
    x.releaseButton(1);
    x.press(3);
    x.releaseButton(3);
    x.press(4);
    x.releaseButton(4);
    // Super held at the press: the secondary button, also for its release after Super is up.
    x.key(XK_Super_L, true);
    x.press(1);
    x.key(XK_Super_L, false);
    x.releaseButton(1);
    x.key(XK_q, true);
    x.key(XK_q, false);
    x.key(XK_BackSpace, true);
    x.key(XK_BackSpace, false);
    x.key(XK_Shift_L, true);
    x.key(XK_2, true);
    x.key(XK_2, false);
    x.key(XK_Shift_L, false);
    x.key(XK_KP_Enter, true);
    x.key(XK_KP_Enter, false);
    const std::string expected =
        "down 10 10 1|up 10 10 1|down 10 10 2|up 10 10 2|wheel 1 1|mods 4|down 10 10 2|mods 0|"
        "up 10 10 2|key Q|text q|keyup Q|key backspace|keyup backspace|mods 1|key 2|text @|"
        "keyup 2|mods 0|key return|text \r|keyup return";
    EXPECT_TRUE(pumpUntil([&] { serve(); }, [&] { return scriptCalls(f->view->gui) == expected; }))
        << scriptCalls(f->view->gui);
}

} // namespace
} // namespace tinelo::viewtest
