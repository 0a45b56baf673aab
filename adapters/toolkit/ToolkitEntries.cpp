// Compiled into each module, whose version script exports both names.
#include "adapters/toolkit/ToolkitEntries.h"

#include "editor/PluginGuiInterface.h"
#include "plugin/PluginInterface.h"

#define TINELO_TOOLKIT_EXPORT extern "C" __attribute__((visibility("default")))

// Nothing may be thrown into the caller, which need not be C++.
TINELO_TOOLKIT_EXPORT tinelo::PluginInterface* createToolkitPlugin() {
    try {
        return tinelo::createPlugin();
    } catch (...) {
        return nullptr;
    }
}

TINELO_TOOLKIT_EXPORT tinelo::PluginGuiInterface* createToolkitPluginGui() {
    try {
        return tinelo::createPluginGui();
    } catch (...) {
        return nullptr;
    }
}
