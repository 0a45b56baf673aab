// QuarvexTinelEntry: the exported component entry of the Audio Unit.
#include <memory>
#include <mutex>
#include <new>

#include "adapters/au/AUWrapper.h"

using tinelo::AUWrapper;

namespace {

// Serialises the construction of instances and nothing else.
std::mutex componentOpenMutex;

ComponentResult openInstance(ComponentParameters* params) {
    auto instance = reinterpret_cast<ComponentInstance>(params->params[0]);
    if (!instance)
        return paramErr;
    std::lock_guard<std::mutex> hold(componentOpenMutex);
    // A throwing constructor frees the object's memory itself; until the
    // instance holds it, the object is this function's.
    auto wrapper = std::make_unique<AUWrapper>(instance);
    wrapper->PostConstructor();
    SetComponentInstanceStorage(instance, wrapper.release());
    return noErr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ComponentResult
QuarvexTinelEntry(ComponentParameters* params, void* storage) {
    try {
        if (!params)
            return paramErr;
        if (params->what == kComponentOpenSelect)
            return openInstance(params);
        return MusicDeviceBase::ComponentEntryDispatch(params, static_cast<AUWrapper*>(storage));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (std::int32_t status) {
        return status;
    } catch (std::int16_t status) {
        return status;
    } catch (...) {
        return -1;
    }
}
