// The script class PluginPresets over the preset library.
#pragma once

#include "script/include/squirrel.h"

namespace tinelo {

// Installs the class PluginPresets (constructor, systemPresets, userPresets, savePreset,
// deletePreset, loadUserPreset, loadSystemPreset) in the root table.
void registerPresetClass(HSQUIRRELVM v);

// The instance's release hook: destroys its library object.
SQInteger releasePluginPresets(SQUserPointer object, SQInteger size);

} // namespace tinelo
