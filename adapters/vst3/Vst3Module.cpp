// The module's exported entry points: the one class factory that lists the
// instrument and makes its VST 3 component, and the load/unload hooks.
#include "adapters/vst3/Vst3ClassRecord.h"
#include "adapters/vst3/VST3WrapperEffect.h"
#include "platform/vst3/PluginFactory.h"

#include <dlfcn.h>

#include <cstring>

#define TINELO_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;

namespace {

class ModuleFactory;
ModuleFactory* moduleFactory = nullptr; // process-wide; null again when the host releases it

class ModuleFactory : public CPluginFactory {
public:
    using CPluginFactory::CPluginFactory;
    ~ModuleFactory() override { moduleFactory = nullptr; }
};

void* keptBundle = nullptr;
char bundlePath[2048] = {};

FUnknown* createVST3Instance(void*) {
    auto* effect = new tinelo::vst3::VST3WrapperEffect();
    return static_cast<Vst::IAudioProcessor*>(effect);
}

} // namespace

// The bundle is the shared library itself here: keep its handle and the path it was loaded from.
TINELO_EXPORT bool bundleEntry(void* bundle) {
    if (bundle) {
        keptBundle = bundle;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&bundleEntry), &info) && info.dli_fname) {
            std::strncpy(bundlePath, info.dli_fname, sizeof bundlePath - 1);
            bundlePath[sizeof bundlePath - 1] = 0;
        }
    }
    return true;
}

TINELO_EXPORT bool bundleExit() {
    keptBundle = nullptr;
    return true;
}

// The names Linux hosts call after dlopen and before dlclose.
TINELO_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
    return bundleEntry(sharedLibraryHandle);
}

TINELO_EXPORT bool ModuleExit() {
    return bundleExit();
}

TINELO_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    if (moduleFactory) {
        moduleFactory->addRef();
        return moduleFactory;
    }
    try {
        PClassInfo2 classInfo;
        if (!tinelo::vst3::describeInstrumentClass(&tinelo::createPlugin, classInfo))
            return nullptr;
        auto* factory = new ModuleFactory(tinelo::vst3::factoryInfo());
        if (!factory->registerClass(classInfo, &createVST3Instance)) {
            factory->release();
            return nullptr;
        }
        moduleFactory = factory;
    } catch (...) {
        return nullptr;
    }
    return moduleFactory;
}
