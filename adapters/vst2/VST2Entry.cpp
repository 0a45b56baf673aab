#include "adapters/vst2/VST2Entry.h"

#include "adapters/vst2/VST2WrapperEffect.h"

namespace tinelo {

AEffect* createVst2Effect(audioMasterCallback audioMaster) {
    if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    PluginInterface* plugin = nullptr;
    try {
        plugin = createPlugin();
        return (new VST2WrapperEffect(audioMaster, plugin))->getAeffect();
    } catch (...) {
        // The effect takes the instrument only once it is constructed.
        releasePlugin(plugin);
        return nullptr;
    }
}

} // namespace tinelo
