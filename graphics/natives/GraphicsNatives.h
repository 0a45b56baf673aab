// The graphics interface of a GUI script's VM.
#pragma once

#include <squirrel.h>

namespace tinelo {

// Installs every graphics native and cairo constant into the VM's root table.
void registerGraphicsNatives(HSQUIRRELVM v);

} // namespace tinelo
