// The instrument factory.
#include "instrument/ClassicEP.h"
#include "plugin/AudioPluginFinal.h"

namespace tinelo {

PluginInterface* createPlugin() {
    return new AudioPluginFinal<ClassicEP>();
}

} // namespace tinelo
