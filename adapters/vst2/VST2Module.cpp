// The exported entry points of the VST 2 module. Hosts look for VSTPluginMain;
// older Linux hosts look for "main" and older Mac hosts for "main_macho".
#include "adapters/vst2/VST2Entry.h"

#define TINELO_VST2_EXPORT extern "C" __attribute__((visibility("default")))

TINELO_VST2_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return tinelo::createVst2Effect(audioMaster);
}

TINELO_VST2_EXPORT AEffect* main_macho(audioMasterCallback audioMaster) {
    return tinelo::createVst2Effect(audioMaster);
}

// "main" cannot be declared as a C++ function of this type; the assembler name
// gives the symbol without one. It lives only in the shared module, never in a
// program, so it meets no program's own main.
TINELO_VST2_EXPORT AEffect* vst2LegacyMain(audioMasterCallback audioMaster) asm("main");
AEffect* vst2LegacyMain(audioMasterCallback audioMaster) {
    return tinelo::createVst2Effect(audioMaster);
}
