// The toolkit through the headless editor, on a small test panel: painting only what is
// invalid, mouse capture and routing, wheel and keyboard focus, tooltips, transitions, menus,
// paramAt, and the safe forms of the faults the toolkit mends.
#include <gtest/gtest.h>

#include <string>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "tests/support/GoldenImage.h"
#include "tests/toolkit/ToolkitPanel.h"

namespace tinelo::test {
namespace {

constexpr std::uint32_t kBackground = 0x203040;
constexpr std::int32_t kKeyBackspace = 8, kKeyReturn = 13, kKeyEscape = 27, kKeyLeft = 37;

class Toolkit : public testing::Test, public ToolkitPanel {
protected:
    std::uint32_t pixel(const std::vector<std::uint32_t>& image, std::int32_t x, std::int32_t y) {
        return image[std::size_t(y) * std::size_t(width()) + std::size_t(x)];
    }

    void doubleClick(std::int32_t x, std::int32_t y) {
        driver.click(x, y);
        driver.click(x, y);
    }
};

// Counts the begin and end of edit gestures that reach the host.
struct GestureCounter {
    int begins = 0, ends = 0;
    static std::int32_t begin(PluginInterface*, void* context, const char*, void*, std::int32_t,
                              std::int32_t) {
        ++static_cast<GestureCounter*>(context)->begins;
        return 1;
    }
    static std::int32_t end(PluginInterface*, void* context, const char*, void*, std::int32_t,
                            std::int32_t) {
        ++static_cast<GestureCounter*>(context)->ends;
        return 1;
    }
};

TEST_F(Toolkit, OnlyInvalidAreasAreRepainted) {
    const auto before = image();
    EXPECT_EQ(image(), before) << "a paint with nothing invalid changes nothing";

    // A mark drawn straight onto the screen survives until its area is repainted.
    ASSERT_EQ(run("var mp = Painter(screen); mp.setColor(0xFF0000); mp.rect(200, 140, 4, 4);"
                  "mp.fill(); mp.destroy(); slider.setValue(0.2);"),
              "");
    const auto after = image();
    EXPECT_EQ(pixel(after, 201, 141), 0xFF0000u);
    const Box sliderBox{10, 10, 16, 112}, mark{200, 140, 4, 4};
    const auto changed = differingPixels(before, after, width());
    EXPECT_FALSE(changed.empty());
    for (const Box& p : changed)
        EXPECT_TRUE(sliderBox.contains(p.x, p.y) || mark.contains(p.x, p.y))
            << "changed at " << p.x << "," << p.y;

    // updateRegion repaints its rectangle even though no widget is invalid.
    ASSERT_EQ(run("updateRegion(198, 138, 10, 10);"), "");
    const auto cleaned = image();
    EXPECT_EQ(pixel(cleaned, 201, 141), kBackground);
    for (const Box& p : differingPixels(after, cleaned, width()))
        EXPECT_TRUE(mark.contains(p.x, p.y)) << "changed at " << p.x << "," << p.y;

    // Hiding a widget repaints what lies under it.
    ASSERT_EQ(run("button.visible = false;"), "");
    const auto hidden = image();
    for (std::int32_t y = 30; y < 50; ++y)
        for (std::int32_t x = 84; x < 144; ++x)
            ASSERT_EQ(pixel(hidden, x, y), kBackground) << x << "," << y;
}

TEST_F(Toolkit, SliderDragCapturesTheMouseAndSetsItsParameter) {
    GestureCounter gestures;
    driver.plugin().setHostCallback(HOST_BEGIN_EDIT, GestureCounter::begin, &gestures);
    driver.plugin().setHostCallback(HOST_END_EDIT, GestureCounter::end, &gestures);
    // 100 pixels of travel; at 0.5 the knob spans y 60 to 71.
    ASSERT_EQ(run("slider.setValue(0.5);"), "");
    gestures = GestureCounter{}; // that set was a gesture of its own
    driver.mouseMove(18, 66);
    driver.mouseDown(18, 66);
    driver.mouseMove(18, 46);
    EXPECT_NEAR(parameter("ogain"), 0.7f, 1e-4f);
    driver.mouseMove(200, 36); // far outside the slider: the capture keeps the drag going
    EXPECT_NEAR(parameter("ogain"), 0.8f, 1e-4f);
    // Past the top the value stays 1; it moves again from where the top was reached (y 16).
    driver.mouseMove(18, -100);
    EXPECT_EQ(parameter("ogain"), 1.0f);
    driver.mouseMove(18, 26);
    EXPECT_NEAR(parameter("ogain"), 0.9f, 1e-4f);
    driver.mouseUp(18, 26);
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
    EXPECT_EQ(eval("mouseGrabber.len()"), "0");

    // Shift: 3.6 times slower.
    driver.setModifiers(MODIFIER_SHIFT);
    driver.drag(18, 40, 18, 4, 4);
    EXPECT_NEAR(parameter("ogain"), 1.0f, 1e-4f) << "still at the top";
    driver.drag(18, 30, 18, 66, 4); // 36 pixels move it as far as 10 would
    EXPECT_NEAR(parameter("ogain"), 0.9f, 1e-4f);
    // Control (the platform's shortcut key) on the press resets to the default at once.
    driver.setModifiers(MODIFIER_CONTROL);
    driver.click(18, 40);
    EXPECT_EQ(parameter("ogain"), driver.plugin().getParameterDefault(parameterIndex("ogain")));
    EXPECT_EQ(gestures.begins, 4);
    EXPECT_EQ(gestures.ends, 4);
}

TEST_F(Toolkit, WheelGoesToTheWidgetOfTheLastTakenPress) {
    const float start = parameter("freq");
    driver.mouseWheel(50, 60, 0.0f, 1.0f);
    EXPECT_EQ(parameter("freq"), start) << "no press yet: nobody has the wheel";

    driver.click(50, 100);                    // on the text slider
    driver.mouseWheel(200, 150, 0.0f, -2.0f); // the pointer elsewhere
    EXPECT_NEAR(parameter("freq"), start - 0.072f, 1e-4f);
    driver.setModifiers(MODIFIER_SHIFT);
    driver.mouseWheel(200, 150, 0.0f, 1.0f);
    EXPECT_NEAR(parameter("freq"), start - 0.062f, 1e-4f);
}

TEST_F(Toolkit, EditLabelHoldsTheKeyboardWhileEditing) {
    RecordingOSInterface& os = *driver.windowServices();
    EXPECT_FALSE(driver.keyDown(kKeyLeft)) << "no widget holds the keyboard";

    doubleClick(190, 16);
    EXPECT_EQ(eval("keyboardGrabber == edit"), "true");
    ASSERT_EQ(os.modalCalls, std::vector<bool>{true});
    EXPECT_TRUE(driver.textInput("12")); // replaces the selected text
    EXPECT_TRUE(driver.keyDown(kKeyLeft));
    EXPECT_TRUE(driver.textInput("x"));
    EXPECT_EQ(eval("edit.text"), "1x2");
    EXPECT_FALSE(driver.textInput("\t\x7f")) << "only printable characters are taken";
    EXPECT_TRUE(driver.keyDown(kKeyBackspace));
    driver.setModifiers(MODIFIER_SHIFT);
    EXPECT_TRUE(driver.textInput("y"));
    EXPECT_EQ(eval("edit.text"), "1Y2");

    ASSERT_EQ(run("edited <- null; edit.onChange = function(obj) { ::edited = obj.text; };"), "");
    EXPECT_TRUE(driver.keyDown(kKeyReturn));
    EXPECT_EQ(eval("edited + \" \" + edit.visible + \" \" + (keyboardGrabber == null)"),
              "1Y2 false true");
    EXPECT_EQ(os.modalCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(eval("mouseGrabber.len()"), "0");

    // Escape closes without applying; so does a press outside the label.
    ASSERT_EQ(run("edit.visible = true; edited = \"\";"), "");
    doubleClick(190, 16);
    EXPECT_TRUE(driver.keyDown(kKeyEscape));
    ASSERT_EQ(run("edit.visible = true;"), "");
    doubleClick(190, 16);
    driver.click(100, 140);
    EXPECT_EQ(eval("edited + \"|\" + (keyboardGrabber == null) + \" \" + edit.visible"),
              "|true false");
    EXPECT_EQ(os.modalCalls, (std::vector<bool>{true, false, true, false, true, false}));
}

// A double click on the text slider's knob opens an editor over the knob, in the slider's
// parent; Return applies the typed text to the parameter.
TEST_F(Toolkit, TextSliderEditsItsValueInPlace) {
    const std::int32_t index = parameterIndex("freq");
    char typed[256] = {};
    driver.plugin().getParameterEditText(index, typed, 0.25f);
    ASSERT_EQ(run("tvslider.setValue(0.5);"), "");
    doubleClick(50, 70); // the knob spans y 58 to 73
    EXPECT_EQ(eval("tvslider.editLabel.visible + \" \" + tvslider.editLabel.x + \" \" +"
                   "tvslider.editLabel.y + \" \" + (keyboardGrabber == tvslider.editLabel)"),
              "true 39 58 true");
    EXPECT_TRUE(driver.textInput(typed));
    EXPECT_TRUE(driver.keyDown(kKeyReturn));
    EXPECT_NEAR(parameter("freq"), 0.25f, 0.01f);
    EXPECT_EQ(eval("tvslider.editLabel.visible + \" \" + tvslider.visible"), "false true");
}

TEST_F(Toolkit, TooltipAppearsAfterItsDelayAndFadesAway) {
    const auto plain = image();
    driver.mouseMove(110, 40); // over the button
    driver.tick(29);
    EXPECT_EQ(eval("tooltipWidget.visible"), "false");
    driver.tick(2);
    EXPECT_EQ(eval("tooltipWidget.visible"), "true");
    const auto shown = image();
    EXPECT_EQ(pixel(shown, 140, 63), 0xFFFFE1u) << "the tooltip below right of the pointer";

    driver.mouseMove(200, 140);
    EXPECT_EQ(eval("tooltipWidget.visible"), "false");
    EXPECT_EQ(eval("classOf(mainWidget.children.top())"), "ModalFadeout");
    EXPECT_NE(image(), plain) << "fading";
    driver.tick(20);
    EXPECT_EQ(eval("classOf(mainWidget.children.top())"), "ComboBoxMenu");
    EXPECT_TRUE(differingPixels(image(), plain, width(), 0).empty());
}

TEST_F(Toolkit, TransitionsFinishAfterTheirTickCount) {
    struct Case {
        const char* start;
        int lastTickSeen; // the effect is still there after this many ticks
        int gone;         // and gone after this many
    };
    // Frames 0.7^13 and 0.8^21 are the first at or below 0.01; fades act on even frames only.
    for (const Case& c :
         {Case{"fadeoutRect(0, 0, 240, 160)", 12, 15}, Case{"wipeRect(0, 0, 240, 160)", 13, 14},
          Case{"zoomoutRect(0, 0, 240, 160)", 20, 23}, Case{"flyinRect(0, 0, 240, 160)", 12, 15}}) {
        const auto plain = image();
        ASSERT_EQ(run(std::string("var effect = ") + c.start + "; label.visible = false;"), "");
        const std::string count = eval("mainWidget.children.len()");
        driver.tick(c.lastTickSeen);
        EXPECT_EQ(eval("mainWidget.children.len()"), count) << c.start;
        driver.tick(c.gone - c.lastTickSeen);
        EXPECT_NE(eval("mainWidget.children.len()"), count) << c.start;
        const auto after = image();
        for (const Box& p : differingPixels(plain, after, width()))
            EXPECT_TRUE((Box{84, 10, 60, 14}.contains(p.x, p.y))) << c.start;
        ASSERT_EQ(run("label.visible = true;"), "");
    }
}

TEST_F(Toolkit, ComboBoxOpensSelectsAndCloses) {
    // The list opens below the box at y 49, 20 pixels a row.
    driver.click(190, 38);
    EXPECT_EQ(eval("combo.menu.visible + \" \" + combo.menu.y"), "true 49");
    driver.mouseMove(190, 60);
    driver.mouseMove(190, 95);
    EXPECT_EQ(eval("combo.menu.visible + \" \" + combo.hoverItemText()"), "true Three")
        << "a click that did not move leaves the list open";
    driver.click(190, 95);
    EXPECT_EQ(eval("combo.menu.visible + \" \" + combo.currentItemText() + \" \" + comboChanges"),
              "false Three 1");
    EXPECT_EQ(eval("mouseGrabber.len() + \" \" + combo.pressed"), "0 false");

    // Press, drag onto a row, release: that row.
    driver.drag(190, 38, 190, 60, 4);
    EXPECT_EQ(eval("combo.menu.visible + \" \" + combo.currentItemText() + \" \" + comboChanges"),
              "false One 2");

    // A click outside the open list closes it without a change.
    driver.click(190, 38);
    driver.click(20, 150);
    EXPECT_EQ(eval("combo.menu.visible + \" \" + combo.currentItemText() + \" \" + comboChanges"),
              "false One 2");

    // Stepping stays within the list.
    ASSERT_EQ(run("combo.previousItem(); combo.nextItem(); combo.nextItem(); combo.nextItem();"),
              "");
    EXPECT_EQ(eval("combo.currentItemText() + \" \" + comboChanges"), "Three 6");
}

TEST_F(Toolkit, CascadingMenuOpensFoldersAndReportsTheFullText) {
    driver.click(110, 40); // the button opens the menu at (84, 52): Keys/, Pads/, Init
    EXPECT_EQ(eval("menu.items.len() + \" \" + mouseGrabber.len()"), "3 1");
    driver.mouseMove(100, 60);
    EXPECT_EQ(eval("menu.childMenu.items[0] + \" \" + menu.childMenu.x"),
              "Rhodes " + eval("menu.x + menu.w - 1"));
    driver.mouseMove(100, 80); // over Pads/: its child replaces the one of Keys/
    EXPECT_EQ(eval("menu.childMenu.items[0]"), "Warm");

    // Press on Keys/, drag into its child, release on Wurly.
    const std::string childX = eval("menu.x + menu.w + 10");
    const std::int32_t cx = std::atoi(childX.c_str());
    driver.mouseDown(100, 60);
    driver.mouseMove(cx, 61);
    driver.mouseMove(cx, 75);
    driver.mouseUp(cx, 75);
    EXPECT_EQ(eval("chosen"), "Keys/Wurly");
    EXPECT_EQ(eval("mouseGrabber.len() + \" \" + (menu.parentWidget == null)"), "0 true");
    driver.tick();

    // A press outside closes the menu without a choice.
    driver.click(110, 40);
    driver.click(20, 150);
    EXPECT_EQ(eval("chosen + \" \" + mouseGrabber.len() + \" \" + (menu.parentWidget == null)"),
              "Keys/Wurly 0 true");
}

// Writing a button's text shows at the next paint.
TEST_F(Toolkit, ButtonTextWriteRepaints) {
    const auto before = image();
    ASSERT_EQ(run("button.text = \"Other\";"), "");
    const Box buttonBox{84, 30, 60, 20};
    const auto changed = differingPixels(before, image(), width());
    EXPECT_FALSE(changed.empty()) << "the new text is drawn";
    for (const Box& p : changed)
        EXPECT_TRUE(buttonBox.contains(p.x, p.y)) << "changed at " << p.x << "," << p.y;
}

// A label is drawn into its parent's cache image; hiding it repaints the parent without it.
TEST_F(Toolkit, HiddenStaticContentLeavesItsParent) {
    ASSERT_EQ(run(R"(
        class Plate extends Widget {
            function paint(p) { p.setColor(0x000080); p.rect(0, 0, w, h); p.fill(); }
        }
        plate <- Plate(mainWidget);
        plate.setGeometry(20, 130, 100, 24);
        caption <- Label(plate, "HELLO");
        caption.color = 0xFFFFFF;
        caption.setGeometry(0, 0, 100, 24);
    )"),
              "");
    image();
    ASSERT_EQ(run("caption.visible = false;"), "");
    const auto hidden = image();
    for (std::int32_t y = 130; y < 154; ++y)
        for (std::int32_t x = 20; x < 120; ++x)
            ASSERT_EQ(pixel(hidden, x, y), 0x000080u) << x << "," << y;
}

TEST_F(Toolkit, ParamAtAnswersTheParameterUnderAPoint) {
    EXPECT_EQ(driver.gui().paramAt(18, 60), parameterIndex("ogain"));
    EXPECT_EQ(driver.gui().paramAt(50, 60), parameterIndex("freq"));
    EXPECT_EQ(driver.gui().paramAt(100, 40), -1) << "a widget without a parameter";
    EXPECT_EQ(driver.gui().paramAt(-5, 300), -1) << "no widget";
}

// Events do not reach widgets that have left the tree, and the routing survives handlers
// that remove widgets.
TEST_F(Toolkit, RemovedWidgetsGetNoEvents) {
    ASSERT_EQ(run(R"(
        wheeled <- false;
        class Vanishing extends Widget {
            function mouseDown(x, y, b) { destroy(); return true; }
            function mouseWheel(x, y, axis, distance) { ::wheeled = true; return true; }
        }
        class Sweeper extends Widget {
            function mouseDown(x, y, b) {
                foreach (c in clone par.children) if (c != this) c.destroy();
                return false;
            }
        }
        vanishing <- Vanishing(mainWidget);
        vanishing.setGeometry(200, 100, 20, 20);
    )"),
              "");
    driver.click(210, 110);
    driver.mouseWheel(210, 110, 0.0f, 1.0f);
    EXPECT_EQ(eval("wheeled + \" \" + (wheelFocus == null)"), "false true");

    // The edited label goes while it holds the keyboard: the host leaves its modal state.
    doubleClick(190, 16);
    ASSERT_EQ(run("edit.destroy();"), "");
    EXPECT_EQ(driver.windowServices()->modalCalls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(driver.keyDown(kKeyLeft));

    // A handler that removes its siblings while the press is routed past them.
    ASSERT_EQ(run("var s = Sweeper(mainWidget); s.setGeometry(0, 0, 240, 160);"), "");
    driver.click(120, 80);
    EXPECT_EQ(eval("lastClickPoint[0] + \" \" + mainWidget.children.len()"), "120 1");
}

TEST_F(Toolkit, ZeroSizesAndRangesDoNoHarm) {
    // A knob as tall as its slider leaves nothing to drag.
    ASSERT_EQ(run("slider.setGeometry(10, 10, 16, 12); slider.setValue(0.5);"), "");
    driver.drag(18, 15, 18, 5, 2);
    EXPECT_NEAR(parameter("ogain"), 0.5f, 1e-4f);
    EXPECT_EQ(eval("lastClickPoint[0]"), "18") << "the events ran to their end";
    EXPECT_EQ(eval("unmapLinear(5, 0, 10) + \" \" + unmapLinear(3, 4, 4) + \" \" +"
                   "unmapVol(15, 0, 10) + \" \" + unmapLog(2, 2, 2)"),
              "0.5 0 1 0");
    ASSERT_EQ(run("combo.menu.selectedIndex = 9;"), "");
    EXPECT_EQ(eval("combo.currentItemText() + \"|\" + withoutLast(\"x\", 2)"), "|");
}

// A FunctionList calls its functions in order with the caller's `this` and answers the last
// result; + and - make new lists.
TEST_F(Toolkit, FunctionListCallsEachFunction) {
    ASSERT_EQ(run(R"(
        log <- "";
        var a = function(x) { ::log += "a" + x; return 1; };
        var b = function(x) { ::log += "b" + x; return 2; };
        list <- FunctionList(a, null, FunctionList(b));
        longer <- list + a;
        shorter <- longer - a;
        result <- list(7);
    )"),
              "");
    EXPECT_EQ(eval("log + \" \" + result + \" \" + longer.len() + \" \" + shorter.len() + \" \" +"
                   "list.len() + \" \" + (shorter[1] == longer[1])"),
              "a7b7 2 3 2 2 true");
    EXPECT_EQ(run("FunctionList(1);"), "ERROR: Invalid parameters to the constructor");
    EXPECT_EQ(run("list.resize(1, 2, 3);"), "ERROR: Wrong number of parameters to resize()");
}

// The stored GUI script: the toolkit's main has run in the editor's VM.
TEST(StoredScript, ToolkitLoadsInTheEditor) {
    EditorDriver driver;
    ASSERT_NE(driver.gui().getEditor()->getVM(), nullptr);
    // Loading ends by asking for the arrow cursor.
    ASSERT_FALSE(driver.windowServices()->cursors.empty());
    EXPECT_EQ(driver.windowServices()->cursors.front(), CURSOR_ARROW);
}

// The look of the controls: the panel with a few more of them and the combo box's list open,
// against a golden image.
TEST_F(Toolkit, ControlsLookAsReviewed) {
    ASSERT_EQ(run(R"(
        var toggle = ToggleButton(mainWidget); toggle.text = "Toggle";
        toggle.setGeometry(150, 120, 60, 18); toggle.checked = true;
        var preset = PresetButton(mainWidget); preset.text = "Preset";
        preset.setGeometry(84, 120, 60, 16);
        TPLabel(mainWidget, "Caption").moveTo(84, 140);
        var box = ValueBox(mainWidget); box.setGeometry(150, 140, 60, 14); box.bindParam("q");
    )"),
              "");
    driver.click(190, 38);
    driver.mouseMove(190, 60);
    driver.mouseMove(190, 75);
    EXPECT_EQ(compareWithGolden(RgbImage{width(), height(), image()},
                                TINELO_TOOLKIT_TESTS "/golden/controls.png"),
              "");
}

} // namespace
} // namespace tinelo::test
