/*
 * Shared helpers for the view tests. A scoped GUI factory makes every view GUI run one script. Two
 * readers pull the script's `calls` list or a root integer out of the GUI's Squirrel VM. A
 * headless render copies an editor's framebuffer. The factory reads its script from a file-scope
 * pointer set and cleared by ScriptedViewGuis, so only the latest scope's script is in force.
 */
#include "tests/views/ViewTestSupport.h"

#include <cstring>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "plugin/PluginInterface.h"
#include "script/include/squirrel.h"
#include "views/ViewGui.h"

namespace tinelo::viewtest {

namespace {

// Read by each factory call, so the script's text must outlive the ScriptedViewGuis scope.
const char* viewScript = nullptr;

PluginGuiInterface* makeScriptedGui() {
    PluginGuiInterface* gui = createPluginGui();
    static_cast<PluginGui*>(gui)->useScript(viewScript);
    return gui;
}

// Runs source in the GUI's VM and answers its result as text or integer.
HSQUIRRELVM vmOf(PluginGuiInterface* gui) {
    // Null when the GUI has no editor, which the readers turn into an empty string or -1.
    AudioPluginEditor* editor = static_cast<PluginGui*>(gui)->getEditor();
    return editor ? editor->getVM() : nullptr;
}

} // namespace

ScriptedViewGuis::ScriptedViewGuis(const char* script) {
    viewScript = script;
    setViewGuiFactory(&makeScriptedGui);
}

ScriptedViewGuis::~ScriptedViewGuis() {
    setViewGuiFactory(nullptr);
    viewScript = nullptr;
}

std::string scriptCalls(PluginGuiInterface* gui) {
    HSQUIRRELVM v = vmOf(gui);
    if (!v)
        return "";
    // Restoring this top at the end leaves the VM's stack as it was found, whether compiling or
    // calling failed.
    const SQInteger top = sq_gettop(v);
    const std::string source = "var s = \"\"; foreach (i, c in calls) s += (i ? \"|\" : \"\") "
                               "+ c; return s;";
    std::string result;
    if (SQ_SUCCEEDED(
            sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "calls", SQTrue))) {
        sq_pushroottable(v);
        const SQChar* text = "";
        if (SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQTrue)) && SQ_SUCCEEDED(sq_getstring(v, -1, &text)))
            result = text;
    }
    sq_settop(v, top);
    return result;
}

int scriptInteger(PluginGuiInterface* gui, const char* name) {
    HSQUIRRELVM v = vmOf(gui);
    if (!v)
        return -1;
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    // A length of -1 makes Squirrel measure the name. When sq_get fails, value stays -1.
    sq_pushstring(v, name, -1);
    SQInteger value = -1;
    if (SQ_SUCCEEDED(sq_get(v, -2)))
        sq_getinteger(v, -1, &value);
    sq_settop(v, top);
    return static_cast<int>(value);
}

// The pixels are copied because the framebuffer belongs to the driver, which is destroyed on
// return. stride / 4 gives the 32-bit words per row, so a stride of 80 and a height of 10 copy 200
// words, and image.pixels is repointed at the copy.
HeadlessImage headlessImage(const char* script, float parameter0) {
    EditorDriver driver({.script = script});
    driver.plugin().setParameter(0, parameter0);
    driver.tick();
    driver.gui().paint();
    HeadlessImage copy;
    copy.image = driver.framebuffer();
    if (copy.image.pixels) {
        const auto* bytes = reinterpret_cast<const std::uint32_t*>(copy.image.pixels);
        copy.pixels.assign(bytes, bytes + static_cast<std::size_t>(copy.image.stride / 4) *
                                              copy.image.height);
        copy.image.pixels = copy.pixels.data();
    }
    return copy;
}

} // namespace tinelo::viewtest
