// The process-wide font registry: made at load, deleted at unload.
#include "graphics/fonts/FontRegistry.h"

namespace tinelo {

namespace {

// Constant-initialised, so a use from another static initialiser that runs first still
// finds it empty and makes the registry on demand.
FontRegistry* gRegistry = nullptr;

// Loading the library makes the registry; unloading it (or process exit) deletes it,
// which also closes every face cairo obtained from it.
struct RegistryLifetime {
    RegistryLifetime() { initFontRegistry(); }
    ~RegistryLifetime() { destroyFontRegistry(); }
};
RegistryLifetime gLifetime;

} // namespace

FontRegistry& globalFontRegistry() {
    if (!gRegistry)
        gRegistry = new FontRegistry();
    return *gRegistry;
}

void initFontRegistry() {
    globalFontRegistry();
}

void destroyFontRegistry() {
    delete gRegistry;
    gRegistry = nullptr;
}

bool isGlobalFontRegistry(const FontRegistry* registry) {
    return registry != nullptr && registry == gRegistry;
}

} // namespace tinelo
