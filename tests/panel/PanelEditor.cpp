/*
 * Drives the plugin's editor from tests through the driver held by PanelEditor. run and eval
 * compile a root function panelTestStep, have the GUI call it, and read the outcome back from
 * ::panelTestResult. The mouse helpers find widgets by evaluating script expressions for their
 * positions, then send move, press and release events. TemporaryHome points HOME at a fresh
 * temporary directory for its lifetime and restores the environment afterwards.
 */
#include "tests/panel/PanelEditor.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "script/include/squirrel.h"
#include "tests/support/GoldenImage.h"

namespace tinelo::test {

namespace {

// Defines the root function panelTestStep with the given body.
bool defineStep(HSQUIRRELVM v, const std::string& body) {
    // Compiling pushes a closure for the whole source; calling it with the root table as this runs
    // the function statement, which binds panelTestStep in the root table. Resetting the top drops
    // the closure and root table whether or not compiling or calling failed.
    const SQInteger top = sq_gettop(v);
    const std::string source = "function panelTestStep() {\n" + body + "\n}";
    bool defined = SQ_SUCCEEDED(
        sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "panel-test", SQTrue));
    if (defined) {
        sq_pushroottable(v);
        defined = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    }
    sq_settop(v, top);
    return defined;
}

// Reads with sq_rawget, so no delegate runs; a missing slot or a non-string value gives "<error>",
// the same text a step writes before it runs.
std::string rootString(HSQUIRRELVM v, const char* name) {
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    const SQChar* text = nullptr;
    std::string value = "<error>";
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
        value = text;
    sq_settop(v, top);
    return value;
}

} // namespace

PanelEditor::PanelEditor() = default;

// The result is set to "<error>" first and cleared only after the last statement, so a statement
// that throws leaves "<error>" and run returns false.
bool PanelEditor::run(const std::string& statements) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    if (!defineStep(v, "::panelTestResult <- \"<error>\";\n" + statements +
                           "\n::panelTestResult <- \"\";"))
        return false;
    driver.gui().callScriptFunction("panelTestStep");
    return rootString(v, "panelTestResult").empty();
}

// Adding the value to "" turns it into a string, e.g. 20 becomes "20"; a throwing expression
// leaves "<error>".
std::string PanelEditor::eval(const std::string& expression) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    if (!defineStep(v, "::panelTestResult <- \"<error>\";\n::panelTestResult <- \"\" + (" +
                           expression + ");"))
        return "<error>";
    driver.gui().callScriptFunction("panelTestStep");
    return rootString(v, "panelTestResult");
}

// The reference dynamic_cast throws std::bad_cast when the plugin is not a PluginInterfaceExt.
std::int32_t PanelEditor::parameterIndex(const char* id) {
    return dynamic_cast<PluginInterfaceExt&>(driver.plugin()).findParameterById(id);
}

float PanelEditor::parameter(const char* id) {
    return driver.plugin().getParameter(parameterIndex(id));
}

void PanelEditor::setParameter(const char* id, float value) {
    driver.plugin().setParameter(parameterIndex(id), value);
}

void PanelEditor::clickAt(std::int32_t x, std::int32_t y) {
    driver.mouseMove(x, y);
    driver.mouseDown(x, y);
    driver.mouseUp(x, y);
}

// Aims at the button's centre: its global position plus half its size.
void PanelEditor::openMenu(const char* button) {
    const std::string name = button;
    const std::int32_t x = std::stoi(eval(name + ".globalX() + " + name + ".w / 2"));
    const std::int32_t y = std::stoi(eval(name + ".globalY() + " + name + ".h / 2"));
    driver.mouseMove(x, y);
    driver.mouseDown(x, y);
    driver.tick(); // the list opens and receives the press
    driver.mouseUp(x, y);
    driver.tick(31);
}

// The open list is the top of ::mouseGrabber; rows start one pixel below its top edge, so with y
// 100 and itemH 20, row 2 is clicked at 100 + 1 + 40 + 10 = 151.
void PanelEditor::chooseRow(std::int32_t row) {
    const std::string menu = "::mouseGrabber.top()";
    const std::int32_t x = std::stoi(eval(menu + ".x + " + menu + ".w / 2"));
    const std::int32_t y = std::stoi(eval(menu + ".y + 1 + " + std::to_string(row) + " * " + menu +
                                          ".itemH + " + menu + ".itemH / 2"));
    clickAt(x, y);
}

// Paints first so the framebuffer holds the current state; no pixels gives an empty vector.
std::vector<std::uint32_t> PanelEditor::image() {
    driver.gui().paint();
    const Framebuffer frame = driver.framebuffer();
    if (!frame.pixels)
        return {};
    return rgbImage(reinterpret_cast<const unsigned char*>(frame.pixels), frame.width, frame.height,
                    frame.stride)
        .pixels;
}

std::string PanelEditor::compareWithGolden(const std::string& name) {
    return tinelo::test::compareWithGolden(RgbImage{kWidth, kHeight, image()}, goldenPath(name));
}

std::string PanelEditor::goldenPath(const std::string& name) {
    return TINELO_PANEL_TESTS "/golden/" + name + ".png";
}

// Previous values are recorded so the destructor can put them back; XDG_DATA_HOME is unset so data
// paths follow the new HOME, under whose .local/share the preset folder lies.
TemporaryHome::TemporaryHome() {
    if (const char* value = std::getenv("HOME")) {
        hadHome = true;
        oldHome = value;
    }
    if (const char* value = std::getenv("XDG_DATA_HOME")) {
        hadDataHome = true;
        oldDataHome = value;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tinelo-panel-home-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
        home = pattern;
        std::error_code ignored;
        std::filesystem::create_directories(home + "/.local/share", ignored);
    }
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
}

// XDG_DATA_HOME is set again only when it existed before; otherwise it stays unset, as the
// constructor left it.
TemporaryHome::~TemporaryHome() {
    std::error_code ignored;
    if (!home.empty())
        std::filesystem::remove_all(home, ignored);
    if (hadHome)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    if (hadDataHome)
        setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
}

std::string TemporaryHome::userPresetFolder() const {
    return home + "/.local/share/VstPresets/Quarve Tinel";
}

std::string readFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Truncates any earlier contents; the result is the stream's state after the write.
bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace tinelo::test
