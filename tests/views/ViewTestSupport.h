// What the view tests share: the views open GUI objects running a test script, the script's
// recorded calls, a clock the test moves, and the headless picture of a state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "editor/PluginGuiInterface.h"
#include "tests/support/ManualClock.h"

namespace tinelo {
class PluginGui;
class PluginInterface;
} // namespace tinelo

namespace tinelo::viewtest {

// While it lives, every GUI object a view makes runs this script.
class ScriptedViewGuis {
public:
    explicit ScriptedViewGuis(const char* script);
    ~ScriptedViewGuis();
};

// The script's root array `calls`, joined with "|" (empty when the GUI runs no script).
std::string scriptCalls(PluginGuiInterface* gui);
// The script's root value of this name as an integer (-1 when missing).
int scriptInteger(PluginGuiInterface* gui, const char* name);

// The framebuffer a headless editor running script shows with parameter 0 at value.
struct HeadlessImage {
    std::vector<std::uint32_t> pixels;
    Framebuffer image;
};
HeadlessImage headlessImage(const char* script, float parameter0);

} // namespace tinelo::viewtest
