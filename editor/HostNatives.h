// The host natives: the script functions through which the GUI script reaches the instrument
// (parameters, gestures, state, named requests) and the window (cursor, modality, redraw).
// Each finds its editor through the VM's foreign pointer.
#pragma once

#include "script/include/squirrel.h"

namespace tinelo {

// The natives are registered in two groups, around the instrument's own registration hook:
// platformId through extensionString, then hasCustomGui through automateEnd.
enum class HostNativeGroup {
    BeforeInstrument,
    AfterInstrument,
};

void registerHostNatives(HSQUIRRELVM v, HostNativeGroup group);

// Registers one native closure as a root-table slot: name, exact parameter count from the
// mask, the mask, and the closure's own name.
void registerRootNative(HSQUIRRELVM v, const char* name, SQFUNCTION function, const char* mask);

} // namespace tinelo
