#include "views/ParameterUpdates.h"

#include "editor/PluginGuiInterface.h"
#include "plugin/PluginInterface.h"

namespace tinelo {

void forwardParameterChanges(PluginGuiInterface* gui, PluginInterface* plugin) {
    gui->updateParams();
    // The changed-parameter list belongs to the extended contract. The audio thread appends
    // to it meanwhile: each entry is read as the atomic it is written as.
    if (auto* ext = dynamic_cast<PluginInterfaceExt*>(plugin)) {
        const std::int32_t count = ext->getNumChangedParameters();
        for (std::int32_t i = 0; i < count; ++i)
            gui->updateSingleParam(ext->getChangedParameter(i));
        ext->clearChangedParameters();
    }
}

} // namespace tinelo
