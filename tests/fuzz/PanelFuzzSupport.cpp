/*
 * Keeps one headless panel editor open across fuzz inputs and turns script errors or a failed
 * painter into aborts. The constructor installs countError as the script VM's error handler; it
 * records the text of only the first error, in file statics shared by every panel. forNextInput
 * reopens the editor on every 64th call and otherwise settles the existing one. requireClean
 * renders the panel, reads the painter's cairo status and aborts unless no error was counted and
 * the status is "0".
 */
#include "tests/fuzz/PanelFuzzSupport.h"

#include <cstdio>
#include <cstdlib>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "script/include/squirrel.h"

namespace tinelo::fuzz {

namespace {

// What the script raised first; errors are few (one is a finding), so one slot will do.
std::string firstError;
// Reset only by the constructor, so requireClean reports errors since the current panel opened.
int errors = 0;

SQInteger countError(HSQUIRRELVM v) {
    // The post-increment counts every error, but only the first one (count 0) stores its text.
    if (errors++ == 0) {
        const SQChar* text = "(not a string)";
        // The value at stack index 2 is read only when the stack holds it; otherwise the
        // placeholder text is kept.
        if (sq_gettop(v) >= 2) {
            sq_tostring(v, 2);
            sq_getstring(v, -1, &text);
        }
        firstError = text;
    }
    return 0;
}

} // namespace

const char* const kFieldSliders[10] = {"slDecay", "slRelease",    "slCutoff", "slQ",
                                       "slRoom",  "slRoomSize",   "slVolume", "slDynamics",
                                       "slDrive", "slDriveAmount"};

FuzzPanel::FuzzPanel() : editor(std::make_unique<test::PanelEditor>()) {
    // A reopened panel starts with no error carried over from the previous one.
    errors = 0;
    firstError.clear();
    HSQUIRRELVM v = editor->driver.gui().getEditor()->getVM();
    sq_newclosure(v, countError, 0);
    sq_seterrorhandler(v);
}

FuzzPanel& FuzzPanel::forNextInput() {
    // Never destroyed at exit: the script VM's own statics may be gone by then.
    static FuzzPanel* panel = nullptr;
    static int inputs = 0;
    // The first call sees 0, so a panel exists before settle is ever called; calls 64, 128 and so
    // on reopen it.
    if (inputs++ % 64 == 0) {
        delete panel;
        panel = new FuzzPanel();
    } else {
        panel->settle();
    }
    return *panel;
}

void FuzzPanel::settle() {
    editor->run("if (::keyboardGrabber != null) ::keyboardGrabber.endFocus();");
    editor->driver.setModifiers(0);
    editor->clickAt(5, 5); // the panel's corner: a press outside closes a list
    editor->driver.tick(4);
}

void FuzzPanel::focusField(const std::string& slider) {
    const std::string field = slider + ".editBox";
    // Clicks the field's centre, its global position plus half its size.
    const std::int32_t x = std::stoi(editor->eval(field + ".globalX() + " + field + ".w / 2"));
    const std::int32_t y = std::stoi(editor->eval(field + ".globalY() + " + field + ".h / 2"));
    editor->clickAt(x, y);
}

void FuzzPanel::requireClean(const char* what) {
    editor->image();
    const std::string painter = editor->eval("cairo_status(p.id)");
    if (errors == 0 && painter == "0")
        return;
    std::fprintf(stderr, "%s: %s\n", what,
                 errors ? ("script error: " + firstError).c_str()
                        : ("the painter's cairo status is " + painter).c_str());
    std::abort();
}

} // namespace tinelo::fuzz
