/*
 * Builds the toolkit test panel's script from three source units, opens it in an EditorDriver and
 * lets tests run code in the editor's VM and read values back, take the painted screen as pixels
 * and look up plugin parameters. eval works through run, then reads the root-table slot its
 * statement wrote. image paints first, so it shows the state after the last script call.
 * differingPixels compares two such images.
 */
#include "tests/toolkit/ToolkitPanel.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "script/include/squirrel.h"
#include "tests/support/TestScript.h"

namespace tinelo::test {

namespace {

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string unit(const char* name, const std::string& path) {
    return "#line 1 \"" + std::string(name) + "\"\n" + readFile(path) + "\n";
}

} // namespace

std::string toolkitPanelScript() {
    // The joined units open with their own line markers.
    return readFile(TINELO_GUI_UNITS "/cairo.nut") + readFile(TINELO_GUI_UNITS "/toolkitx.nut") +
           unit("testpanel.js", TINELO_TOOLKIT_TESTS "/scripts/testpanel.nut");
}

ToolkitPanel::ToolkitPanel() : driver({.script = toolkitPanelScript()}) {}

std::string ToolkitPanel::run(const std::string& statements) {
    return runIn(driver.gui().getEditor()->getVM(), statements);
}

std::string ToolkitPanel::eval(const std::string& expression) {
    // Concatenating with "" turns any value into a string, and the parentheses keep the
    // expression's own operators from binding to it.
    const std::string error = run("::toolkitTestResult <- \"\" + (" + expression + ");");
    if (!error.empty())
        return error;
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "toolkitTestResult", -1);
    const SQChar* text = "";
    std::string value;
    // A missing slot or a value that is not a string gives "".
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
        value = text;
    sq_settop(v, top);
    return value;
}

std::vector<std::uint32_t> ToolkitPanel::image() {
    driver.gui().paint();
    const Framebuffer frame = driver.framebuffer();
    std::vector<std::uint32_t> pixels;
    if (!frame.pixels)
        return pixels;
    pixels.reserve(std::size_t(frame.width) * std::size_t(frame.height));
    for (std::int32_t y = 0; y < frame.height; ++y) {
        // The stride is in bytes, so each row's address is worked out on a byte pointer before it
        // is read as 32-bit pixels.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            reinterpret_cast<const unsigned char*>(frame.pixels) + std::size_t(y) * frame.stride);
        for (std::int32_t x = 0; x < frame.width; ++x)
            pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return pixels;
}

std::int32_t ToolkitPanel::parameterIndex(const char* id) {
    return dynamic_cast<PluginInterfaceExt&>(driver.plugin()).findParameterById(id);
}

float ToolkitPanel::parameter(const char* id) {
    return driver.plugin().getParameter(parameterIndex(id));
}

std::vector<Box> differingPixels(const std::vector<std::uint32_t>& a,
                                 const std::vector<std::uint32_t>& b, std::int32_t width,
                                 std::int32_t tolerance) {
    std::vector<Box> pixels;
    // Only the shorter image's length is compared; index i maps to (i % width, i / width), e.g.
    // 245 at width 240 is (5, 1).
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int ca = int((a[i] >> shift) & 255);
            const int cb = int((b[i] >> shift) & 255);
            if (std::abs(ca - cb) > tolerance) {
                pixels.push_back({std::int32_t(i % std::size_t(width)),
                                  std::int32_t(i / std::size_t(width)), 1, 1});
                // Stopping at the first channel over tolerance gives each pixel at most one box.
                break;
            }
        }
    }
    return pixels;
}

} // namespace tinelo::test
