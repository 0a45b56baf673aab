// The GUI object and its editor: the call convention, the set-up's order and failures, and
// the framebuffer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "plugin/PluginInterface.h"
#include "tests/editor/EditorTestSupport.h"

namespace tinelo {
namespace {

// Records every event function's arguments in the root array `calls`.
const char* const kRecordingScript = R"(
calls <- [];
image <- cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
autodelete(image, "cairo_surface_t");
failPaint <- false;
function note(text) { calls.append(text); }
function init() { note("init"); }
function paint() {
  if (failPaint) throw "paint failed";
  var cr = cairo_create(image);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return image;
}
function mouseDown(x, y, b) { note("down " + x + " " + y + " " + b); }
function mouseWheel(x, y, axis, delta) { note("wheel " + axis + " " + delta); return true; }
function keyDown(name) { note("key " + name); return name == "return"; }
function keyUp(name) { note("up " + name); return 1; }
function textInput(text) { throw "text failed"; }
function setModifiers(mask) { note("mods " + mask); return true; }
function paramAt(x, y) { return x < 0 ? "no" : x + 0.75; }
function tick() { update(); }
)";

// Compiles a snippet that joins the root calls array with "|", runs it with the root table as this
// and returns the joined text. Because retval is SQTrue, the result sits at the stack's top when
// it is read.
std::string calls(EditorDriver& driver) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    const SQInteger top = sq_gettop(v);
    const std::string source =
        "var s = calls[0]; for (var i = 1; i < calls.len(); i++) s += \"|\" + calls[i]; return s;";
    sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "calls", SQTrue);
    sq_pushroottable(v);
    sq_call(v, 1, SQTrue, SQTrue);
    const SQChar* text = "";
    sq_getstring(v, -1, &text);
    std::string result = text;
    // The text is copied into result before this pop discards the closure and its result,
    // restoring the stack to its entry height.
    sq_settop(v, top);
    return result;
}

// Locks and unlocks the parameters on another thread. If that does not finish within two seconds,
// the lock counts as still held.
bool parameterLockIsFree(PluginInterface& plugin) {
    auto* ext = dynamic_cast<PluginInterfaceExt*>(&plugin);
    auto attempt = std::async(std::launch::async, [ext] {
        ext->lockParameters(true);
        ext->lockParameters(false);
    });
    return attempt.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
}

TEST(EditorCalls, EventsReachTheScriptWithTheirArgumentsAndResults) {
    EditorDriver driver({.script = kRecordingScript});
    RecordingOSInterface& os = *driver.windowServices();
    // Construction runs init, which records "init", but it asks the window for no update.
    EXPECT_EQ(os.windowUpdates, 0) << "init does not flush";

    // The first event after set-up flushes the update the editor starts with.
    driver.mouseDown(3, 4, 2);
    EXPECT_EQ(os.windowUpdates, 1) << "the editor starts with an update requested";
    // Both axes are non-zero, so the script is called twice: the second value (-1) as axis 1
    // first, then the first value (0.5) as axis 0, as the expected text shows.
    EXPECT_TRUE(driver.mouseWheel(1, 2, 0.5f, -1.0f)); // vertical first
    EXPECT_TRUE(driver.mouseWheel(1, 2, 0.0f, 0.0f));  // no call
    // The three key codes reach the script as the names in the expected calls text. Only "return"
    // makes keyDown answer true.
    EXPECT_TRUE(driver.keyDown(13));
    EXPECT_FALSE(driver.keyDown(21));
    EXPECT_FALSE(driver.keyDown(0x141));
    EXPECT_FALSE(driver.keyUp(25)) << "an integer is not a boolean answer";
    EXPECT_TRUE(driver.setModifiers(9));
    // The script answers 2.75 for x 2, and the GUI object returns 2. For x -1 it answers "no", and
    // the GUI object returns -1.
    EXPECT_EQ(driver.gui().paramAt(2, 0), 2) << "a float answer is truncated";
    EXPECT_EQ(driver.gui().paramAt(-1, 0), -1) << "a string answer is not a number";
    // paramAt never calls note, so its two calls leave no entries here.
    EXPECT_EQ(calls(driver), "init|down 3 4 2|wheel 1 -1|wheel 0 0.5|key return|key kana|key A|"
                             "up hanja|mods 9");

    // The missing updateSingleParam is skipped; the flush still runs.
    const int before = os.windowUpdates;
    // The script defines no updateSingleParam, so this call adds nothing. The tick runs the
    // script's tick, whose update() gives the one new flush.
    driver.gui().updateSingleParam(0);
    driver.tick();
    EXPECT_EQ(os.windowUpdates, before + 1) << "only tick asked for an update";
}

TEST(EditorCalls, AnErrorInAnEventFunctionGivesTheDefaultAndReleasesTheLock) {
    EditorDriver driver({.script = kRecordingScript});
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    const SQInteger top = sq_gettop(v);
    // The thrown error is reported on stdout, which is captured to check the text.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(driver.textInput("x"));
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("text failed"), std::string::npos) << report;
    EXPECT_TRUE(parameterLockIsFree(driver.plugin()));
    // A null text answers false as well.
    EXPECT_FALSE(driver.textInput(nullptr));

    // Each round makes three calls. 5000 rounds and an unchanged top show that every event call
    // leaves the stack as it found it.
    for (int i = 0; i < 5000; ++i) {
        driver.keyDown(i);
        driver.setModifiers(i & 15);
        driver.mouseWheel(i, i, 1.0f, 1.0f);
    }
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_TRUE(parameterLockIsFree(driver.plugin()));
}

TEST(EditorCalls, AFailedPaintShowsTheBlankImageAndLeavesTheScriptImageAlone) {
    EditorDriver driver({.script = kRecordingScript});
    Framebuffer image = driver.framebuffer();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(image.height, 30);
    // 40 pixels of 4 bytes each give a stride of 160.
    EXPECT_EQ(image.stride, 160);
    // The script paints rgb(0, 0, 1), which lands in the low byte of an RGB24 pixel.
    EXPECT_EQ(image.pixels[0] & 0xFFFFFF, 0x0000FFu);
    std::uint32_t* scriptPixels = image.pixels;

    ASSERT_EQ(probe(driver, "(::failPaint <- true)"), Probe::True);
    testing::internal::CaptureStdout();
    // This paint throws. The framebuffer then points at a separate blank image filled with
    // 0xFFFFFFFF, while the script's surface keeps its blue and the width stays 40.
    driver.gui().paint();
    testing::internal::GetCapturedStdout();
    image = driver.framebuffer();
    EXPECT_NE(image.pixels, scriptPixels);
    EXPECT_EQ(image.pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(scriptPixels[0] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image.width, 40) << "the size stays what the first paint fixed";

    std::int32_t width = 0;
    // Each out-pointer may be null on its own, and all four may be null at once.
    EXPECT_TRUE(driver.gui().getImage(nullptr, &width, nullptr, nullptr));
    EXPECT_EQ(width, 40);
    EXPECT_TRUE(driver.gui().getImage(nullptr, nullptr, nullptr, nullptr));
}

TEST(EditorCalls, AClosedGuiObjectAnswersNothingButKeepsTheModifiers) {
    // Created but never opened, so no editor stands behind the calls below.
    PluginGui& gui = *static_cast<PluginGui*>(createPluginGui());
    std::uint32_t* pixels = nullptr;
    EXPECT_FALSE(gui.getImage(&pixels, nullptr, nullptr, nullptr));
    EXPECT_FALSE(gui.mouseDown(0, 0, 1));
    EXPECT_FALSE(gui.keyDown(13));
    EXPECT_EQ(gui.paramAt(0, 0), -1);
    // The mask is stored even though the call answers false, as getModifiers returning 5 shows.
    EXPECT_FALSE(gui.setModifiers(5));
    EXPECT_EQ(gui.getModifiers(), 5);
    gui.tick();
    gui.release();
}

// A failing script still leaves an editor that paints (the blank image).
TEST(EditorSetup, ScriptFailuresArePrintedAndTheEditorStillPaints) {
    // stderrText is the exact text the set-up must print to stderr. width is the framebuffer width
    // after it: 8 when main threw after defining paint and creating its 8 by 6 image, and 0 when
    // no image was produced.
    struct Case {
        const char* what;
        std::string script;
        const char* stderrText;
        std::int32_t width;
    };
    // Compiles a small function in a separate VM and serialises its closure into a string. The
    // writer returns n to report every byte taken. The last three bytes are then dropped.
    const std::string truncated = [] {
        // A compiled stream cut short.
        HSQUIRRELVM v = sq_open(64);
        const std::string text = "function paint() { return null; }";
        sq_compilebuffer(v, text.c_str(), SQInteger(text.size()), "t", SQFalse);
        std::string bytes;
        sq_writeclosure(
            v,
            [](SQUserPointer out, SQUserPointer data, SQInteger n) -> SQInteger {
                static_cast<std::string*>(out)->append(static_cast<char*>(data), std::size_t(n));
                return n;
            },
            &bytes);
        sq_close(v);
        return bytes.substr(0, bytes.size() - 3);
    }();
    const Case cases[] = {
        {"main throws after defining paint",
         "img <- cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 6);\n"
         "autodelete(img, \"cairo_surface_t\");\n"
         "function paint() { return img; }\nthrow \"main failed\";",
         "script error\n", 8},
        {"compile error", "function (", "script error\n", 0},
        {"UTF-8 byte order mark",
         "\xEF\xBB\xBF"
         "function paint() {}",
         "script error\n", 0},
        {"truncated stream", truncated, "script error\n", 0},
        {"one byte is source text", ";", "", 0},
        {"paint answers a non-image", "function paint() { return 5; }", "", 0},
    };
    // Both streams are captured across construction. stdout is only discarded, and stderr is
    // compared.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EditorDriver driver({.script = c.script});
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, c.stderrText) << c.what;
        const Framebuffer image = driver.framebuffer();
        // Every case still has pixels to show, even where the width is 0.
        EXPECT_NE(image.pixels, nullptr) << c.what;
        EXPECT_EQ(image.width, c.width) << c.what;
    }
}

TEST(EditorSetup, StoredScriptOpensAndOpeningAgainReplacesTheEditor) {
    // With no script given, the driver opens the stored script.
    EditorDriver driver;
    AudioPluginEditor* first = driver.gui().getEditor();
    ASSERT_NE(first->getVM(), nullptr);
    EXPECT_TRUE(driver.gui().getImage(nullptr, nullptr, nullptr, nullptr));
    // The second open passes null window services, and the replacing editor keeps null as its OS
    // interface.
    driver.gui().open(&driver.plugin(), nullptr);
    EXPECT_NE(driver.gui().getEditor()->getVM(), nullptr);
    EXPECT_EQ(driver.gui().getEditor()->getOSInterface(), nullptr);
}

} // namespace
} // namespace tinelo
