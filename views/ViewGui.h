// The GUI object an editor view opens. Views ask here instead of calling createPluginGui
// directly, so that a test can have them open a GUI of its own making (one that runs a test
// script instead of the stored one).
#pragma once

#include "editor/PluginGuiInterface.h"

namespace tinelo {

using ViewGuiFactory = PluginGuiInterface* (*)();

// A new, closed GUI object from the factory in force (createPluginGui unless one is set).
PluginGuiInterface* createViewGui();
// Sets the factory; null restores createPluginGui.
void setViewGuiFactory(ViewGuiFactory factory);

} // namespace tinelo
