// The module's class factory (see the header).
#include "platform/vst3/PluginFactory.h"

#include <cstring>
#include <new>

namespace Steinberg {

// refCount starts at 1 in its declaration, so whoever constructs the factory already holds one
// reference and must drop it with release(), never delete.
CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

// A null create is refused because createInstance calls it unchecked; a throwing push_back becomes
// false so no exception escapes. Duplicate cids are accepted, and createInstance uses the first
// match.
bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    if (!create)
        return false;
    try {
        classes.push_back({info, create, context});
    } catch (...) {
        return false;
    }
    return true;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj)
        return kInvalidArgument;
    // All three iids answer the same IPluginFactory2 pointer, and the reference is added before it
    // is handed out so the caller owns one.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() {
    return ++refCount;
}

uint32 PLUGIN_API CPluginFactory::release() {
    // The count is read from the decrement itself, so the value returned never comes from an
    // object that delete has freed.
    uint32 left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info)
        return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() {
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& full = classes[index].info;
    // PClassInfo holds only the first-generation fields, so each one is copied across from the
    // stored PClassInfo2 rather than the whole record.
    std::memcpy(info->cid, full.cid, sizeof(TUID));
    info->cardinality = full.cardinality;
    std::memcpy(info->category, full.category, sizeof(info->category));
    std::memcpy(info->name, full.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    *info = classes[index].info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!cid || !iid || !obj)
        return kInvalidArgument;
    *obj = nullptr;
    for (const ClassEntry& entry : classes) {
        if (!FUnknownPrivate::iidEqual(entry.info.cid, cid))
            continue;
        FUnknown* instance = nullptr;
        try {
            // create answers one reference; queryInterface adds a second for the caller, and
            // release drops the creation one, so obj ends as the sole owner, or the instance is
            // destroyed when the iid is not supported. An exception from create is reported as
            // kOutOfMemory.
            instance = entry.create(entry.context);
        } catch (...) {
            return kOutOfMemory;
        }
        if (!instance)
            return kOutOfMemory;
        tresult result = instance->queryInterface(iid, obj);
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result;
    }
    // No registered class carries this cid.
    return kNoInterface;
}

} // namespace Steinberg
