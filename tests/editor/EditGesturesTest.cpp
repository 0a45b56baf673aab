// The editor's edit gestures toward the host, with a small script whose controls behave as the
// panel's do: a press on control x starts its gesture and sets it, a release at y 0 ends it
// (elsewhere the control misses the release), the wheel nudges control x.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/EditGestures.h"
#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "plugin/PluginInterface.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/EditLog.h"
#include "tests/support/ManualClock.h"

namespace tinelo {
namespace {

// Each function takes the control index from x, so a test picks the parameter by the x it sends. A
// press sets y / 100, so a press at y 50 sets 0.5. Because mouseUp calls automateEnd only at y 0,
// a release at any other y leaves the script's side open, and any end logged then comes from the
// editor. A wheel turn adds 0.01 per unit of delta.
constexpr const char* kControlsScript = R"(
function mouseDown(x, y, b) { automateStart(x); setParameter(x, y / 100.0); }
function mouseUp(x, y, b) { if (y == 0) automateEnd(x); }
function mouseWheel(x, y, axis, d) { setParameter(x, getParameter(x) + 0.01 * d); return true; }
function keyDown(name) { return false; }
function bytes(n) { var b = cairo_byteptr_create(n); autodelete(b, "byteptr"); return b; }
)";

class EditGesturesTest : public testing::Test {
protected:
    // Only the second axis value is non-zero. Zero deltas reach no script function, so each call
    // makes one mouseWheel call with delta 1, which raises the control by 0.01.
    void wheel(std::int32_t control) { driver.mouseWheel(control, 0, 0.0f, 1.0f); }
    // Advances through ManualClock's static advance, so the member clock need not be named here.
    static void wait(std::uint32_t milliseconds) { ManualClock::advance(milliseconds); }

    // Declared first, so it is constructed before driver and log, which follow it in declaration
    // order.
    ManualClock clock; // times the wheel bursts
    EditorDriver driver{{.script = kControlsScript}};
    // Built from driver.plugin(), so it must stay declared after driver.
    EditLog log{driver.plugin()};
};

TEST_F(EditGesturesTest, EveryChangeFromTheEditorLiesInsideAGesture) {
    // name labels a failure; act runs the gestures; heard is the exact log text act must leave,
    // with "|0" entries written by the case itself to show where in the sequence an event arrived.
    const struct Case {
        const char* name;
        std::function<void()> act;
        const char* heard;
    } cases[] = {
        {"a set outside a gesture has one of its own",
         [this] { probe(driver, "(setParameter(2, 0.3), true)"); }, "b2 c2 e2"},
        {"a typed value that parses",
         [this] { probe(driver, "(setParamFromEdit(2, ::typed), true)"); }, "b2 c2 e2"},
        {"a typed value that does not",
         [this] { probe(driver, "(setParamFromEdit(2, \"junk\"), true)"); }, ""},
        {"a parameter the instrument does not have",
         [this] { probe(driver, "(setParameter(99, 0.5), automateStart(99), true)"); }, ""},
        {"starts nest, surplus ends go nowhere",
         [this] {
             // Two starts, one set and three ends log one b, c, e triple. The second start adds no
             // b, and neither the second end nor the third adds an e.
             probe(driver, "(automateStart(3), automateStart(3), setParameter(3, 0.6), "
                           "automateEnd(3), automateEnd(3), automateEnd(3), true)");
         },
         "b3 c3 e3"},
        {"a drag",
         [this] {
             driver.mouseDown(4, 50);
             driver.mouseUp(4, 0);
         },
         "b4 c4 e4"},
        {"a release the control missed still ends its press's gesture",
         [this] {
             // Nothing is logged between the secondary release and the marker, so another button's
             // release ends nothing. e4 then follows the marker although the script's mouseUp at y
             // 1 never calls automateEnd, so the editor closes the gesture its press opened.
             driver.mouseDown(4, 60);
             driver.mouseUp(4, 1, MOUSE_BUTTON_SECONDARY); // another button's
             log.add('|', 0);
             driver.mouseUp(4, 1);
         },
         "b4 c4 |0 e4"},
        {"a wheel burst is one gesture, ended at the first tick after a pause on the clock",
         [this] {
             for (int i = 0; i < 3; ++i)
                 wheel(5);
             // The clock has not moved since the turns, so these ticks find no pause.
             driver.tick(40); // ticks alone end nothing
             // With kWheelPauseMilliseconds at P, a tick after P - 1 milliseconds ends nothing;
             // after one more millisecond P is reached and the next tick logs e5, so the pause
             // counts once the full P has passed.
             wait(EditGestures::kWheelPauseMilliseconds - 1);
             driver.tick();
             log.add('|', 0);
             wait(1);
             driver.tick();
         },
         "b5 c5 |0 e5"},
        {"a turn on another control ends the burst",
         [this] {
             wheel(5);
             // This turn ends 5's burst before 6's begins. 6's gesture is left open and is closed
             // by the next case's reset before its log is taken.
             wheel(6);
         },
         "b5 c5 e5 b6 c6"},
        {"a press ends the burst",
         [this] {
             wheel(5);
             driver.mouseDown(6, 50);
         },
         "b5 c5 e5 b6 c6"},
        {"a key ends the burst",
         [this] {
             wheel(5);
             driver.keyDown(13);
         },
         "b5 c5 e5"},
        {"out of sight, a wheel burst ends",
         [this] {
             wheel(5);
             driver.gui().endEditGestures();
         },
         "b5 c5 e5"},
        {"out of sight, a drag ends, and its release later ends nothing",
         [this] {
             driver.mouseDown(4, 50);
             driver.gui().endEditGestures();
             log.add('|', 0);
             // The script's automateEnd(4) on this release finds the gesture already ended, so
             // nothing follows the marker.
             driver.mouseUp(4, 0);
         },
         "b4 c4 e4 |0"},
        {"a modal state ends what is held",
         [this] {
             driver.mouseDown(4, 70);
             // The drag is ended at setModal, and the later release at y 0 adds nothing after e0's
             // triple.
             probe(driver, "(setModal(true), true)");
             driver.mouseUp(4, 0);
         },
         "b4 c4 e4"},
        {"a state load stays outside every gesture",
         [this] {
             wheel(0);
             // The load ends control 0's wheel burst first (e0). It then reports each parameter
             // that differs from the saved state outside any gesture: 0, 2, 4, 5 and 6 from the
             // loop's resets and the turn, and 3, which the loop never resets and still holds 0.6
             // from the nesting case.
             probe(driver, "loadState(::saved)");
         },
         "b0 c0 e0 c0 c2 c3 c4 c5 c6"}, // back to the state saved before all cases
    };
    // Taken before any case moves a parameter. ::saved is the state the last case loads, and
    // ::typed is parameter 2's edit text at its first value, which the parsing case feeds back
    // after the loop sets 2 to 0.9.
    ASSERT_EQ(probe(driver, "(::saved <- saveState(), ::typed <- getParamToEdit(2), true)"),
              Probe::True);
    for (const Case& c : cases) {
        // Every case starts from the same values, whatever the case before it changed.
        driver.plugin().setParameter(2, 0.9f);
        driver.plugin().setParameter(0, 0.5f);
        for (std::int32_t control : {4, 5, 6})
            driver.plugin().setParameter(control, 0.25f);
        // A full pause then a tick ends any wheel burst the previous case left open.
        wait(EditGestures::kWheelPauseMilliseconds); // what one case held ends before the next
        driver.tick();
        // Releases with both buttons end a press a previous case left held, such as the
        // turn-and-press case's press on 6.
        driver.mouseUp(0, 0);
        driver.mouseUp(0, 0, MOUSE_BUTTON_SECONDARY);
        // Discards the reset's own events so only act's are compared.
        log.take();
        c.act();
        EXPECT_EQ(log.take(), c.heard) << c.name;
    }
}

TEST_F(EditGesturesTest, ClosingTheEditorMidDragEndsTheGesture) {
    driver.mouseDown(4, 50);
    EXPECT_EQ(log.take(), "b4 c4");
    // Opening again replaces the editor mid-drag, and the replacement logs e4. The old press's
    // release afterwards logs nothing.
    driver.gui().open(&driver.plugin(), driver.windowServices()); // a new editor replaces it
    EXPECT_EQ(log.take(), "e4");
    driver.mouseUp(4, 0);
    EXPECT_EQ(log.take(), "");
}

} // namespace
} // namespace tinelo
