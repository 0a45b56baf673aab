// The instrument's panel through the headless editor on a real instrument: its look, its
// sliders and fields against the instrument's parameters, the factory and user presets and
// the reverb pop-up.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <sstream>

#include "editor/EditGestures.h"
#include "editor/OSInterface.h"
#include "plugin/PluginInterface.h"
#include "tests/panel/PanelEditor.h"
#include "tests/support/EditLog.h"
#include "tests/support/ManualClock.h"
#include "tools/presetgen/FactoryPresets.h"

namespace tinelo::test {
namespace {

constexpr std::int32_t kReturn = 13;
constexpr std::int32_t kModifierShift = 1;

// The script finds the widgets that are not globals of the panel.
constexpr const char* kFinders = R"(
    ::childOfClass <- function(cls) {
        foreach (child in ::mainWidget.children) {
            if (child instanceof cls && child.enabled)
                return child;
        }
        return null;
    };
    ::countOfClass <- function(cls) {
        var n = 0;
        foreach (child in ::mainWidget.children) {
            if (child instanceof cls)
                n++;
        }
        return n;
    };
)";

class Panel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(panel.run(kFinders)); }

    std::array<float, kFactoryPresetParamCount> parameters() {
        std::array<float, kFactoryPresetParamCount> values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = panel.parameter(kFactoryPresetParamIds[i]);
        return values;
    }

    void setAllParameters(float value) {
        for (const char* id : kFactoryPresetParamIds)
            panel.setParameter(id, value);
    }

    // The centre of a widget given by a script expression, in screen coordinates.
    std::pair<std::int32_t, std::int32_t> centreOf(const std::string& widget) {
        return {std::stoi(panel.eval(widget + ".globalX() + " + widget + ".w / 2")),
                std::stoi(panel.eval(widget + ".globalY() + " + widget + ".h / 2"))};
    }

    void clickButtonOf(const std::string& dialog, int index) {
        const auto [x, y] = centreOf(dialog + ".children[" + std::to_string(index) + "]");
        panel.clickAt(x, y);
        panel.driver.tick(2);
    }

    // The instrument's state as a host saves it.
    std::string instrumentState() {
        void* data = nullptr;
        const std::int32_t size = panel.driver.plugin().getState(&data);
        std::string bytes(static_cast<const char*>(data), std::size_t(size > 0 ? size : 0));
        panel.driver.plugin().freeState(data);
        return bytes;
    }

    TemporaryHome home; // before the panel: the preset library looks for folders from HOME
    PanelEditor panel;
};

// ---- the look ---------------------------------------------------------------------------

TEST_F(Panel, OpensAsReviewed) {
    panel.driver.tick(8);
    EXPECT_EQ(panel.compareWithGolden("opened"), "");
}

TEST_F(Panel, ShowsALoadedPresetAsReviewed) {
    panel.openMenu("factoryPresets");
    panel.chooseRow(2);
    panel.driver.mouseMove(470, 5);
    panel.driver.tick(12);
    EXPECT_EQ(panel.eval("childOfClass(FrontPresetFlash).text"), "Click Piano");
    EXPECT_EQ(panel.compareWithGolden("preset-loaded"), "");
}

// The pop-up slides open; a click beside it closes it and also reaches the slider under it.
TEST_F(Panel, OpensTheReverbPopUpAsReviewedAndClosesOnAClickBesideIt) {
    const auto [bx, by] = centreOf("reverbButton");
    panel.clickAt(bx, by);
    panel.driver.mouseMove(470, 5);
    panel.driver.tick(30);
    ASSERT_EQ(panel.eval("childOfClass(ReverbDialog).y + \",\" + childOfClass(ReverbDialog).h"),
              "102,133");
    EXPECT_EQ(panel.compareWithGolden("reverb-open"), "");

    const float cutoff = panel.parameter("freq");
    const auto [sx, sy] = centreOf("slCutoff");
    panel.driver.drag(sx, sy, sx, sy + 10, 2);
    panel.driver.tick(2);
    EXPECT_EQ(panel.eval("countOfClass(ReverbDialog)"), "0");
    EXPECT_NEAR(panel.parameter("freq"), cutoff - 10.0f / 102.0f, 1e-5f);
}

TEST_F(Panel, OpensTheSaveDialogAsReviewed) {
    const auto [x, y] = centreOf("savePreset");
    panel.clickAt(x, y);
    panel.driver.mouseMove(470, 5);
    panel.driver.tick(22);
    ASSERT_EQ(panel.eval("keyboardGrabber == childOfClass(SaveDialog).editBox"), "true");
    EXPECT_EQ(panel.compareWithGolden("save-dialog"), "");
}

// ---- sliders and curves -----------------------------------------------------------------

struct Control {
    const char* widget; // script expression
    const char* id;     // its parameter
    bool horizontal;
    float travel; // pixels over the whole range
    bool inReverbPopUp;
};

constexpr std::array<Control, 15> kControls = {{
    {"slDecay", "rel1", false, 102.0f, false},
    {"slRelease", "rel2", false, 102.0f, false},
    {"slCutoff", "freq", false, 102.0f, false},
    {"slQ", "q", false, 102.0f, false},
    {"slRoom", "room", false, 102.0f, false},
    {"slRoomSize", "roomsize", false, 102.0f, false},
    {"slVolume", "ogain", false, 102.0f, false},
    {"slDynamics", "vcurve", true, 140.0f, false},
    {"slDrive", "dcurve", true, 140.0f, false},
    {"slDriveAmount", "dgain", true, 140.0f, false},
    {"velocityCurve", "vcurve", true, 200.0f, false},
    {"driveCurve", "dcurve", true, 200.0f, false},
    {"childOfClass(ReverbDialog).slRevLength", "revlength", true, 140.0f, true},
    {"childOfClass(ReverbDialog).slDamping", "damping", true, 140.0f, true},
    {"childOfClass(ReverbDialog).slRevAmount", "revamount", true, 140.0f, true},
}};

// A drag of 20 pixels moves the value by 20 / travel toward the middle of the range and sets
// no other parameter. A value the host sets shows within four ticks, in the slider and in its
// text field.
TEST_F(Panel, EachControlSetsExactlyItsParameterAndFollowsTheHost) {
    for (const Control& control : kControls) {
        SCOPED_TRACE(control.widget);
        if (control.inReverbPopUp && panel.eval("countOfClass(ReverbDialog)") == "0") {
            const auto [bx, by] = centreOf("reverbButton");
            panel.clickAt(bx, by);
            panel.driver.tick(30);
        }
        const std::string widget = control.widget;
        const auto before = parameters();
        const float start = panel.parameter(control.id);
        const int towardMiddle = start > 0.5f ? -20 : 20;
        const auto [x, y] = centreOf(widget);
        if (control.horizontal)
            panel.driver.drag(x, y, x + towardMiddle, y, 4);
        else
            panel.driver.drag(x, y, x, y - towardMiddle, 4);

        const auto after = parameters();
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (kFactoryPresetParamIds[i] == std::string(control.id))
                EXPECT_NEAR(after[i], start + float(towardMiddle) / control.travel, 1e-5f);
            else
                EXPECT_EQ(after[i], before[i]) << kFactoryPresetParamIds[i];
        }

        panel.setParameter(control.id, 0.25f);
        panel.driver.tick(4);
        panel.image();
        const bool isCurve = widget.find("Curve") != std::string::npos;
        EXPECT_EQ(panel.eval(widget + (isCurve ? ".oldValue" : ".lastPaintedValue")), "0.25");
        if (!isCurve) {
            EXPECT_EQ(panel.eval(widget + ".editBox.text == " + widget +
                                 ".editBox.processText(getParamString(" +
                                 std::to_string(panel.parameterIndex(control.id)) + "))"),
                      "true");
        }
    }
}

// Past the top the value stays at 1 until the pointer comes back to where the top was
// reached; Shift makes a drag four times slower; a double click sets the default; a state
// change repaints the velocity curve at once.
TEST_F(Panel, SlidersStopAtTheirEndsAndKnowTheirDefault) {
    const auto [x, y] = centreOf("slDecay");
    const float start = panel.parameter("rel1");
    const float reachedTopAt = float(y) - (1.0f - start) * 102.0f;
    panel.driver.mouseMove(x, y);
    panel.driver.mouseDown(x, y);
    panel.driver.mouseMove(x, y - 60);
    EXPECT_EQ(panel.parameter("rel1"), 1.0f);
    panel.driver.mouseMove(x, std::int32_t(reachedTopAt) - 3);
    EXPECT_EQ(panel.parameter("rel1"), 1.0f);
    panel.driver.mouseMove(x, std::int32_t(reachedTopAt) + 10);
    EXPECT_NEAR(panel.parameter("rel1"),
                1.0f - (std::int32_t(reachedTopAt) + 10 - reachedTopAt) / 102.0f, 1e-5f);
    panel.driver.mouseUp(x, y);

    const float q = panel.parameter("q");
    const auto [qx, qy] = centreOf("slQ");
    panel.driver.setModifiers(kModifierShift);
    panel.driver.drag(qx, qy, qx, qy - 40, 4);
    panel.driver.setModifiers(0);
    EXPECT_NEAR(panel.parameter("q"), q + 10.0f / 102.0f, 1e-5f);

    panel.driver.tick(30); // no double click with the last press
    panel.clickAt(qx, qy);
    panel.clickAt(qx, qy);
    EXPECT_EQ(panel.parameter("q"),
              panel.driver.plugin().getParameterDefault(panel.parameterIndex("q")));

    panel.setParameter("vcurve", 0.9f);
    panel.driver.updateParams();
    panel.image();
    EXPECT_EQ(panel.eval("velocityCurve.oldValue"), "0.9");
}

// The wheel moves the slider or curve over which the pointer last moved, also once the
// pointer has left it; one unit like one pixel of drag (upward and rightward: larger). Before
// any control was hovered it does nothing.
TEST_F(Panel, TheWheelMovesTheLastHoveredControl) {
    const auto before = parameters();
    panel.driver.mouseWheel(240, 20, 0.0f, 3.0f);
    EXPECT_EQ(parameters(), before);

    const struct {
        const char* widget;
        const char* id;
        float travel;
    } cases[] = {{"slRelease", "rel2", 102.0f},
                 {"slDynamics", "vcurve", 140.0f},
                 {"driveCurve", "dcurve", 200.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget);
        const float start = panel.parameter(c.id);
        const auto [x, y] = centreOf(c.widget);
        panel.driver.mouseMove(x, y);
        panel.driver.mouseMove(240, 20); // onto the background
        panel.driver.mouseWheel(240, 20, 0.0f, 5.0f);
        EXPECT_NEAR(panel.parameter(c.id), start + 5.0f / c.travel, 1e-5f);
    }
}

// Every edit of the user's reaches the host inside an edit gesture: a drag on each kind of
// control from its press to its release, a double click's reset, a burst of wheel turns and a
// typed value each in one of their own. A preset the user loads is no edit: it changes the
// parameters outside any gesture.
TEST_F(Panel, EveryEditOfTheUsersReachesTheHostInsideAGesture) {
    ManualClock clock; // times the burst of wheel turns
    ASSERT_EQ(kFactoryPresetParamIds.size(), std::size_t(13));
    for (std::size_t i = 0; i < kFactoryPresetParamIds.size(); ++i)
        ASSERT_EQ(panel.parameterIndex(kFactoryPresetParamIds[i]), std::int32_t(i));
    EditLog log(panel.driver.plugin(),
                [](std::int32_t index) { return kFactoryPresetParamIds.at(std::size_t(index)); });
    setAllParameters(0.5f);
    log.take();

    for (const char* widget : {"slDecay", "slDynamics", "driveCurve"}) {
        const auto [x, y] = centreOf(widget);
        panel.driver.drag(x, y, x + 10, y - 10, 4);
        panel.driver.tick(30); // no double click with the next press
    }
    EXPECT_EQ(log.take(), "brel1 crel1 erel1 bvcurve cvcurve evcurve bdcurve cdcurve edcurve");

    const auto [qx, qy] = centreOf("slQ");
    panel.clickAt(qx, qy);
    panel.clickAt(qx, qy);
    EXPECT_EQ(log.take(), "bq eq bq cq eq");

    const auto [rx, ry] = centreOf("slRelease");
    panel.driver.mouseMove(rx, ry);
    for (int turn = 0; turn < 3; ++turn)
        panel.driver.mouseWheel(rx, ry, 0.0f, 1.0f);
    ManualClock::advance(EditGestures::kWheelPauseMilliseconds); // a pause
    panel.driver.tick();
    EXPECT_EQ(log.take(), "brel2 crel2 erel2");

    const auto [fx, fy] = centreOf("slCutoff.editBox");
    panel.clickAt(fx, fy);
    panel.driver.textInput("500");
    panel.driver.keyDown(kReturn);
    EXPECT_EQ(log.take(), "bfreq cfreq efreq");

    panel.driver.tick(30);
    panel.openMenu("factoryPresets");
    panel.chooseRow(2);
    panel.driver.tick(2);
    const std::string loaded = log.take();
    std::istringstream words(loaded);
    int changes = 0;
    for (std::string word; words >> word; ++changes)
        EXPECT_EQ(word[0], 'c') << loaded;
    EXPECT_GT(changes, 1);
}

// ---- text fields ------------------------------------------------------------------------

// A click gives the field the keyboard with the value selected; typed text replaces it and
// Enter hands it to the instrument's own parse. Characters that a file name could not hold
// are refused when typed. Text the instrument refuses changes nothing, and the field shows
// the parameter's text again.
TEST_F(Panel, TypedValuesGoThroughTheInstrumentsParse) {
    const std::int32_t freq = panel.parameterIndex("freq");
    const auto [x, y] = centreOf("slCutoff.editBox");
    panel.driver.mouseMove(x, y);
    panel.driver.mouseDown(x, y);
    panel.driver.mouseMove(x, y + 1); // the hand shakes a little during the click
    panel.driver.mouseUp(x, y + 1);
    EXPECT_EQ(panel.eval("keyboardGrabber == slCutoff.editBox"), "true");
    EXPECT_EQ(panel.eval("slCutoff.editBox.selectedText() == getParamToEdit(" +
                         std::to_string(freq) + ")"),
              "true");
    EXPECT_FALSE(panel.driver.textInput("*"));
    EXPECT_FALSE(panel.driver.textInput(":"));
    EXPECT_TRUE(panel.driver.textInput("500"));
    panel.setParameter("freq", 0.9f); // the host, meanwhile: the typed text stays
    panel.driver.tick(4);
    EXPECT_EQ(panel.eval("slCutoff.editBox.text"), "500");
    EXPECT_TRUE(panel.driver.keyDown(kReturn));
    EXPECT_EQ(panel.driver.plugin().getParameter(freq),
              panel.driver.plugin().parseParameter(freq, "500"));
    EXPECT_EQ(panel.eval("keyboardGrabber == null"), "true");
    EXPECT_EQ(panel.driver.windowServices()->modalCalls, (std::vector<bool>{true, false}));

    const float before = panel.parameter("freq");
    panel.clickAt(x, y);
    panel.driver.textInput("no number");
    panel.driver.keyDown(kReturn);
    panel.driver.tick(4);
    EXPECT_EQ(panel.parameter("freq"), before);
    EXPECT_EQ(panel.eval("slCutoff.editBox.text == getParamString(" + std::to_string(freq) + ")"),
              "true");
}

// The editing keys of a field, step by step: typed text replaces the selection, the arrows
// move or (with Shift) extend it, the clipboard keys go with the script's Control bit (the
// host's Command key), and Escape gives the field up.
TEST_F(Panel, TextFieldsEditWithTheirKeys) {
    constexpr std::int32_t kControl = 8;
    const struct Step {
        std::int32_t modifiers;
        std::int32_t key; // 0: type `text` instead
        const char* text;
        const char* expected; // the field's text, "|", its selection [start, end, caret]
    } steps[] = {
        {0, 0, "abc", "abc|3,3,3"},
        {0, 37, "", "abc|2,2,2"},              // left
        {kModifierShift, 37, "", "abc|1,2,1"}, // Shift+left
        {kControl, 67, "", "abc|1,2,1"},       // copy "b"
        {0, 35, "", "abc|3,3,3"},              // end
        {kControl, 86, "", "abcb|4,4,4"},      // paste
        {0, 36, "", "abcb|0,0,0"},             // home
        {0, 46, "", "bcb|0,0,0"},              // delete
        {kModifierShift, 35, "", "bcb|0,3,3"}, // Shift+end
        {kControl, 88, "", "|0,0,0"},          // cut
        {kControl, 86, "", "bcb|3,3,3"},       // paste
        {0, 8, "", "bc|2,2,2"},                // backspace
        {kControl, 65, "", "bc|0,2,2"},        // select all
        {0, 0, "\x01", "bc|0,2,2"},            // control characters are refused
    };
    const auto [x, y] = centreOf("slQ.editBox");
    panel.clickAt(x, y);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        panel.driver.setModifiers(step.modifiers);
        if (step.key != 0)
            panel.driver.keyDown(step.key);
        else
            panel.driver.textInput(step.text);
        EXPECT_EQ(panel.eval("slQ.editBox.text + \"|\" + slQ.editBox.sel()[0] + \",\" + "
                             "slQ.editBox.sel()[1] + \",\" + slQ.editBox.sel()[2]"),
                  step.expected);
    }
    panel.driver.setModifiers(0);
    EXPECT_TRUE(panel.driver.keyDown(27)); // escape
    panel.driver.tick(4);
    EXPECT_EQ(panel.eval("keyboardGrabber == null && slQ.editBox.text == getParamString(" +
                         std::to_string(panel.parameterIndex("q")) + ")"),
              "true");
}

// A field holds no more than an entry needs: the rest of a long paste, and whatever is typed
// into a full field, is refused quietly (measuring every prefix of a text of thousands of
// characters after every keystroke held the host's user-interface thread for minutes). It
// measures only what changed, and its offsets stay those a full measuring gives.
TEST_F(Panel, TextFieldsHoldWhatAnEntryNeedsAndMeasureOnlyWhatChanged) {
    const std::string offsetsRight = R"((function(f) {
        var mp = Painter(f.dummyImage);
        mp.setFont(f.font[0], f.font[1], f.font[2]);
        var right = f.offsets.len() == f.text.len() + 1 && f.offsets[0] == 0;
        for (var k = 1; right && k <= f.text.len(); k++)
            right = f.offsets[k] == mp.textSize(f.text.slice(0, k))[0];
        mp.destroy();
        return right;
    })(slQ.editBox))";
    const auto [x, y] = centreOf("slQ.editBox");
    panel.clickAt(x, y);
    EXPECT_TRUE(panel.driver.textInput(std::string(300, '5').c_str()));
    EXPECT_EQ(panel.eval("slQ.editBox.text.len()"), "255");
    EXPECT_FALSE(panel.driver.textInput("6"));
    EXPECT_EQ(panel.eval("slQ.editBox.text.len()"), "255");
    EXPECT_EQ(panel.eval(offsetsRight), "true");

    // Edits in the middle, and a new font, measure again from where they change.
    panel.driver.setModifiers(8);
    panel.driver.keyDown(65); // select all
    panel.driver.setModifiers(0);
    panel.driver.textInput("1.25 kHz");
    panel.driver.keyDown(37); // left
    panel.driver.keyDown(37);
    panel.driver.textInput("W");
    panel.driver.keyDown(36); // home
    panel.driver.keyDown(46); // delete
    EXPECT_EQ(panel.eval("slQ.editBox.text"), ".25 kWHz");
    EXPECT_EQ(panel.eval(offsetsRight), "true");
    ASSERT_TRUE(panel.run("slQ.editBox.font = [\"ZerkaFont\", \"\", 14];"));
    panel.driver.textInput("2");
    EXPECT_EQ(panel.eval(offsetsRight), "true");
}

// ---- presets ----------------------------------------------------------------------------

// The factory menu lists the twelve presets; each loads every parameter bit for bit. The
// menu is opened with a click and a row chosen with a second click.
TEST_F(Panel, EveryFactoryPresetLoadsFromTheMenu) {
    for (std::size_t i = 0; i < kFactoryPresets.size(); ++i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        SCOPED_TRACE(preset.name);
        ASSERT_EQ(panel.eval("factoryPresets.list[" + std::to_string(i) + "]"), preset.name);
        setAllParameters(0.123f);
        panel.openMenu("factoryPresets");
        panel.chooseRow(std::int32_t(i));
        panel.driver.tick(2);
        const auto loaded = parameters();
        for (std::size_t k = 0; k < loaded.size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(loaded[k]),
                      std::bit_cast<std::uint32_t>(preset.values[k]))
                << kFactoryPresetParamIds[k];
        }
    }
    EXPECT_EQ(panel.eval("factoryPresets.list.len()"), "12");

    // Without an archive and a factory folder the list is empty: a click then does nothing,
    // and the panel goes on following its parameters.
    ASSERT_TRUE(panel.run("factoryPresets.list = [];"));
    const auto state = parameters();
    const auto [x, y] = centreOf("factoryPresets");
    panel.clickAt(x, y);
    panel.driver.tick(40);
    EXPECT_EQ(parameters(), state);
    panel.image();
    panel.setParameter("ogain", 0.75f);
    panel.driver.tick(4);
    panel.image();
    EXPECT_EQ(panel.eval("slVolume.lastPaintedValue"), "0.75");
}

// A press outside an open list closes it and goes on to the control under the pointer; a
// press and release quicker than a tick close it too, and leave no press behind.
TEST_F(Panel, APressOutsideAListClosesItAndReachesThePanel) {
    const float size = panel.parameter("roomsize");
    const auto [x, y] = centreOf("slRoomSize");
    panel.openMenu("factoryPresets");
    panel.driver.mouseMove(x, y);
    panel.driver.mouseDown(x, y);
    panel.driver.tick(); // the list closes and passes the press on
    panel.driver.mouseMove(x, y - 10);
    panel.driver.mouseUp(x, y - 10);
    EXPECT_EQ(panel.eval("factoryPresets.menu == null"), "true");
    EXPECT_NEAR(panel.parameter("roomsize"), size + 10.0f / 102.0f, 1e-5f);

    panel.driver.tick(30);
    const float moved = panel.parameter("roomsize");
    panel.openMenu("factoryPresets");
    panel.driver.mouseMove(x, y);
    panel.driver.mouseDown(x, y);
    panel.driver.mouseUp(x, y);
    panel.driver.tick(2);
    panel.driver.mouseMove(x, y - 20);
    EXPECT_EQ(panel.eval("factoryPresets.menu == null"), "true");
    EXPECT_EQ(panel.parameter("roomsize"), moved);
}

// Saved under a name, listed, loaded (a press held and dragged onto the row), kept when the
// deletion is cancelled and gone once it is confirmed.
TEST_F(Panel, UserPresetsAreSavedListedLoadedAndDeleted) {
    panel.setParameter("freq", 0.2f);
    panel.setParameter("q", 0.9f);
    const auto saved = parameters();
    const auto [sx, sy] = centreOf("savePreset");
    panel.clickAt(sx, sy);
    panel.driver.tick(2);
    const auto [fx, fy] = centreOf("childOfClass(SaveDialog).editBox");
    panel.driver.mouseMove(fx, fy); // no button is held: the selection stays
    EXPECT_EQ(panel.eval("keyboardGrabber.selectedText()"), "New Preset");
    panel.driver.textInput("My Piano");
    clickButtonOf("childOfClass(SaveDialog)", 0); // "Save"
    panel.driver.tick(2);
    const std::string file = home.userPresetFolder() + "/My Piano";
    EXPECT_EQ(readFileBytes(file), instrumentState());
    EXPECT_EQ(panel.eval("childOfClass(SaveDialog) == null"), "true");

    setAllParameters(0.5f);
    const auto [ux, uy] = centreOf("userPresets");
    panel.driver.mouseMove(ux, uy);
    panel.driver.mouseDown(ux, uy);
    panel.driver.tick();
    EXPECT_EQ(panel.eval("userPresets.list.len() + userPresets.list[0]"), "1My Piano");
    const std::int32_t rowY = std::stoi(panel.eval("userPresets.menu.y")) + 8;
    panel.driver.mouseMove(ux, rowY);
    panel.driver.mouseUp(ux, rowY);
    panel.driver.tick(2);
    EXPECT_EQ(parameters(), saved);

    for (const int button : {1, 0}) { // "Cancel", then "Delete"
        panel.openMenu("deletePreset");
        panel.chooseRow(0);
        panel.driver.tick(20);
        EXPECT_EQ(panel.eval("childOfClass(MessageDialog).text"), "Delete preset My Piano?");
        clickButtonOf("childOfClass(MessageDialog)", button);
        EXPECT_EQ(panel.eval("childOfClass(MessageDialog) == null"), "true");
        EXPECT_EQ(readFileBytes(file).empty(), button == 0);
    }

    // Without user presets the menu holds one dimmed row that cannot be chosen.
    setAllParameters(0.5f);
    panel.openMenu("userPresets");
    EXPECT_EQ(panel.eval("userPresets.list.len() + userPresets.list[0]"), "1!No user presets");
    panel.chooseRow(0);
    panel.driver.tick(2);
    EXPECT_EQ(panel.parameter("freq"), 0.5f);
    EXPECT_EQ(panel.eval("userPresets.menu != null"), "true");
}

// A save that the system refuses (a read-only folder; for root, who may write anyway, a file
// size limit) keeps the dialog open behind the message "Error saving preset" and changes
// neither the preset of that name nor the instrument.
TEST_F(Panel, ARefusedSaveShowsAMessageAndLosesNothing) {
    const std::string folder = home.userPresetFolder();
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::string file = folder + "/Keep";
    const std::string kept = "an older preset";
    ASSERT_TRUE(writeFileBytes(file, kept));
    panel.setParameter("room", 0.3f);
    const auto state = parameters();

    const bool asRoot = geteuid() == 0;
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    if (asRoot) {
        rlimit limit = oldLimit;
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &limit);
    } else {
        chmod(folder.c_str(), 0555);
    }

    const auto [sx, sy] = centreOf("savePreset");
    panel.clickAt(sx, sy);
    panel.driver.tick(2);
    panel.driver.textInput("Keep");
    panel.driver.keyDown(kReturn);
    panel.driver.tick(20);

    if (asRoot)
        setrlimit(RLIMIT_FSIZE, &oldLimit);
    else
        chmod(folder.c_str(), 0755);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(panel.eval("childOfClass(MessageDialog).text"), "Error saving preset");
    EXPECT_EQ(readFileBytes(file), kept);
    EXPECT_EQ(parameters(), state);
    clickButtonOf("childOfClass(MessageDialog)", 0); // "Ok"
    EXPECT_EQ(panel.eval("childOfClass(MessageDialog) == null"), "true");
    EXPECT_EQ(panel.eval("childOfClass(SaveDialog).editBox.text"), "Keep");
    clickButtonOf("childOfClass(SaveDialog)", 1); // "Cancel"
    EXPECT_EQ(panel.eval("childOfClass(SaveDialog) == null"), "true");
    EXPECT_EQ(panel.eval("modalBackgroundCounter"), "0");
}

// A preset file whose name is not UTF-8 is listed and loads, and the panel goes on drawing.
TEST_F(Panel, PresetNamesThatAreNotUtf8DoNotStopTheDrawing) {
    const std::string folder = home.userPresetFolder();
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    panel.setParameter("damping", 0.7f);
    ASSERT_TRUE(writeFileBytes(folder + "/Caf\xE9", instrumentState()));
    panel.setParameter("damping", 0.1f);

    panel.openMenu("userPresets");
    panel.image();
    EXPECT_EQ(panel.eval("cairo_status(p.id)"), "0");
    panel.chooseRow(0);
    panel.driver.tick(4);
    panel.image();
    EXPECT_EQ(panel.parameter("damping"), 0.7f);
    EXPECT_EQ(panel.eval("childOfClass(FrontPresetFlash).text"), "Caf?");
    EXPECT_EQ(panel.eval("cairo_status(p.id)"), "0");
}

// The reverb pop-up, the dialogs and the menus leave no reference cycles behind once they
// are closed, so their images are freed at once rather than when the editor closes.
TEST_F(Panel, ClosedPopUpsAreFreedAtOnce) {
    panel.driver.tick(4);
    ASSERT_EQ(panel.eval("collectgarbage()"), "0");
    const auto [rx, ry] = centreOf("reverbButton");
    panel.clickAt(rx, ry);
    panel.driver.tick(30);
    panel.clickAt(400, 20);
    panel.driver.tick(40);
    const auto [sx, sy] = centreOf("savePreset");
    panel.clickAt(sx, sy);
    panel.driver.tick(30);
    panel.driver.keyDown(27); // escape: cancel
    panel.driver.tick(40);
    panel.openMenu("factoryPresets");
    panel.clickAt(10, 10);
    panel.driver.tick(40);
    EXPECT_EQ(panel.eval("countOfClass(ReverbDialog) + countOfClass(SaveDialog) + "
                         "countOfClass(PopMenu) + modalBackgroundCounter"),
              "0");
    EXPECT_EQ(panel.eval("collectgarbage()"), "0");
}

} // namespace
} // namespace tinelo::test
