// Running probe expressions inside an open editor's VM, through the call convention.
#pragma once

#include <string>

#include "editor/AudioPluginEditor.h"
#include "editor/PluginGui.h"
#include "editor/driver/EditorDriver.h"
#include "script/include/squirrel.h"

namespace tinelo {

enum class Probe {
    True,
    False,
    Error, // the expression raised a script error
};

// Defines root function `probe` as `::probeResult <- (expression)` and calls it the way the
// GUI object calls event functions (parameter lock held, stack restored).
inline Probe probe(EditorDriver& driver, const std::string& expression) {
    HSQUIRRELVM v = driver.gui().getEditor()->getVM();
    const SQInteger top = sq_gettop(v);
    const std::string source =
        "::probeResult <- null;\nfunction probe() { ::probeResult <- (" + expression + "); }";
    if (SQ_FAILED(sq_compilebuffer(v, source.c_str(), SQInteger(source.size()), "probe", SQTrue)))
        return Probe::Error;
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
    sq_settop(v, top);
    driver.gui().callScriptFunction("probe");
    sq_pushroottable(v);
    sq_pushstring(v, "probeResult", -1);
    Probe result = Probe::Error;
    if (SQ_SUCCEEDED(sq_rawget(v, -2)) && sq_gettype(v, -1) == OT_BOOL) {
        SQBool b;
        sq_getbool(v, -1, &b);
        result = b ? Probe::True : Probe::False;
    }
    sq_settop(v, top);
    return result;
}

} // namespace tinelo
