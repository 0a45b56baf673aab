#include "tests/panel/PanelEditor.h"

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "plugin/PluginInterface.h"
#include "script/include/squirrel.h"

namespace tinelo::test {

namespace {

// Defines the root function panelTestStep with the given body.
bool defineStep(HSQUIRRELVM v, const std::string& body) {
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

std::vector<std::uint32_t> rgbPixels(const unsigned char* data, std::int32_t width,
                                     std::int32_t height, std::int32_t stride) {
    std::vector<std::uint32_t> pixels;
    pixels.reserve(std::size_t(width) * std::size_t(height));
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back(row[x] & 0xFFFFFFu);
    }
    return pixels;
}

// The pixels of a that have no pixel within one step (in x and y) in b whose channels all lie
// within kStep of theirs.
std::size_t unmatchedPixels(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b, std::int32_t width,
                            std::int32_t height) {
    constexpr int kStep = 48;
    const auto close = [](std::uint32_t p, std::uint32_t q) {
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((p >> shift) & 255u) - int((q >> shift) & 255u)) > kStep)
                return false;
        }
        return true;
    };
    std::size_t unmatched = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = a[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            bool matched = false;
            for (std::int32_t ny = std::max(0, y - 1);
                 !matched && ny <= std::min(height - 1, y + 1); ++ny) {
                for (std::int32_t nx = std::max(0, x - 1);
                     !matched && nx <= std::min(width - 1, x + 1); ++nx)
                    matched =
                        close(pixel, b[std::size_t(ny) * std::size_t(width) + std::size_t(nx)]);
            }
            if (!matched)
                ++unmatched;
        }
    }
    return unmatched;
}

} // namespace

PanelEditor::PanelEditor() = default;

bool PanelEditor::run(const std::string& statements) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    if (!defineStep(v, "::panelTestResult <- \"<error>\";\n" + statements +
                           "\n::panelTestResult <- \"\";"))
        return false;
    driver.gui().callScriptFunction("panelTestStep");
    return rootString(v, "panelTestResult").empty();
}

std::string PanelEditor::eval(const std::string& expression) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    if (!defineStep(v, "::panelTestResult <- \"<error>\";\n::panelTestResult <- \"\" + (" +
                           expression + ");"))
        return "<error>";
    driver.gui().callScriptFunction("panelTestStep");
    return rootString(v, "panelTestResult");
}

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

void PanelEditor::chooseRow(std::int32_t row) {
    const std::string menu = "::mouseGrabber.top()";
    const std::int32_t x = std::stoi(eval(menu + ".x + " + menu + ".w / 2"));
    const std::int32_t y = std::stoi(eval(menu + ".y + 1 + " + std::to_string(row) + " * " + menu +
                                          ".itemH + " + menu + ".itemH / 2"));
    clickAt(x, y);
}

std::vector<std::uint32_t> PanelEditor::image() {
    driver.gui().paint();
    const Framebuffer frame = driver.framebuffer();
    if (!frame.pixels)
        return {};
    return rgbPixels(reinterpret_cast<const unsigned char*>(frame.pixels), frame.width,
                     frame.height, frame.stride);
}

std::string PanelEditor::compareWithGolden(const std::string& name) {
    const std::string path = TINELO_PANEL_TESTS "/golden/" + name + ".png";
    if (std::getenv("TINELO_UPDATE_GOLDEN")) {
        if (!driver.writePng(path))
            return "cannot write " + path;
        std::printf("wrote %s\n", path.c_str());
        return "";
    }
    const std::vector<std::uint32_t> shown = image();
    cairo_surface_t* reviewed = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(reviewed) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(reviewed);
        return "cannot read " + path;
    }
    const std::int32_t width = cairo_image_surface_get_width(reviewed);
    const std::int32_t height = cairo_image_surface_get_height(reviewed);
    const std::vector<std::uint32_t> expected =
        rgbPixels(cairo_image_surface_get_data(reviewed), width, height,
                  cairo_image_surface_get_stride(reviewed));
    cairo_surface_destroy(reviewed);
    if (width != kWidth || height != kHeight || shown.size() != expected.size())
        return name + ": the reviewed image has another size";

    // Text is the part that another FreeType or cairo draws differently: glyphs land up to a
    // pixel away, and with other hinting a long line drifts a little more. So a pixel matches
    // when one of the other image's pixels around the same place (a step either way) is close
    // to it in every channel, checked both ways; up to 3 pixels in 1000 may miss. A panel
    // without any of its texts misses 5 to 10 in 1000.
    const std::size_t misses = std::max(unmatchedPixels(shown, expected, width, height),
                                        unmatchedPixels(expected, shown, width, height));
    if (misses * 1000 > shown.size() * 3)
        return name + ": " + std::to_string(misses) + " pixels differ from the reviewed image";
    return "";
}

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

bool writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace tinelo::test
