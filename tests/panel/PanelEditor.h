// The instrument's panel (the stored GUI script) open in a headless editor on a real
// instrument, with helpers that run script code in the editor's VM, read the panel's image
// and compare it with a reviewed one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/driver/EditorDriver.h"

namespace tinelo::test {

class PanelEditor {
public:
    static constexpr std::int32_t kWidth = 478;
    static constexpr std::int32_t kHeight = 235;

    PanelEditor();

    EditorDriver driver;

    // Runs script statements inside a root function, called the way the GUI object calls
    // event functions (parameter lock held). Answers false when they raised an error.
    bool run(const std::string& statements);
    // The value of a script expression as text; "<error>" when it raised an error.
    std::string eval(const std::string& expression);

    std::int32_t parameterIndex(const char* id);
    float parameter(const char* id);
    void setParameter(const char* id, float value);

    // The pointer's way onto a screen point: a move there, then a press and a release.
    void clickAt(std::int32_t x, std::int32_t y);
    // Opens a menu button's list with a click on it and lets the list's guard against the
    // opening click run out.
    void openMenu(const char* button);
    // Chooses row `row` of the open list with a click.
    void chooseRow(std::int32_t row);

    // Paints and copies the panel's pixels (RGB only).
    std::vector<std::uint32_t> image();
    // Compares the panel's image with the golden image tests/panel/golden/<name>.png
    // (tests/support/GoldenImage.h): "" or what differs.
    std::string compareWithGolden(const std::string& name);
    // tests/panel/golden/<name>.png
    static std::string goldenPath(const std::string& name);
};

// A temporary HOME (with XDG_DATA_HOME unset and the user's data folder made) for the user
// presets, removed with everything in it at the end; the old environment comes back.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return home; }
    // The user preset folder of the panel ("Quarve Tinel" under the user's data folder).
    std::string userPresetFolder() const;

private:
    std::string home;
    std::string oldHome;
    std::string oldDataHome;
    bool hadHome = false;
    bool hadDataHome = false;
};

std::string readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::string& bytes);

} // namespace tinelo::test
