// The instrument factory.
#include "instrument/ClassicEP.h"
#include "plugin/AudioPluginFinal.h"

PluginInterface* createPlugin() {
    return new AudioPluginFinal<ClassicEP>();
}
