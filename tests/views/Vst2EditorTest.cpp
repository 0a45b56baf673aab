// The VST 2 editor in a real X server: effEditGetRect, effEditOpen with the host's X11 window,
// effEditIdle driving the window, effEditClose; keys through effEditKeyDown and effEditKeyUp.
#include <gtest/gtest.h>

#include <string>

#include "adapters/vst2/VST2WrapperEffect.h"
#include "adapters/vst2/VST2WrapperView.h"
#include "tests/support/FakeVstHost.h"
#include "tests/vst3/FakeInstrument.h"
#include "tests/views/TestScripts.h"
#include "tests/views/ViewTestSupport.h"
#include "tests/views/X11TestDisplay.h"
#include "tests/views/XvfbServer.h"
#include "views/ToolkitViewX11.h"

namespace tinelo::viewtest {
namespace {

// Called for its side effect when this file's statics are initialized.
const bool xvfb = installXvfbEnvironment();

// VST 2 passes the parent as a pointer while an X11 Window is an integer XID, so it goes through
// uintptr_t.
void* asParent(Window window) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window));
}

class Vst2Editor : public testing::Test {
protected:
    void SetUp() override {
        // The factory must be set before the effect is built so the effect can make an editor;
        // TearDown clears it again.
        VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
        effect = new VST2WrapperEffect(&FakeVstHost::audioMaster, createPlugin());
        aeffect = effect->getAeffect();
    }
    void TearDown() override {
        // effClose ends the effect made in SetUp; the tests never delete effect themselves.
        dispatch(aeffect, effClose);
        VST2WrapperEffect::setEditorFactory(nullptr);
        // Any X protocol error raised during the test fails it here.
        EXPECT_EQ(X11TestDisplay::errors(), 0);
    }
    VST2WrapperView* editor() const { return static_cast<VST2WrapperView*>(effect->getEditor()); }
    PluginGuiInterface* gui() const { return editor()->getToolkitView()->gui; }
    // One host idle call, 16 ms after the last.
    void idle() {
        ManualClock::advance(16);
        dispatch(aeffect, effEditIdle);
    }
    // The host's edit calls in order, "opcode:index" each; a run of automation calls of one
    // index is one entry.
    std::string edits() const {
        std::string list, last;
        for (const VstHostCall& call : host.calls) {
            if (call.opcode != audioMasterBeginEdit && call.opcode != audioMasterAutomate &&
                call.opcode != audioMasterEndEdit)
                continue;
            const std::string entry =
                std::to_string(call.opcode) + ":" + std::to_string(call.index);
            // A begin or end edit is always added; an automate call is added only when it differs
            // from the previous entry, so begin(0), automate(0) three times, end(0) gives "43:0
            // 0:0 44:0".
            if (entry != last || call.opcode != audioMasterAutomate)
                list += (list.empty() ? "" : " ") + entry;
            // last moves on for skipped calls too, so a whole run of automate calls stays one
            // entry.
            last = entry;
        }
        return list;
    }
    std::pair<int, int> rect() {
        // effEditGetRect writes a Rect pointer through ptr and returns 1; if r stays null the size
        // is (0, 0).
        AEffEditor::Rect* r = nullptr;
        EXPECT_EQ(dispatch(aeffect, effEditGetRect, 0, 0, &r), 1);
        return r ? std::make_pair(r->right - r->left, r->bottom - r->top) : std::make_pair(0, 0);
    }

    // Members are built in this order and torn down in reverse, after TearDown has closed the
    // effect.
    ScriptedViewGuis scripts{kSliderScript};
    ManualClock clock;
    X11TestDisplay x;
    FakeVstHost host;
    VST2WrapperEffect* effect = nullptr;
    AEffect* aeffect = nullptr;
};

TEST_F(Vst2Editor, SizeOpenDragIdleAndClose) {
    EXPECT_TRUE(aeffect->flags & effFlagsHasEditor);
    EXPECT_EQ(rect(), std::make_pair(200, 60)) << "measured before opening";

    const Window parent = x.makeHostWindow();
    // Opening makes exactly one child window under the host's parent.
    EXPECT_EQ(dispatch(aeffect, effEditOpen, 0, 0, asParent(parent)), 1);
    const std::vector<Window> windows = x.children(parent);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(x.sizeOf(windows[0]), std::make_pair(200, 60));
    // An open editor holds one timer and one event handler in its idle loop; closing removes both.
    EXPECT_EQ(editor()->idleLoop().timerCount(), 1u);
    EXPECT_EQ(editor()->idleLoop().eventHandlerCount(), 1u);
    // Idle calls repeat until the window shows the same pixels as a headless render at the
    // parameter's current value.
    EXPECT_TRUE(pumpUntil([&] { idle(); },
                          [&] {
                              return x.showsFramebuffer(
                                  windows[0],
                                  headlessImage(kSliderScript, effect->getParameter(0)).image);
                          }));

    x.moveTo(windows[0], 100, 30);
    x.press(1);
    x.moveTo(windows[0], 60, 30);
    x.releaseButton(1);
    // The editor sees x - 1: the release at x 60 gives 59, over the 199 steps of a 200-wide
    // slider, about 0.2965.
    const float dragged = 59.0f / 199.0f;
    // The whole drag is one gesture: begin edit (43), automate (0), end edit (44).
    ASSERT_TRUE(pumpUntil([&] { idle(); }, [&] { return edits() == "43:0 0:0 44:0"; })) << edits();
    EXPECT_NEAR(host.last(audioMasterAutomate)->opt, dragged, 1e-4f);
    EXPECT_NEAR(effect->getParameter(0), dragged, 1e-4f);

    // A host change shows within four idle calls.
    effect->setParameter(0, 0.6f);
    // Four idle calls advance the clock 64 ms in all.
    for (int i = 0; i < 4; ++i)
        idle();
    EXPECT_TRUE(x.showsFramebuffer(windows[0], headlessImage(kSliderScript, 0.6f).image));

    dispatch(aeffect, effEditClose);
    EXPECT_TRUE(x.children(parent).empty());
    EXPECT_EQ(editor()->idleLoop().timerCount(), 0u);
    EXPECT_EQ(editor()->idleLoop().eventHandlerCount(), 0u);
    EXPECT_EQ(editor()->getToolkitView(), nullptr);
    EXPECT_FALSE(editor()->isOpen());
    // Must not reach the closed editor's view, which is now null.
    dispatch(aeffect, effEditIdle); // idle after close does nothing
}

// A wheel burst's gesture ends half a second after its last turn by the clock, also for a host
// whose idle calls come slowly (every 100 ms here, each running at most two ticks).
TEST_F(Vst2Editor, AWheelBurstEndsHalfASecondAfterItsLastTurnHoweverSlowTheIdleCalls) {
    // The slider script with the wheel handler appended.
    const std::string script = std::string(kSliderScript) + kSliderWheel;
    ScriptedViewGuis wheel{script.c_str()};
    const Window parent = x.makeHostWindow();
    ASSERT_EQ(dispatch(aeffect, effEditOpen, 0, 0, asParent(parent)), 1);
    idle();
    // The turn opens a gesture at once: begin edit and one automate, but no end yet.
    EXPECT_TRUE(editor()->onWheel(1.0f));
    const std::uint32_t turned = ManualClock::now();
    EXPECT_EQ(edits(), "43:0 0:0");
    // Steps of 100 ms until the end edit arrives, capped at 2 s so a missing end fails rather than
    // loops forever.
    while (host.count(audioMasterEndEdit) == 0 && ManualClock::now() - turned < 2000) {
        ManualClock::advance(100);
        dispatch(aeffect, effEditIdle);
    }
    EXPECT_EQ(edits(), "43:0 0:0 44:0");
    // At two ticks per call, 16 ms each, five calls would count only 160 ms; the end comes at 500
    // ms because it goes by the clock, and the call at 400 ms is still too early.
    EXPECT_EQ(ManualClock::now() - turned, 500u) << "ended at the first idle call after 480 ms";
    dispatch(aeffect, effEditClose);
}

TEST_F(Vst2Editor, OpeningAnOpenEditorReplacesItAndFiftyOpeningsLeaveNothing) {
    const Window parent = x.makeHostWindow();
    dispatch(aeffect, effEditOpen, 0, 0, asParent(parent));
    // A second open on an open editor replaces the first, leaving one child window.
    dispatch(aeffect, effEditOpen, 0, 0, asParent(parent));
    EXPECT_EQ(x.children(parent).size(), 1u);
    dispatch(aeffect, effEditClose);
    // Fifty open, idle, close cycles must each leave the parent with no children.
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(dispatch(aeffect, effEditOpen, 0, 0, asParent(parent)), 1);
        idle();
        idle();
        dispatch(aeffect, effEditClose);
        ASSERT_TRUE(x.children(parent).empty()) << i;
    }
}

TEST_F(Vst2Editor, KeysAndTheirText) {
    ScriptedViewGuis recording{kRecordingScript};
    // The recording script's editor measures 40 by 30.
    EXPECT_EQ(rect(), std::make_pair(40, 30));
    const Window parent = x.makeHostWindow();
    dispatch(aeffect, effEditOpen, 0, 0, asParent(parent));
    struct Case {
        VstInt32 character;
        VstIntPtr virt;
    };
    // No virtual key and "a"; VKEY_LEFT; VKEY_NUMPAD7; VKEY_EQUALS; VKEY_F1 types nothing.
    for (const Case& c : {Case{'a', 0}, Case{0, 11}, Case{0, 31}, Case{'=', 57}, Case{'q', 40}})
        EXPECT_EQ(dispatch(aeffect, effEditKeyDown, c.character, c.virt), 1);
    // Virtual key 4 is a key up with no character.
    EXPECT_EQ(dispatch(aeffect, effEditKeyUp, 0, 4), 1); // VKEY_RETURN
    // Each key down records its virtual key's name, empty for 0, then its text if it types any;
    // numpad 7 types "7" with no host character, and F1 types nothing although the host passed
    // 'q'.
    EXPECT_EQ(scriptCalls(gui()),
              "key |text a|key left|key numpad7|text 7|key oem_plus|text +|key f1|keyup return");
    // The editor refuses this knob mode and returns false.
    EXPECT_FALSE(editor()->setKnobMode(1));
    dispatch(aeffect, effEditClose);
    // Closed, the editor refuses keys with 0 and the wheel with false.
    EXPECT_EQ(dispatch(aeffect, effEditKeyDown, 'a', 0), 0) << "closed";
    EXPECT_FALSE(editor()->onWheel(1.0f));
}

TEST(Vst2LatencyTimer, TheOpenEditorsIdleReportsForTheHostsThatWantIt) {
    ScriptedViewGuis scripts{kRecordingScript};
    ManualClock clock;
    X11TestDisplay x;
    VST2WrapperEffect::setEditorFactory(&createVST2WrapperView);
    struct Case {
        const char* vendor;
        const char* product;
        bool timer;
    };
    // Only the first host has timer set: it hears a latency change from the open editor's idle
    // calls, the other at once.
    for (const Case& c :
         {Case{"Steinberg", "Cubase", true}, Case{"MOTU", "Digital Performer", false}}) {
        FakeVstHost host;
        host.vendor = c.vendor;
        host.product = c.product;
        auto* instrument =
            static_cast<vst3test::FakeInstrument*>(vst3test::FakeInstrument::create());
        auto* effect = new VST2WrapperEffect(&FakeVstHost::audioMaster, instrument);
        AEffect* aeffect = effect->getAeffect();
        const Window parent = x.makeHostWindow();
        dispatch(aeffect, effEditOpen, 0, 0, asParent(parent));

        instrument->latency = 64;
        // Resuming with a new latency reports it at once only to the host without the timer.
        dispatch(aeffect, effMainsChanged, 0, 1);
        EXPECT_EQ(host.count(audioMasterIOChanged), c.timer ? 0 : 1) << c.product;
        dispatch(aeffect, effEditIdle);
        dispatch(aeffect, effEditIdle);
        // After two idle calls each host has had exactly one report, the timer host's from the
        // editor's idle.
        EXPECT_EQ(host.count(audioMasterIOChanged), 1) << c.product;
        // The effect's initialDelay follows the instrument's latency.
        EXPECT_EQ(aeffect->initialDelay, 64) << c.product;

        // Closed, the editor's idle calls stop: the calls report again.
        dispatch(aeffect, effEditClose);
        instrument->latency = 32;
        dispatch(aeffect, effMainsChanged, 0, 0);
        dispatch(aeffect, effMainsChanged, 0, 1);
        // With the editor closed, the suspend and resume report the new latency at once to both
        // hosts, a second report in all.
        EXPECT_EQ(host.count(audioMasterIOChanged), 2) << c.product;
        // Each loop pass closes its own effect before the next host is made.
        dispatch(aeffect, effClose);
    }
    // Cleared so later tests start without this editor factory.
    VST2WrapperEffect::setEditorFactory(nullptr);
    EXPECT_EQ(X11TestDisplay::errors(), 0);
}

} // namespace
} // namespace tinelo::viewtest
